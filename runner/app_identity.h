#pragma once

// The name and desktop file name under which the window manager, the task bar and the dock
// show the panel. Call right after the application object is made.
void applyAppIdentity();

// The window icon: the logo carried by the runner, each size decoded when the window system
// asks for it. It may come after the first show.
void applyAppIcon();
