// The start of a tray program: one run per user and title, then the settings dialog, hidden behind
// its notification-area icon until the confirmed or the automatic exit.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CTrovanelTrayApp {
 public:
  CTrovanelTrayApp(LPCTSTR programName, BOOL plugIn) : m_programName(programName), m_plugIn(plugIn) {}

  // The arguments after the program name: only -h/--help (usage, 0); any other is refused with 2 before
  // anything is done. Then the run of InitInstance.
  int Run(int count, const char* const* arguments);
  // 0 when the run ended or another run holds the title; 1 when no window can be shown.
  int InitInstance();

 private:
  CString m_programName;
  BOOL m_plugIn;
};
