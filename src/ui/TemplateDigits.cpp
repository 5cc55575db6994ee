#include "ui/TemplateDigits.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace tv {

int TemplateDigitsWidth(const QFontMetrics& metrics)
{
    int widest = 0;
    for (const char digit : QByteArrayView("0123456789ABCDEF"))
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return 18 * widest;
}

void ShowAllTemplateDigits(QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    const QMargins margins = field->textMargins();
    // The text plus the frame and the inner margins the style and a skin add.
    const QSize text(TemplateDigitsWidth(field->fontMetrics()) + margins.left() + margins.right() + 16,
                     field->sizeHint().height());
    field->setMinimumWidth(field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, field).width());
}

} // namespace tv
