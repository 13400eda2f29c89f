// What the monitor page shows and stores: the values of its section "PPMonitor", without a display.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CMonitorValues {
 public:
  // -1 the compressor's default level, 0 none, up to 9.
  int compressionLevel = -1;
  CString logDir;
  BOOL debugMode = FALSE;

  void Load(const CJSon& section);
  // Only the members the section holds are replaced.
  void Save(CJSon& section) const;
  // The monitor's log file on the console's own machine, and its folder: the targets of the page's links.
  static CString LogFile();
  static CString LogFolder();
};
