#pragma once
// What the "Machine Information" tab and the last-download line show for a
// machine row: the last-update texts and the figures of the two pie gauges.

#include "db/MachineRow.h"
#include "network/GaugeText.h"

#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace tv {

// A label text in 10-point type, bold or regular.
struct InfoLabel {
    QString text;
    bool bold = false;
};

// The time in the computer's time format (hours, minutes and seconds).
QString LocalTimeText(const QTime& time, const QLocale& locale = QLocale::system());

// Text of bsSkinStdLabelLastInfoUpdate.
InfoLabel LastInfoUpdateLabel(const MachineRow& row, const QLocale& locale = QLocale::system());
// Text of bsSkinStdLabelLastDownloadDateTime.
InfoLabel LastDownloadLabel(const MachineRow& row, const QLocale& locale = QLocale::system());

// Range, progress, panel texts and colour of one of the machine's pie gauges.
struct MachineGauge {
    int maximum = 0;
    int progress = 0;
    double freeShare = 0; // percent of the capacity that is free
    QString usedText;
    QString freeText;
    QString captionText;
    // The colour of the used part and the "Used" panel; none: leave it as it is.
    std::optional<PieColour> usedColour;
};

MachineGauge UsersGauge(const MachineRow& row);
MachineGauge LogsGauge(const MachineRow& row);

} // namespace tv
