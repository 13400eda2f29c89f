// What the mobile server page shows and stores: the values of its section "PPTrovanelMobileConfig",
// without a display. The two numbers are checked before anything is stored: a value out of its range
// keeps the page open and leaves the section as it was.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CMobileConfigValues {
 public:
  static constexpr DWORD kSessionTimeoutMax = 999999;
  static constexpr DWORD kUploadMin = 1;
  static constexpr DWORD kUploadMax = 4000;

  // The listen address part is kept as typed, listed or not.
  CString listenAddress, listenPort;
  // The numbers as the edits show them.
  CString sessionTimeout, uploadMaxMB;
  CString trovanelServers, imageConverterPath, imageConverterOptions, libreOfficePath, libreOfficeOptions;
  BOOL debugMode = FALSE;

  // A stored largest upload outside 1 to 4000 shows as 1.
  void Load(const CJSon& section);
  // The first number that is not an unsigned decimal in its range: FALSE with the message and the
  // text (the session time-out or the upload edit) that holds it.
  enum EField { FieldNone, FieldSessionTimeout, FieldUploadMax };
  BOOL Check(CString& message, EField& field) const;
  // Check, then only the members the section holds are replaced; nothing is written when it fails.
  BOOL Save(CJSon& section, CString& message, EField& field) const;
};
