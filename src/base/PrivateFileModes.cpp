/*
 * Masks group and other permission bits for everything created afterwards.
 */
#include "base/PrivateFileModes.h"

#include <sys/stat.h>

namespace tv {

void UsePrivateFileModes()
{
    ::umask(S_IRWXG | S_IRWXO);
}

} // namespace tv
