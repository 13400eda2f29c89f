// The tray icon's balloon as a desktop notification (libnotify, over the session bus). Where none can
// be shown (no session bus or no notification service, as in CI) its title and text become a Warn line
// of the tray's logger, so the information is not lost.
#pragma once

#include "platform/Win32Types.h"

class CTrayBalloon {
 public:
  // TRUE when the notification was handed to the desktop.
  static BOOL Show(LPCTSTR title, LPCTSTR text);
  // Ends the link to the notification service, at the end of the program.
  static void Close();
};
