// CIniFile: one section of an INI file. The user of the class fills the three members.
//
// The value functions keep the profile rules of the other platform's private-profile calls, which the
// console's files (a driver's "Driver.ini") are written for: section and key names compared without
// regard to case (A to Z), the first section and the first key of a name win, names and values trimmed
// of blanks and one pair of matching quotes around a value removed, lines beginning with ';' ignored.
// A write replaces the line of the first such key, or adds the key after the last entry of the first
// such section, or adds the section at the end of the file; the file is then written whole to a new file
// renamed over the old one (its permissions kept), so a reader never meets half a file. A key, section or
// value that holds a line break, or a key that holds '=' (or begins with '[' or ';'), is refused: it
// would add lines of its own.
//
// The enumeration reads the file as ANSI text lines of at most 499 characters (a longer line comes in
// pieces) and counts the entries of a section (lines holding the separator, comments aside).
// Texts are UTF-8 in memory and in the ANSI code page in the file; lengths count characters.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CIniFile {
 public:
  CString Section;      // the section of the value functions, without brackets
  CString FilePath;     // full path of the file
  char Separator = '='; // between key and value, for the enumeration

  // Numbers: at most 31 characters read with the C library's decimal conversion, then narrowed.
  BOOL GetValue(LPCTSTR key, BYTE& value) const;
  BOOL GetValue(LPCTSTR key, short& value) const;
  BOOL GetValue(LPCTSTR key, int& value) const;
  // Up to 2047 characters.
  BOOL GetValue(LPCTSTR key, CString& value) const;
  // Pairs of hexadecimal digits (at most 3998 characters read) into at most bufferSize bytes; FALSE also
  // for a text that is not hexadecimal.
  BOOL GetValue(LPCTSTR key, BYTE* buffer, int bufferSize) const;
  // At most bufferSize - 2 characters, never cutting a character; the buffer is always terminated.
  BOOL GetString(LPCTSTR key, LPTSTR buffer, int bufferSize) const;
  // Each FALSE when missing or empty.

  BOOL SetValue(LPCTSTR key, LPCTSTR text) const;
  BOOL SetValue(LPCTSTR key, const CString& text) const;
  BOOL SetValue(LPCTSTR key, BYTE value) const;  // "%u"
  BOOL SetValue(LPCTSTR key, WORD value) const;  // "%u"
  BOOL SetValue(LPCTSTR key, int value) const;   // "%d"; also long, which is 32 bits here
  BOOL SetValue(LPCTSTR key, UINT value) const;  // "%u"; also ULONG
  // "%02X" of each byte, without separators.
  BOOL SetValue(LPCTSTR key, const BYTE* bytes, int count) const;

  int GetKeyCount() const;
  // The entry of the index (from 0, in file order): the key before the first separator, the value after
  // it cut to valueSize - 1 bytes. FALSE also when the key does not fit keySize - 1 bytes, as a cut key
  // would name another one.
  BOOL GetKeyValueAt(int index, LPTSTR key, int keySize, LPTSTR value, int valueSize) const;
  BOOL GetKeyAt(int index, LPTSTR key, int keySize) const;
  // Lines that begin with '['; the name of the index's one (its first and last characters removed, cut
  // to 249 characters) into a buffer of 250.
  static int GetSectionCount(LPCTSTR filePath);
  static BOOL GetSectionNameAt(LPCTSTR filePath, int index, LPTSTR buffer);

 private:
  BOOL ReadText(LPCTSTR key, int maxCharacters, CString& value) const;
  BOOL WriteText(LPCTSTR key, const CString& value) const;
  // Calls entry(key, value) for each entry of the section in file order until it returns false; FALSE
  // when the file cannot be read or has no such section.
  template <typename Entry>
  BOOL ScanSection(Entry entry) const;
};
