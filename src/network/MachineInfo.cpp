/*
 * Turns a machine row into ready-to-show label texts and gauge figures, without touching a widget.
 * Both label functions hand their own wording to lastTimeLabel, which picks the "never" text or a
 * dated one and formats the clock through LocalTimeText. Both gauge functions start from gaugeFor
 * for the shared arithmetic, then add a caption and a colour rule of their own.
 */
#include "network/MachineInfo.h"

#include "base/TextDateHelpers.h"

#include <QDate>

namespace tv {

namespace {

const QString storedDateFormat = QStringLiteral("yyyy/mm/dd");

// The "never" text is also the fallback: it stays, with its weight, when either stored text fails
// to parse. The time is parsed only once the date has been.
InfoLabel lastTimeLabel(bool never, const QString& neverText, bool neverBold, const QString& dateText,
                        const QString& timeText, const QString& format, const QLocale& locale)
{
    InfoLabel label{neverText, neverBold};
    if (never)
        return label;
    QDate date;
    QTime time;
    if (ParseDateText(dateText, storedDateFormat, date) && ParseTimeText(timeText, time))
        label = InfoLabel{
            format.arg(DayName(date, false), locale.toString(date, QLocale::ShortFormat), LocalTimeText(time, locale)),
            false};
    return label;
}

MachineGauge gaugeFor(int capacity, int used)
{
    MachineGauge g;
    g.maximum = capacity;
    g.progress = used;
    // A capacity below 1 skips the division and counts as 0 percent free, thus 100 percent used.
    // Example: 750 used of 3000 gives 75 percent free and 25 percent used.
    g.freeShare = capacity >= 1 ? double(capacity - used) / capacity * 100.0 : 0.0;
    g.usedText = GaugeUsedText(used, 100.0 - g.freeShare) + QStringLiteral("%");
    g.freeText = GaugeFreeText(capacity - used, g.freeShare) + QStringLiteral("%");
    return g;
}

} // namespace

QString LocalTimeText(const QTime& time, const QLocale& locale)
{
    // The long time format with the time zone left out.
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString cleaned;
    bool quoted = false;
    // Quotes are copied along and switch the filter, so a literal t inside them survives;
    // "HH:mm:ss t" becomes "HH:mm:ss" once trimmed.
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        cleaned += c;
    }
    return locale.toString(time, cleaned.trimmed());
}

InfoLabel LastInfoUpdateLabel(const MachineRow& row, const QLocale& locale)
{
    return lastTimeLabel(row.neverUpdated,
                         QStringLiteral("Machine Information Never Updated from Hardware! , please click on "
                                        "\"Update Machine Information\""),
                         true, row.lastInfoUpdateDate, row.lastInfoUpdateTime,
                         QStringLiteral("Last time Updated: %1 %2 at: %3"), locale);
}

InfoLabel LastDownloadLabel(const MachineRow& row, const QLocale& locale)
{
    return lastTimeLabel(row.neverDownloaded,
                         QStringLiteral("Machine Templates Never Downloaded from Hardware! , please click on "
                                        "\"Download ALL Templates\""),
                         true, row.lastDownloadDate, row.lastDownloadTime,
                         QStringLiteral("Last time Downloaded: %1 %2 at: %3"), locale);
}

MachineGauge UsersGauge(const MachineRow& row)
{
    MachineGauge g = gaugeFor(row.userCap, row.usersEnrolled);
    g.captionText = QStringLiteral("Total Users Capacity: %1 Users").arg(row.userCap);
    g.usedColour = PieColour::Fuchsia;
    return g;
}

MachineGauge LogsGauge(const MachineRow& row)
{
    MachineGauge g = gaugeFor(row.dlogCap, row.dlogsPresent);
    g.captionText = QStringLiteral("Total Trasactions Capacity: %1").arg(row.dlogCap);
    // Red starts below 10 percent free: 901 of 1000 leaves 9.9 and is red, 900 leaves 10 and is
    // fuchsia. Without a capacity no colour is set.
    if (row.dlogCap >= 1)
        g.usedColour = g.freeShare < 10.0 ? PieColour::Red : PieColour::Fuchsia;
    return g;
}

} // namespace tv
