#include <runner/font_setup.h>

// Where Qt draws text without fontconfig there is nothing to read early.
void FontSetup::begin() {}
void FontSetup::wait() {}
