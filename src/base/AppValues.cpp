/*
 * Hands out one shared object, constructed on the first call.
 */
#include "base/AppValues.h"

namespace tv {

AppValues& App()
{
    static AppValues values;
    return values;
}

} // namespace tv
