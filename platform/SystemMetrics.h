// GetSystemMetrics for the two screen sizes the settings defaults use. Linux form: the primary
// screen is the first connected display connector of the kernel's DRM interface
// ($TROVANEL_ROOT/sys/class/drm/<card>-<connector>, in name order), its size the first line of its
// "modes" file ("1920x1080"). A machine without a connected display (a server) gives 0, as
// GetSystemMetrics does when it has no answer.
#pragma once

#include "platform/Win32Types.h"

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

int GetSystemMetrics(int index);
