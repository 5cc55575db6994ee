/*
 * Turns a result text into one short line in two steps: a closing bracketed reason moves to the
 * front, then long hexadecimal runs are cut.
 */
#include "operations/ResultHeadline.h"

#include <QRegularExpression>

namespace tv {

QString ResultHeadline(const QString& resultText)
{
    QString text = resultText.trimmed();
    // The library's reason, added in brackets after a space at the end.
    static const QRegularExpression trailingReason(QStringLiteral("^(.*\\S)\\s+\\(([^()]+)\\)$"),
                                                   QRegularExpression::DotMatchesEverythingOption);
    // The first group is greedy, so only the last bracket pair counts: "a (b) (c)" becomes "C: a
    // (b)".
    const QRegularExpressionMatch reason = trailingReason.match(text);
    if (reason.hasMatch()) {
        QString first = reason.captured(2).trimmed();
        first[0] = first[0].toUpper();
        text = first + QStringLiteral(": ") + reason.captured(1);
    }
    static const QRegularExpression longHex(QStringLiteral("[0-9A-Fa-f]{33,}"));
    QString shortened;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& run : longHex.globalMatch(text)) {
        shortened += QStringView(text).mid(from, run.capturedStart() - from);
        shortened += QStringView(run.capturedView()).left(16);
        shortened += QChar(0x2026);
        from = run.capturedEnd();
    }
    // Without a long run this copies the whole text; simplified() then folds line breaks into
    // spaces.
    shortened += QStringView(text).mid(from);
    return shortened.simplified();
}

} // namespace tv
