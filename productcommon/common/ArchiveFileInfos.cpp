/*
 * Turns an archived document's record into its one-line text and back. Both directions use
 * kTextFields for the string members and kEscapes for the special characters, so a new text field
 * needs only a table row, while size, date and counters are handled by hand in ToText and
 * SetField. The parsing constructor splits the raw text first and unescapes each value afterwards,
 * so an escaped separator never acts as one. DocumentId is not part of the text.
 */
#include "productcommon/common/ArchiveFileInfos.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "commonlibcpp/base/DateTime.h"

namespace {

struct Escape {
  char ch;
  const char* code;
};

// "%" first: its code is the one that guards the others.
const Escape kEscapes[] = {{'%', "%25"}, {'|', "%7C"}, {'=', "%3D"}, {'\r', "%0D"}, {'\n', "%0A"}};

// The escape whose code starts the text, or null.
const Escape* CodeAt(const char* text) {
  // strncmp stops at the terminator, so a tail shorter than three characters is not read past its
  // end. Case counts: "%7c" is no code.
  for (const Escape& escape : kEscapes) {
    if (std::strncmp(text, escape.code, 3) == 0) return &escape;
  }
  return nullptr;
}

// The text fields of the form, in its order.
const std::pair<const char*, CString CArchiveFileInfos::*> kTextFields[] = {
    {"SID", &CArchiveFileInfos::SID},
    {"Owner", &CArchiveFileInfos::OwnerName},
    {"Server", &CArchiveFileInfos::ServerName},
    {"Printer", &CArchiveFileInfos::PrinterName},
    {"Document", &CArchiveFileInfos::DocumentName},
    {"OriginalFileName", &CArchiveFileInfos::OriginalFileName},
    {"ArchiveFileName", &CArchiveFileInfos::ArchiveFileName}};

}  // namespace

DWORD CArchiveFileInfos::DecimalValue(const CString& text) {
  const char* p = text.GetString();
  // The digit test comes first because strtoul alone would accept blanks and a sign, turning "-1"
  // into a huge number. "12 pages" gives 12.
  return *p >= '0' && *p <= '9' ? static_cast<DWORD>(std::strtoul(p, nullptr, 10)) : 0;
}

CString CArchiveFileInfos::EscapeValue(const CString& value) {
  // "50% report" stays as it is, but "50%7C" becomes "50%257C", which UnescapeValue reads back as
  // "50%7C".
  CString text;
  for (const char* p = value.GetString(); *p; ++p) {
    const Escape* escape = nullptr;
    for (const Escape& candidate : kEscapes) {
      if (candidate.ch == *p) escape = &candidate;
    }
    // A "%" is escaped only where it would read as a code.
    if (escape && (*p != '%' || CodeAt(p))) {
      text += escape->code;
    } else {
      text += *p;
    }
  }
  return text;
}

CString CArchiveFileInfos::UnescapeValue(const CString& value) {
  CString text;
  for (const char* p = value.GetString(); *p;) {
    // Stepping over the whole code keeps its result from being decoded again: "%257C" gives "%7C",
    // not "|".
    const Escape* escape = CodeAt(p);
    text += escape ? escape->ch : *p;
    p += escape ? 3 : 1;
  }
  return text;
}

CString CArchiveFileInfos::ToText() const {
  CString text;
  for (const auto& [key, field] : kTextFields) text.AppendFormat("%s=%s|", key, EscapeValue(this->*field).GetString());
  text.AppendFormat("%s=%u|", "ArchiveFileSize", FileSize);
  text.AppendFormat("%s=%04d/%02d/%02d %02d:%02d:%02d|", "ArchiveDate", Year, Month, Day, Hour, Minute, Second);
  text.AppendFormat("%s=%u|", "NotifyUser", NotifyUser);
  text.AppendFormat("%s=%u|", "PageCount", PageCount);
  return text;
}

// The initializers override the class defaults, so a text lacking these keys gives an empty owner
// and 0 pages, not "nobody" and 1.
CArchiveFileInfos::CArchiveFileInfos(const CString& text) : OwnerName(), PageCount(0) {
  // Holds only keys that SetField accepted, so repeated unknown keys do not count. The SID is
  // cleared after the loop because a later SID piece would fill it again.
  std::set<CString> seen;
  BOOL repeated = FALSE;
  int position = 0;
  const std::string& whole = text.str();
  while (position <= static_cast<int>(whole.size())) {
    size_t bar = whole.find('|', static_cast<size_t>(position));
    if (bar == std::string::npos) bar = whole.size();
    CString piece = text.Mid(position, static_cast<int>(bar) - position);
    position = static_cast<int>(bar) + 1;
    if (piece.IsEmpty()) continue;
    int equals = piece.Find('=');
    CString key = equals < 0 ? piece : piece.Left(equals);
    CString value = equals < 0 ? CString() : piece.Mid(equals + 1);
    int next = value.Find('=');
    if (next >= 0) value = value.Left(next);  // parts behind a second "=" are not used
    if (!SetField(key, UnescapeValue(value))) continue;
    if (!seen.insert(key).second) repeated = TRUE;
  }
  // A key given twice is a forged or broken text: without a SID the record is never stored.
  if (repeated) SID.Empty();
}

BOOL CArchiveFileInfos::SetField(const CString& key, const CString& value) {
  for (const auto& [name, field] : kTextFields) {
    if (key == name) {
      this->*field = value;
      return TRUE;
    }
  }
  if (key == "ArchiveFileSize") {
    FileSize = DecimalValue(value);
  } else if (key == "NotifyUser") {
    NotifyUser = DecimalValue(value);
  } else if (key == "PageCount") {
    PageCount = DecimalValue(value);
  } else if (key == "ArchiveDate") {
    CDateTime date(value);
    Year = date.GetYear();
    Month = date.GetMonth();
    Day = date.GetDay();
    Hour = date.GetHour();
    Minute = date.GetMinute();
    Second = date.GetSecond();
  } else {
    return FALSE;
  }
  return TRUE;
}
