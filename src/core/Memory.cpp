#include "core/Memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace capturo {

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace capturo
