#pragma once
// Times for other systems: ISO 8601 with this computer's UTC offset at that
// moment ("2026-03-29T08:15:00+02:00"), as payroll systems and monitoring
// read them.

#include <QDateTime>
#include <QString>

namespace tv {

QString IsoTimeWithOffset(const QDateTime& when);

} // namespace tv
