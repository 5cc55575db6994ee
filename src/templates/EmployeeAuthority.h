#pragma once
// The six authority levels of an employee: their names, the items of the
// authority choices ("0 - None" ... "5 - Security") and the list cell text.

#include <QString>
#include <QStringList>

namespace tv {

constexpr int AuthorityLevelCount = 6;

// "None", "Service", "Setup", "Management", "Enrollment", "Security"; empty
// outside 0-5.
QString AuthorityName(int level);
// "0 - None" ... "5 - Security", in level order.
QStringList AuthorityItems();
// "(3) Management" for an authority text that reads as a level 0-5 (the text
// itself goes between the brackets); empty for anything else.
QString AuthorityCellText(const QString& authority);

} // namespace tv
