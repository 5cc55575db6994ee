/*
 * Wraps TryParseInteger so that a rejected text also yields a message quoting it as typed;
 * errorText may be null.
 */
#include "templates/IntegerInput.h"

#include "base/TextDateHelpers.h"

namespace tv {

bool ReadIntegerInput(const QString& text, int& value, QString* errorText)
{
    if (TryParseInteger(text, value))
        return true;
    if (errorText)
        *errorText = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return false;
}

} // namespace tv
