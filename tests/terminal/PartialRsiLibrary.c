/* A stand-in terminal library that has only the first function of the set. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t rsiInstallChannel(int32_t comIndex)
{
    return comIndex + 1;
}
