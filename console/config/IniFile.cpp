/*
 * Reads and writes single values of an INI file, and enumerates its sections and entries. The
 * value functions load the whole file as lines, let Locate find the key, and then either parse
 * that line or change the lines and save them all. The enumeration goes another way: it streams
 * the file line by line into a callback that can stop it, and matches header lines as they stand,
 * without trimming. Nothing is cached between calls, so each one reads the file again and an index
 * holds only while the file stays the same.
 */
#include "console/config/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commonlibcpp/base/FileText.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/WinError.h"

namespace {

// Profiles are small; a larger file is not one.
constexpr size_t kMaxProfileBytes = 16 * 1024 * 1024;
constexpr int kNumberCharacters = 31;
constexpr int kTextCharacters = 2047;
// An even number, so the cut cannot part the two digits of a byte: 3998 characters give at most
// 1999 bytes.
constexpr int kBinaryCharacters = 3998;
constexpr UINT kEntryLineBuffer = 1000;    // lines of at most 499 characters
constexpr UINT kSectionLineBuffer = 2000;  // lines of at most 999 characters
constexpr int kSectionNameCharacters = 249;

const char* const kBlanks = " \t";

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. The cutting functions
// use this to find where characters begin.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first count characters of the text, never cutting one.
CString FirstCharacters(const CString& text, int count) {
  // The count is in characters but end is in bytes. For "é1" and a count of 1, end goes to 1 and
  // then past the continuation byte to 2, so the whole "é" is kept.
  int end = 0;
  for (int characters = 0; end < text.GetLength() && characters < count; ++characters) {
    ++end;
    while (end < text.GetLength() && IsContinuation(text[end])) ++end;
  }
  return text.Left(end);
}

// The text cut to fit a buffer of size bytes with its NUL, never cutting a character.
void CopyToBuffer(const CString& text, LPTSTR buffer, int size) {
  if (!buffer || size <= 0) return;
  // The size is in bytes. "aé" is 3 bytes; in a buffer of 3 the length starts at 2, the byte at 2
  // is a continuation, so it steps back to 1 and "a" is copied.
  int length = std::min(text.GetLength(), size - 1);
  while (length > 0 && length < text.GetLength() && IsContinuation(text[length])) --length;
  std::memcpy(buffer, text.GetString(), static_cast<size_t>(length));
  buffer[length] = '\0';
}

CString Trimmed(CString text) {
  text.Trim(kBlanks);
  return text;
}

// The file as lines without their line ends; no file is no line. FALSE when it exists and cannot be read.
BOOL LoadLines(LPCTSTR path, std::vector<CString>& lines) {
  lines.clear();
  std::string bytes;
  // A missing file counts as an empty one, which lets WriteText create it. Any other failure has
  // to be FALSE, or a write would replace contents it could not read with the new entry alone.
  if (!ReadFileBounded(path, kMaxProfileBytes, bytes)) return GetLastError() == ERROR_FILE_NOT_FOUND;
  // With the UTF-8 byte order mark left in place, a header on the first line would not begin with
  // '[' and its section would not be found.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  CString text = AnsiToText(bytes);
  for (int start = 0; start < text.GetLength();) {
    int feed = text.Find('\n', start);
    // The last line may lack a line end. "a\r\nb" gives "a" and "b", while "a\r\n" gives just "a",
    // since start then equals the length.
    int end = feed < 0 ? text.GetLength() : feed;
    CString line = text.Mid(start, end - start);
    if (line.GetLength() > 0 && line[line.GetLength() - 1] == '\r') line.Truncate(line.GetLength() - 1);
    lines.push_back(line);
    start = end + 1;
  }
  return TRUE;
}

// A section header's name, when the line is one.
bool SectionName(const CString& line, CString& name) {
  CString text = Trimmed(line);
  if (text.IsEmpty() || text[0] != '[') return false;
  // Without a closing bracket the rest of the line is the name: "[Main" gives "Main". Text after
  // the bracket is ignored.
  int close = text.Find(']');
  name = Trimmed(text.Mid(1, close < 0 ? text.GetLength() - 1 : close - 1));
  return true;
}

// An entry's key and value, when the line is one.
bool Entry(const CString& line, CString& key, CString& value) {
  CString text = Trimmed(line);
  int equal = text.Find('=');
  if (text.IsEmpty() || text[0] == ';' || equal < 0) return false;
  key = Trimmed(text.Left(equal));
  value = Trimmed(text.Mid(equal + 1));
  // The length test keeps a lone quote from serving as both ends of a pair. Blanks inside the
  // quotes survive, as the value is not trimmed again.
  if (value.GetLength() >= 2 && (value[0] == '"' || value[0] == '\'') && value[value.GetLength() - 1] == value[0]) {
    value = value.Mid(1, value.GetLength() - 2);
  }
  return true;
}

// Where a key is, or would go: the first section of the name and its first entry of the key.
struct TPlace {
  int header = -1;     // line of the section's header; -1 when there is none
  int entry = -1;      // line of the key; -1 when there is none
  int afterLast = -1;  // the line after the section's last entry (or its header)
};

// While the loop runs, afterLast is the index of the last entry or header itself; the increment at
// the end turns it into the insertion point. For "[A]", "x=1", "", "[B]" and section A it ends as
// 2, so a new key goes before the blank line and not after it.
TPlace Locate(const std::vector<CString>& lines, LPCTSTR section, LPCTSTR key) {
  TPlace place;
  CString name, entryKey, entryValue;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (SectionName(lines[i], name)) {
      // The next header ends the search, so a later section of the same name is not looked at.
      if (place.header >= 0) break;
      if (name.CompareNoCase(section) == 0) place.header = place.afterLast = i;
      continue;
    }
    if (place.header < 0 || !Entry(lines[i], entryKey, entryValue)) continue;
    place.afterLast = i;
    if (place.entry < 0 && entryKey.CompareNoCase(key) == 0) place.entry = i;
  }
  ++place.afterLast;
  return place;
}

bool HoldsLineBreak(const CString& text) { return text.FindOneOf("\r\n") >= 0; }

// Looks at the first character after trimming, because the readers trim too: " [x" would come back
// as a header and " ;x" as a comment.
bool IsWritableKey(const CString& key) {
  CString trimmed = Trimmed(key);
  return !trimmed.IsEmpty() && !HoldsLineBreak(key) && key.Find('=') < 0 && trimmed[0] != '[' && trimmed[0] != ';';
}

BOOL SaveLines(LPCTSTR path, const std::vector<CString>& lines) {
  CString text;
  // Each line gets CR LF, whichever line end it was read with.
  for (const CString& line : lines) text += line + "\r\n";
  return WriteFileReplacing(path, TextToAnsi(text.str()), FILE_REPLACE_KEEP_MODE);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text goes through atoi, so "12abc" gives 12 and a text without leading digits gives 0, both
// with TRUE. Narrowing keeps the low bits: "300" read as a BYTE is 44. The value is untouched on
// FALSE.
template <typename T>
BOOL ReadNumber(const CIniFile& ini, LPCTSTR key, T& value) {
  CString text;
  if (!ini.GetValue(key, text)) return FALSE;
  value = static_cast<T>(std::atoi(FirstCharacters(text, kNumberCharacters)));
  return TRUE;
}

// Reads the file's lines one by one as the enumeration does; FALSE when it cannot be opened.
template <typename Line>
BOOL ForEachTextLine(LPCTSTR path, UINT bufferSize, Line line) {
  CFileText file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
  CString text;
  UINT length = 0;
  while (file.Gets(text, bufferSize, length)) {
    // A callback that stops early is no failure; FALSE is kept for a file that did not open.
    if (!line(text)) break;
  }
  return TRUE;
}

}  // namespace

BOOL CIniFile::ReadText(LPCTSTR key, int maxCharacters, CString& value) const {
  std::vector<CString> lines;
  if (!key || !LoadLines(FilePath, lines)) return FALSE;
  TPlace place = Locate(lines, Section, key);
  CString entryKey, entryValue;
  // Locate keeps only line numbers, so the line is parsed once more for its value.
  if (place.entry < 0 || !Entry(lines[static_cast<size_t>(place.entry)], entryKey, entryValue)) return FALSE;
  // A missing key leaves the caller's text alone, but an entry with an empty value clears it; both
  // return FALSE.
  value = FirstCharacters(entryValue, maxCharacters);
  return !value.IsEmpty();
}

BOOL CIniFile::WriteText(LPCTSTR key, const CString& value) const {
  // Tested before the file is read, so a refused write changes nothing. A ']' in the section name
  // would end the name early on reading: "a]b" would be found as "a", and the next write would add
  // the section again.
  if (!key || !IsWritableKey(key) || HoldsLineBreak(value) || HoldsLineBreak(Section) || Section.Find(']') >= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<CString> lines;
  if (!LoadLines(FilePath, lines)) return FALSE;
  TPlace place = Locate(lines, Section, key);
  CString entry = Trimmed(key) + "=" + value;
  if (place.entry >= 0) {
    CString fileKey, oldValue;
    // The key keeps the spelling it has in the file, which may differ in case from the caller's.
    Entry(lines[static_cast<size_t>(place.entry)], fileKey, oldValue);
    lines[static_cast<size_t>(place.entry)] = fileKey + "=" + value;
  } else if (place.header >= 0) {
    lines.insert(lines.begin() + place.afterLast, entry);
  } else {
    // A blank line sets the new section apart, unless the file is empty or already ends with one.
    if (!lines.empty() && !Trimmed(lines.back()).IsEmpty()) lines.push_back("");
    lines.push_back("[" + Section + "]");
    lines.push_back(entry);
  }
  return SaveLines(FilePath, lines);
}

BOOL CIniFile::GetValue(LPCTSTR key, BYTE& value) const { return ReadNumber(*this, key, value); }

BOOL CIniFile::GetValue(LPCTSTR key, short& value) const { return ReadNumber(*this, key, value); }

BOOL CIniFile::GetValue(LPCTSTR key, int& value) const { return ReadNumber(*this, key, value); }

BOOL CIniFile::GetValue(LPCTSTR key, CString& value) const { return ReadText(key, kTextCharacters, value); }

BOOL CIniFile::GetValue(LPCTSTR key, BYTE* buffer, int bufferSize) const {
  CString text;
  if (!buffer || !ReadText(key, kBinaryCharacters, text)) return FALSE;
  // "0A1F" fills two bytes, 10 and 31. An odd last digit is ignored, and so is text beyond a full
  // buffer. Pairs before a wrong one are already stored when FALSE is returned, and the number of
  // bytes is not reported.
  for (int i = 0; i + 1 < text.GetLength() && i / 2 < bufferSize; i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return FALSE;
    buffer[i / 2] = static_cast<BYTE>(high * 16 + low);
  }
  return TRUE;
}

BOOL CIniFile::GetString(LPCTSTR key, LPTSTR buffer, int bufferSize) const {
  if (!buffer || bufferSize <= 0) return FALSE;
  buffer[0] = '\0';
  CString text;
  // At least one character must remain after taking off 2, hence the minimum of 3.
  if (bufferSize < 3 || !ReadText(key, bufferSize - 2, text)) return FALSE;
  // The limit so far was in characters, which may take several bytes, so the copy cuts again by
  // bytes. With a buffer of 5, "ééé" passes the first limit of 3 characters and is then cut to
  // "éé", 4 bytes.
  CopyToBuffer(text, buffer, bufferSize);
  return buffer[0] != '\0';
}

// A null text writes an empty value, which the getters then report like a missing key.
BOOL CIniFile::SetValue(LPCTSTR key, LPCTSTR text) const { return WriteText(key, text ? text : ""); }

BOOL CIniFile::SetValue(LPCTSTR key, const CString& text) const { return WriteText(key, text); }

BOOL CIniFile::SetValue(LPCTSTR key, BYTE value) const { return WriteText(key, FormatString("%u", value)); }

BOOL CIniFile::SetValue(LPCTSTR key, WORD value) const { return WriteText(key, FormatString("%u", value)); }

BOOL CIniFile::SetValue(LPCTSTR key, int value) const { return WriteText(key, FormatString("%d", value)); }

BOOL CIniFile::SetValue(LPCTSTR key, UINT value) const { return WriteText(key, FormatString("%u", value)); }

BOOL CIniFile::SetValue(LPCTSTR key, const BYTE* bytes, int count) const {
  CString text;
  // The bytes 10 and 255 become "0AFF", the form the byte reader takes. Null bytes write an empty
  // value.
  for (int i = 0; bytes && i < count; ++i) text.AppendFormat("%02X", bytes[i]);
  return WriteText(key, text);
}

// The callback returns true to go on. A section without entries still gives TRUE, because found is
// set by the header line alone.
template <typename EntryCall>
BOOL CIniFile::ScanSection(EntryCall entry) const {
  CString header = "[" + Section + "]";
  bool inSection = false, found = false;
  BOOL opened = ForEachTextLine(FilePath, kEntryLineBuffer, [&](const CString& line) {
    if (!inSection) {
      inSection = found = line.CompareNoCase(header) == 0;
      return true;
    }
    if (line.GetLength() > 0 && line[0] == '[') return false;
    int at = line.Find(Separator);
    if (line.GetLength() > 0 && line[0] == ';') return true;
    // A line without the separator is passed over and the scan goes on.
    return at < 0 || entry(line.Left(at), line.Mid(at + 1));
  });
  return opened && found;
}

// Counts through the same scan as GetKeyValueAt, so indexes from 0 to the count less 1 name the
// same entries there. A missing file or section gives 0.
int CIniFile::GetKeyCount() const {
  int count = 0;
  ScanSection([&](const CString&, const CString&) {
    ++count;
    return true;
  });
  return count;
}

BOOL CIniFile::GetKeyValueAt(int index, LPTSTR key, int keySize, LPTSTR value, int valueSize) const {
  int at = 0;
  BOOL found = FALSE;
  ScanSection([&](const CString& entryKey, const CString& entryValue) {
    if (at++ < index) return true;
    // The strict comparison leaves room for the NUL. The value may be null, which is how GetKeyAt
    // asks for the key alone.
    found = key && keySize > entryKey.GetLength();
    if (found) CopyToBuffer(entryKey, key, keySize);
    if (found && value) CopyToBuffer(entryValue, value, valueSize);
    return false;
  });
  return found;
}

BOOL CIniFile::GetKeyAt(int index, LPTSTR key, int keySize) const {
  return GetKeyValueAt(index, key, keySize, nullptr, 0);
}

int CIniFile::GetSectionCount(LPCTSTR filePath) {
  int count = 0;
  ForEachTextLine(filePath, kEntryLineBuffer, [&](const CString& line) {
    if (line.GetLength() > 0 && line[0] == '[') ++count;
    return true;
  });
  return count;
}

BOOL CIniFile::GetSectionNameAt(LPCTSTR filePath, int index, LPTSTR buffer) {
  int at = 0;
  BOOL found = FALSE;
  ForEachTextLine(filePath, kSectionLineBuffer, [&](const CString& line) {
    // The index advances only on lines that begin with '[', as the tests before it end the
    // expression for other lines.
    if (line.GetLength() == 0 || line[0] != '[' || at++ < index) return true;
    CString name = FirstCharacters(line.Mid(1), kSectionNameCharacters);
    if (name.GetLength() > 0) {
      // The last character goes, whatever it is: "[Main]" becomes "Main]" and then "Main".
      // Stepping back to the character's first byte removes one of several bytes whole.
      int last = name.GetLength() - 1;
      while (last > 0 && IsContinuation(name[last])) --last;
      name.Truncate(last);
    }
    CopyToBuffer(name, buffer, kSectionNameCharacters + 1);
    found = buffer != nullptr;
    return false;
  });
  return found;
}
