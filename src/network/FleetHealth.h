#pragma once
// The fleet's health as the runs recorded it (table MachineHealth): which
// terminals were not reached lately, keep failing, have a drifting clock or a
// log about to overwrite punches; and the same as text lines, JSON and
// metrics in the text exposition format for a monitoring system. The desk's
// status page and `vaneadmin status` show it this way.

#include "db/MachineHealthStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

struct HealthLimits {
    qint64 maxAgeSeconds = 24 * 3600;  // a terminal not reached for longer is unreached
    qint64 maxClockOffsetSeconds = 60; // a clock further off has drifted
    int logFullPercent = 90;           // a log fuller than this is about to overwrite punches
};

struct HealthVerdict {
    bool reached = false; // a successful contact within the maximum age
    bool failing = false; // its last turn failed
    bool clockDrifted = false;
    bool logNearlyFull = false;
    QStringList problems; // what is wrong, for people; empty when healthy
};

HealthVerdict JudgeHealth(const MachineHealth& health, const QDateTime& now, const HealthLimits& limits);

// Entries waiting against capacity in whole percent; none when unknown.
std::optional<int> LogFillPercent(const MachineHealth& health);
// "4990 / 5000 (99 %)", or "unknown".
QString LogFillText(const MachineHealth& health);
// "+75 s", "-3 s", or "unknown".
QString ClockOffsetText(const MachineHealth& health);
// Local "yyyy-MM-dd HH:mm:ss", or "never".
QString HealthTimeText(const std::optional<QDateTime>& when);

// A header line and one tab-separated line per machine.
QStringList FleetHealthLines(const QList<MachineHealth>& fleet, const QDateTime& now, const HealthLimits& limits);
// A JSON array with one object per machine.
QByteArray FleetHealthJson(const QList<MachineHealth>& fleet, const QDateTime& now, const HealthLimits& limits);
// The metrics of every machine in the text exposition format.
QByteArray FleetHealthMetrics(const QList<MachineHealth>& fleet, const QDateTime& now, const HealthLimits& limits);

// Writes the metrics to a temporary file beside `fileName` and renames it, so
// a collector never reads half a file.
bool WriteMetricsFile(const QString& fileName, const QByteArray& metrics, QString* errorText);

} // namespace tv
