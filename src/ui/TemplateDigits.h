#pragma once
// A hand template is shown as 18 hexadecimal digits: the fields and columns
// that show one are wide enough for all of them.

class QFontMetrics;
class QLineEdit;

namespace tv {

// The width of 18 of the widest hexadecimal digits in this font.
int TemplateDigitsWidth(const QFontMetrics& metrics);
// Makes the field at least wide enough to show a whole template.
void ShowAllTemplateDigits(QLineEdit* field);

} // namespace tv
