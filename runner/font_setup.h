#pragma once

// The system's font configuration, read while the rest of the start goes on. fontconfig
// parses its configuration files and maps its caches once per process: several milliseconds
// that would otherwise sit between the start and the first painted text.
class FontSetup final {
public:
    // Starts reading it on a thread of its own; once, after the application object is made
    // (it sets the locale and the environment fontconfig reads) and before anything draws
    // text. Does nothing where the platform has no fontconfig or no thread can be made.
    static void begin();
    // Comes back once it has been read (at once when begin() never ran). Called before App
    // registers its fonts, which reads the toolkit's font list: two threads loading the
    // configuration at the same time would each do the whole work.
    static void wait();
};
