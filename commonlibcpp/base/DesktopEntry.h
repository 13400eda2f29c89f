// The [Desktop Entry] group of a freedesktop .desktop file (Desktop Entry format 1.0): keys in
// file order with their values unescaped (\s \n \t \r and \\ read), and the Exec line's arguments,
// quoted as freedesktop asks: double quotes around an argument with a reserved character, \" \` \$
// and \\ inside them, "%%" for a literal '%'.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CDesktopEntry {
 public:
  CString Get(LPCTSTR key) const;
  // Replaces the key's value, or appends the key; an empty value removes it.
  void Set(LPCTSTR key, const CString& value);

  // The text of the file: the group header and one line per key.
  CString ToText() const;
  // Reads the keys of the [Desktop Entry] group; FALSE when the text has no such group.
  BOOL Parse(const CString& text);

  static CString QuoteExec(const std::vector<CString>& argv);
  static std::vector<CString> SplitExec(const CString& exec);

 private:
  std::vector<std::pair<CString, CString>> m_keys;
};
