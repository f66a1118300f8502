#pragma once

// The start builds the page, reads the fonts and parses the first answers: its temporaries
// raise the heap, and the allocator keeps the freed pages in the process. Once the start is
// over they are handed back to the system.
class HeapTrim final {
public:
    // Hands back the free pages of every heap now. Does nothing where the allocator has no
    // such call.
    static void now();
};
