#include <runner/heap_trim.h>

void HeapTrim::now()
{
    // The system's allocator gives free pages back by itself.
}
