/*
 * Adds one parameter, Header, to the pattern layout and turns it into the header text.
 */
#include "commonlibcpp/log/CSVLayout.h"

BOOL CCSVLayout::SetParam(const char* name, const char* value) {
  if (CPatternLayout::SetParam(name, value)) return TRUE;
  if (CString(name).CompareNoCase("Header") != 0) return FALSE;
  m_header = value;
  return TRUE;
}

CString CCSVLayout::GetParam(const char* name) const {
  if (CString(name).CompareNoCase("Header") == 0) return m_header;
  return CPatternLayout::GetParam(name);
}

BOOL CCSVLayout::Header(CString& text, const char*, const char*) {
  // Emptied first, so a caller that gets FALSE is not left with old text.
  text.Empty();
  if (m_header.IsEmpty()) return FALSE;
  text = m_header + "\r\n";
  return TRUE;
}
