// What the other parameters page shows and stores: the server's language from its section
// "PPOtherParameters" and the server's name, release and build date from "serverVersion", without a display.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class COtherParametersValues {
 public:
  // 0xFFFF the user's default language.
  WORD language = 0xFFFF;
  CString serverName, version, buildDate;

  // From the whole configuration: an absent or empty version text shows "[Not available]" in the
  // stored language (English for the user's default).
  void Load(const CJSon& config);
  // Only "TrovanelLanguage" of the section, and only where it holds it.
  void Save(CJSon& config) const;
};
