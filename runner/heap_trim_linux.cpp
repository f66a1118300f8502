#include <runner/heap_trim.h>

#include <malloc.h>

void HeapTrim::now()
{
    // Free whole pages inside the heap too, not only at its top.
    malloc_trim(0);
}
