// What the user program's client options page shows and stores: the values of its section
// "PPGlobalOptions2", and which controls the client compatibility level leaves enabled, without a display.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CGlobalOptions2Values {
 public:
  // The print modes in the order of the page's radio buttons.
  static constexpr int kPrintModes[] = {0, 1, 2, 5, 3, 4};

  int printMode = 0;
  BOOL preview = FALSE;
  // "drive\path" as the local client folder edit shows it.
  CString stationFolder;
  BOOL createDestFolder = FALSE;
  CString mappedDrive;
  int reader = 0;
  // The time-outs as the edits show them.
  CString tempoPreview, tempoPrint, tempoARToTop;
  BOOL ddePrint = FALSE;
  int compatibility = 0;
  int bandwidth = 0;

  void Load(const CJSon& section);
  // Only the members the section holds are replaced; a print mode without a radio button is stored as 0.
  void Save(CJSon& section) const;

  // The radio button of a print mode (its index in kPrintModes); -1 for another mode.
  static int PrintModeButton(int mode);
  // The leading decimal digits of a text ("250ms" gives 250); 0 without any, 2^31 - 1 at most.
  static DWORD LeadingNumber(const CString& text);
  // The folder split at its first backslash into drive and path; without one the drive is empty.
  static void SplitStationFolder(const CString& folder, CString& drive, CString& path);

  // The controls a compatibility level leaves enabled.
  static BOOL PrintOptionsEnabled(int level) { return level > 1; }
  static BOOL DestinationFolderEnabled(int level) { return level < 3; }
  static BOOL BandwidthEnabled(int level) { return level > 2; }
};
