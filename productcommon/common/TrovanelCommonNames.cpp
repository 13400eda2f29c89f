// The printer-name, mode, reader, account, wildcard and channel-command-name members of CTrovanelCommon.
#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/base/TextUtils.h"
#include "platform/WinError.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/SettingsPaths.h"
#include "productcommon/settings/ToolLocations.h"

namespace {

const char kDriverMappingKey[] = SETTING_PATH_Svc "\\TrovanelDriverMapping";
// MakeValidName turns every character outside this list into '_'. Backslash, slash, comma and '!'
// are among those left out.
const char kValidNameChars[] = " #$'()+-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_{}~abcdefghijklmnopqrstuvwxyz";
const DWORD kMaxMappings = 200;

struct TModeText {
  int mode;
  UINT message;
};
// Message ids do not follow the modes in step: mode 3 uses 12 and mode 5 uses 11, so an id cannot
// be worked out from the mode.
const TModeText kPrintModes[] = {{0, 8}, {1, 9}, {2, 10}, {3, 12}, {4, 13}, {5, 11}};
const TModeText kPreviewModes[] = {{0, 16}, {1, 17}};

struct TReader {
  LPCTSTR name;
  int id;
};
// The row with the null name ends the loop in GetReaderName, so new readers must go before it.
const TReader kReaders[] = {{"PDF Auto.", 89}, {"<Specific>", 99}, {nullptr, 0}};

template <size_t N>
CString ModeText(const TModeText (&table)[N], WORD language, int mode, UINT fallback) {
  for (const TModeText& row : table) {
    CString text;
    if (row.mode == mode) return CTrovanelCommon::GetMessageText(text, language, 0, row.message);
  }
  // An unlisted mode is not an error: the fallback message is formatted with the mode's number as
  // its argument.
  return CTrovanelCommon::FormatMessageWithLevel(language, 0, fallback, mode);
}

// Every occurrence, left to right; the inserted text is not searched again.
void ReplaceAll(CString& text, const char* variable, const char* value) {
  size_t length = std::strlen(variable);
  CString result;
  int from = 0;
  // Each round copies the text before the match, adds the value and moves on by the variable's
  // length, so an empty variable would never advance. A value that contains its own variable name
  // cannot loop.
  for (int at; (at = text.Find(variable, from)) >= 0; from = at + static_cast<int>(length)) {
    result += text.Mid(from, at - from);
    result += value;
  }
  result += text.Mid(from);
  text = result;
}

}  // namespace

CString CTrovanelCommon::ExpandPrinterNameVariables(LPCTSTR format, LPCTSTR printerName, LPCTSTR serverName,
                                                    LPCTSTR sessionNumber, LPCTSTR userName) {
  CString text(format);
  ReplaceAll(text, "%PRINTER_NAME%", printerName);
  ReplaceAll(text, "%TROVANELS_SERVER%", serverName);
  // Takes the server name just as %TROVANELS_SERVER% does, so both spellings give the same result.
  ReplaceAll(text, "%REMOTE_NAME%", serverName);
  ReplaceAll(text, "%SESSION_NUM%", sessionNumber);
  ReplaceAll(text, "%USER_NAME%", userName);
  return text;
}

CString CTrovanelCommon::GetPrintModeText(WORD language, int mode) { return ModeText(kPrintModes, language, mode, 14); }

CString CTrovanelCommon::GetPreviewModeText(WORD language, int mode) {
  return ModeText(kPreviewModes, language, mode, 18);
}

CString CTrovanelCommon::GetReaderName(WORD language, int reader) {
  for (const TReader* row = kReaders; row->name; ++row) {
    if (row->id == reader) return row->name;
  }
  return FormatMessageWithLevel(language, 0, 19, reader);
}

BOOL CTrovanelCommon::GetReaderPath(WORD language, int reader, CString& path, CString& error) {
  // Set before the check, so a refused reader still leaves readable text in path.
  path.Format("[Reader not defined %u]", static_cast<UINT>(reader));
  // Only 89 has a path to look up. Reader 99 has a name in kReaders but is refused here with
  // message 47.
  if (reader != 89) {
    error = FormatMessageNoLevel(language, 47, reader);
    return FALSE;
  }
  path = GetReaderPathFromHKeyClassesRoot(error);
  return TRUE;
}

BOOL CTrovanelCommon::GetUserSid(LPCTSTR domain, LPCTSTR user, CString& sid) {
  CLogger* log = CCommonLogger::Get();
  bool debug = log && log->GetLevel() >= PRIORITY_DEBUG;
  CString account = *domain ? FormatString("%s\\%s", domain, user) : CString(user);
  if (debug) log->Debug("Trying to get SID for '%s'...", account.GetString());
  if (GetAccountSidString(account, sid)) return TRUE;
  CString second = *domain ? FormatString("%s@%s", user, domain) : account;
  if (debug) log->Debug("Unable to get SID for '%s', trying with '%s'...", account.GetString(), second.GetString());
  return GetAccountSidString(second, sid);
}

// Appends to the list without clearing it, so start with an empty one to get just the registry's
// content. On failure, mappings read before the error stay in the list.
BOOL CTrovanelCommon::CDriverMappings::Load(CString& error) {
  CRegistry key(HKEY_LOCAL_MACHINE, kDriverMappingKey, nullptr, KEY_READ);
  if (!key.Open()) {
    // A key that does not exist means that no mappings were set up, which is a success with
    // nothing added.
    if (key.GetLastError() == ERROR_FILE_NOT_FOUND) return TRUE;
    error.Format("Unable to open reg key '%s' (%s)", kDriverMappingKey, key.GetLastErrorText().GetString());
    return FALSE;
  }
  // Reading ends quietly after 200 values; further ones are not loaded.
  for (DWORD index = 0; index < kMaxMappings; ++index) {
    char name[1024] = {};
    BYTE data[2049] = {};
    // The size is set afresh in every round because the call overwrites it, and it is one less
    // than the zeroed buffer, so the data is followed by a zero byte.
    DWORD type = 0, size = 2048;
    LONG code = 0;
    if (!key.EnumValue(index, name, sizeof(name), &type, data, &size, &code)) {
      if (code == ERROR_NO_MORE_ITEMS || code == ERROR_SUCCESS) break;
      error.Format("Unable to EnumValue '%u' for '%s' (%s)", index, kDriverMappingKey, GetErrorText(static_cast<DWORD>(code)));
      return FALSE;
    }
    CDriverMapping mapping;
    mapping.Source = name;
    // Registry text may be stored with or without its terminating zero; strnlen copes with both
    // and stays within the returned size.
    mapping.Substitute = CString(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    Add(mapping);
  }
  return TRUE;
}

BOOL CTrovanelCommon::CDriverMappings::Save(CString& error) {
  CRegistry key(HKEY_LOCAL_MACHINE, kDriverMappingKey, nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) {
    error.Format("Unable to open reg key '%s' (%s)", kDriverMappingKey, key.GetLastErrorText().GetString());
    return FALSE;
  }
  // The old values go first, or mappings removed from the list would live on in the registry. If a
  // later write fails, the key holds only the mappings written up to then.
  if (!key.DeleteAllValues()) {
    error.Format("Unable to delete all values in '%s' (%s)", kDriverMappingKey, key.GetLastErrorText().GetString());
    return FALSE;
  }
  for (const CDriverMapping& mapping : *this) {
    if (!key.SetValue(mapping.Source, mapping.Substitute)) {
      error.Format("Unable to set registry value in  '%s' (%s)", kDriverMappingKey, key.GetLastErrorText().GetString());
      return FALSE;
    }
  }
  return TRUE;
}

// Two mappings come out as "A!B^C!D". SetText restores them only if no source contains '!' or '^'
// and no substitute contains '^'.
CString CTrovanelCommon::CDriverMappings::GetText() const {
  CString text;
  for (int i = 0; i < GetSize(); ++i) {
    if (i) text += "^";
    text += GetAt(i).Source + "!" + GetAt(i).Substitute;
  }
  return text;
}

// Replaces the whole list. "A!B^^C" gives A with substitute B and C with an empty one, since empty
// items are skipped. The first '!' splits, so "A!B!C" has the substitute "B!C".
void CTrovanelCommon::CDriverMappings::SetText(const CString& text) {
  RemoveAll();
  for (int start = 0; start < text.GetLength();) {
    int end = text.Find('^', start);
    if (end < 0) end = text.GetLength();
    CString item = text.Mid(start, end - start);
    // For the last item this passes the end of the text, which ends the loop.
    start = end + 1;
    if (item.IsEmpty()) continue;
    CDriverMapping mapping;
    int bang = item.Find('!');
    mapping.Source = bang < 0 ? item : item.Left(bang);
    mapping.Substitute = bang < 0 ? CString() : item.Mid(bang + 1);
    Add(mapping);
  }
}

BOOL CTrovanelCommon::IsValidNameChar(TCHAR character) {
  // strchr also finds the terminating zero of the list, so '\0' has to be ruled out separately.
  return character != '\0' && std::strchr(kValidNameChars, character) != nullptr;
}

CString CTrovanelCommon::MakeValidName(LPCTSTR text) {
  CString result;
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
    if (*at >= 0x80) {
      while ((at[1] & 0xC0) == 0x80) ++at;  // one '_' for a whole UTF-8 character
      result += '_';
    } else {
      result += IsValidNameChar(static_cast<TCHAR>(*at)) ? static_cast<char>(*at) : '_';
    }
  }
  return result;
}

// A '*' counts only as the first or last character: "*x*" searches, "*x" compares the end, "x*"
// the beginning, and "a*b" is compared literally. An empty pattern matches only an empty text.
BOOL CTrovanelCommon::MatchWildcard(LPCTSTR pattern, LPCTSTR text, BOOL ignoreCase) {
  CString all(pattern), subject(text);
  int length = all.GetLength();
  bool leading = length > 0 && all[0] == '*', trailing = length > 0 && all[length - 1] == '*';
  auto same = [ignoreCase](const CString& a, const CString& b) {
    return ignoreCase ? a.CompareNoCase(b) == 0 : a == b;
  };
  if (leading && trailing) {
    // A lone "*" is its own first and last character; without the length test, Mid would get a
    // count of -1.
    CString middle = length > 1 ? all.Mid(1, length - 2) : CString();
    return FindString(subject, middle, ignoreCase) != nullptr;
  }
  if (leading) {
    CString rest = all.Mid(1);
    return subject.GetLength() < rest.GetLength() ? same(subject, rest) : same(subject.Right(rest.GetLength()), rest);
  }
  if (trailing) {
    CString start = all.Left(length - 1);
    return same(subject.Left(start.GetLength()), start);
  }
  return same(subject, all);
}

// An empty pattern list matches nothing, unlike the empty rights lists, which let everyone in.
BOOL CTrovanelCommon::MatchAnyWildcard(const CStringArray& patterns, LPCTSTR text, BOOL ignoreCase) {
  for (const CString& pattern : patterns) {
    if (MatchWildcard(pattern, text, ignoreCase)) return TRUE;
  }
  return FALSE;
}

// Code 0xFFFF is listed with an empty name, so it returns "" and not the unknown text. The
// returned names are constants and need no freeing.
LPCTSTR CTrovanelCommon::GetVCCommandName(WORD command) {
  static const struct {
    WORD code;
    LPCTSTR name;
  } kNames[] = {{0, "NACK"},          {1, "ACK"},          {9, "GetVersion"},     {10, "FileCreate"},
                {11, "FileOpen"},     {12, "FileClose"},   {13, "FileWrite"},     {14, "FileRead"},
                {15, "FileDelete"},   {16, "FileMove"},    {17, "FileSetTime"},   {18, "FileGetTime"},
                {19, "FileGetSize"},  {20, "FileExists"},  {30, "DirCreate"},     {31, "DirRemove"},
                {32, "DirExists"},    {40, "EnvSet"},      {41, "EnvGet"},        {50, "RegOpen"},
                {51, "RegClose"},     {52, "RegSetValue"}, {53, "RegGetValue"},   {60, "FilePrint"},
                {70, "FileExecute"},  {80, "WriteLog"},    {90, "EnumDrives"},    {120, "EnumPrinters"},
                {130, "WinPrinterOpen"}, {131, "WinPrinterClose"}, {134, "WinPrinterWrite"}, {0xFFFF, ""}};
  for (const auto& entry : kNames) {
    if (entry.code == command) return entry.name;
  }
  return "[Unknown VC command]";
}
