#include "pipeline/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kalderin {

void returnFreedMemory() {
#if defined(__GLIBC__)
    // The C library keeps freed small blocks in its heap; this hands the unused pages back.
    malloc_trim(0);
#endif
}

}  // namespace kalderin
