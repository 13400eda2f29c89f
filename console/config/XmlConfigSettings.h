// The settings of the XML configuration file (XmlConfigSettingsTable.h) with their readers and writers
// of the local machine values, and the module markers that come before them.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

struct TXmlConfigSetting {
  LPCTSTR module;     // module word
  LPCTSTR name;
  LPCTSTR attribute;  // module word, '_', name
  LPCTSTR jsonKey;    // the setting's key in the settings table
  // The machine value in its text form; FALSE when it is not stored.
  BOOL (*read)(CString& text);
  // Parses the text by its form and writes the machine value (the key created when missing).
  BOOL (*write)(const CString& text);
};

// An installed-module marker: attribute "<module>Registered" = "Yes" while the machine value
// "<module>Installed" is not 0.
struct TXmlModuleMarker {
  LPCTSTR module;     // "TrovanelArchive", "TrovanelD", "TrovanelS", "TrovanelThin"
  LPCTSTR attribute;
  LPCTSTR valueName;
  DWORD (*installed)();
  BOOL (*install)(BOOL installed);  // writes the value 1 (TRUE) or removes it
};

class CXmlConfigSettings {
 public:
  static int GetCount();
  static const TXmlConfigSetting& Get(int index);
  // TRUE for a stored secret: it travels as CONFIG_SECRET_MASK, never as its value.
  static BOOL IsSecret(const TXmlConfigSetting& setting);
  // The exclusion key, module word '/' name.
  static CString GetKey(const TXmlConfigSetting& setting);

  static int GetMarkerCount();
  static const TXmlModuleMarker& GetMarker(int index);
};
