#pragma once

// The name and desktop file name under which the window manager, the task bar and the dock
// show the panel. Call right after the application object is made.
void applyAppIdentity();

// The window icon: the installed theme icon when there is one, else the logo carried by the
// runner. The theme lookup reads the icon theme folders, so it may come after the first show.
void applyAppIcon();
