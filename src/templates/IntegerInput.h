#pragma once
// A whole number typed by the operator, with the conversion message shown
// when the text is not one.

#include <QString>

namespace tv {

// False and "'<text>' is not a valid integer value" when the text is not a
// whole number (TryParseInteger's rules).
bool ReadIntegerInput(const QString& text, int& value, QString* errorText);

} // namespace tv
