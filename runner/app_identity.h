#pragma once

// The name, icon and desktop file name under which the window manager, the task bar and the
// dock show the panel. Call right after the application object is made.
void applyAppIdentity();
