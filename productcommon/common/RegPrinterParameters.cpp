/*
 * Saves a printer's registry settings to a text file and loads them back, driving the base class's
 * Export and Import with key mappings, value name mappings and the lists behind AcceptKey and
 * AcceptValue. Export makes two passes into one file, first over the printer's own keys and then
 * over the user's, with a Reset between them because both passes use the same lists and mappings.
 * Import runs CheckFile over the file first, then maps the placeholders to the target printer and
 * account.
 */
#include "productcommon/common/RegPrinterParameters.h"

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"

namespace {

const char* const kPrintersRoot = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc.RegPrinters");
  return s_log;
}

// A null argument becomes the empty string here, so the code below can join and format it.
CString Text(LPCTSTR text) { return CString(text ? text : ""); }

CString UserPrintersRoot(const CString& sid) { return FormatString("HKEY_USERS\\%s\\Printers", sid.GetString()); }

// Lower-case digits fail: "0A" passes, "0a" does not. The bound covers the second digit too.
bool IsHexByte(const std::string& s, size_t at) {
  auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return at + 1 < s.size() && digit(s[at]) && digit(s[at + 1]);
}

// "XX,XX,..." with two upper-case digits a byte, as the writer puts them; or nothing.
bool IsWriterHex(const CString& text) {
  const std::string& s = text.str();
  if (s.empty()) return true;
  // n bytes take 3n - 1 characters, so the remainder by 3 is 2: "0A,FF" has 5 characters, while a
  // trailing comma makes 6 and fails.
  if (s.size() % 3 != 2) return false;
  for (size_t at = 0; at < s.size(); at += 3) {
    if (!IsHexByte(s, at) || (at + 2 < s.size() && s[at + 2] != ',')) return false;
  }
  return true;
}

// The length test keeps a lone quote from counting as both the opening and the closing one.
bool IsQuoted(const CString& field) {
  return field.GetLength() >= 2 && field[0] == '"' && field[field.GetLength() - 1] == '"';
}

// One to ten digits and nothing else, so a sign, a space or an empty field fails.
bool IsDecimal(const CString& field) {
  return !field.IsEmpty() && field.GetLength() <= 10 && field.SpanIncluding("0123456789") == field;
}

// The types the import writes; every other type name is skipped.
bool IsRestoredType(const CString& type) {
  for (const char* name : {"REG_SZ", "REG_DWORD", "REG_EXPAND_SZ", "REG_BINARY", "REG_MULTI_SZ"}) {
    if (type == name) return true;
  }
  return false;
}

// The data field of a value line of a restored type in the writer's form.
bool IsWriterData(const CString& type, const CString& data) {
  // REG_DWORD is the one type taken without quotes. Of the quoted ones REG_SZ may hold any text,
  // while the rest must be hexadecimal bytes.
  if (type == "REG_DWORD") return IsDecimal(data);
  if (!IsQuoted(data)) return false;
  return type == "REG_SZ" || IsWriterHex(data.Mid(1, data.GetLength() - 2));
}

// Which part a key line opens: 1 the printer's keys, 2 the user's; 0 for any other key.
int KeyPart(const CString& line) {
  // The whole line has to equal the bracketed key, so a deeper sub-key gives 0.
  for (const char* sub : {"DsDriver", "PrinterDriverData"}) {
    if (line == FormatString("[%s\\%s]", PRINTER_KEY_PLACEHOLDER, sub)) return 1;
  }
  for (const char* sub : {"DevModePerUser", "DevModes2"}) {
    if (line == FormatString("[%s\\%s]", USER_PRINTERS_PLACEHOLDER, sub)) return 2;
  }
  return 0;
}

}  // namespace

CRegPrinterParameters::CRegPrinterParameters() { SetTag(PRINTER_PARAMETERS_TAG); }

CRegPrinterParameters::~CRegPrinterParameters() = default;

// Empties the shared state, so that an operation begins without the mappings and patterns of the
// one before. Until the lists are filled again, AcceptKey refuses every key and AcceptValue
// accepts every name.
void CRegPrinterParameters::Reset() {
  SetRecursive(FALSE);
  ClearKeyMappings();
  ClearValueNameMappings();
  m_keys.RemoveAll();
  m_excludedValues.RemoveAll();
  m_includedValues.RemoveAll();
}

BOOL CRegPrinterParameters::Matches(const CString& pattern, const CString& name) {
  int star = pattern.Find('*');
  if (star < 0) return pattern == name;
  // Text after the star is ignored. In "TV_*" the star is at 3, so "TV_Port" matches by its first
  // three characters, while "TV" is too short and does not.
  return name.Left(star) == pattern.Left(star);
}

BOOL CRegPrinterParameters::AcceptKey(const char* fullKey) {
  for (const CString& key : m_keys) {
    if (key == fullKey) return TRUE;
  }
  return FALSE;
}

BOOL CRegPrinterParameters::AcceptValue(const char* valueName) {
  // Exclusions are tested first, so a name that fits both lists is refused.
  for (const CString& pattern : m_excludedValues) {
    if (Matches(pattern, valueName)) return FALSE;
  }
  if (m_includedValues.IsEmpty()) return TRUE;
  for (const CString& pattern : m_includedValues) {
    if (Matches(pattern, valueName)) return TRUE;
  }
  return FALSE;
}

BOOL CRegPrinterParameters::RestoresType(DWORD type) const {
  // IsRestoredType names these three along with REG_SZ and REG_DWORD; change the two together, so
  // that CheckFile and the import agree on what is skipped.
  return type == REG_EXPAND_SZ || type == REG_BINARY || type == REG_MULTI_SZ;
}

BOOL CRegPrinterParameters::ExportPrinterParameters(LPCTSTR account, LPCTSTR printerName, LPCTSTR fileName) {
  CString printer = Text(printerName), file = Text(fileName);
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Exporting printer parameters for '%s' [%s] to '%s'...", printer.GetString(),
                 Text(account).GetString(), file.GetString());
  Reset();
  // Reset turns recursion off, so this has to follow it.
  SetRecursive(TRUE);
  CString root = CString(kPrintersRoot) + "\\" + printer;
  AddKeyMapping(root, PRINTER_KEY_PLACEHOLDER);
  m_keys.Add(root + "\\DsDriver");
  m_keys.Add(root + "\\PrinterDriverData");
  m_excludedValues.Add("TV_*");  // the product's own printer data stays out of the file
  if (!Export(nullptr, file, FALSE, root)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to export printer parameters for '%s'", printer.GetString());
    return FALSE;
  }
  CString sid;
  // An account without a SID is logged but does not fail the export: the file then holds the
  // printer's part only.
  if (!GetAccountSidString(Text(account), sid)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to get account SID for '%s' (%s)", Text(account).GetString(),
                   GetLastErrorText());
    LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Printer parameters for '%s' successfully exported to '%s'.",
                   printer.GetString(), file.GetString());
    return TRUE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, " Account SID: %s", sid.GetString());
  Reset();
  SetRecursive(TRUE);
  CString userRoot = UserPrintersRoot(sid);
  AddKeyMapping(userRoot, USER_PRINTERS_PLACEHOLDER);
  AddValueNameMapping(printer, PRINTER_NAME_PLACEHOLDER);
  m_keys.Add(userRoot + "\\DevModePerUser");
  m_keys.Add(userRoot + "\\DevModes2");
  // Values under the user's keys are named after printers, so this keeps the user's other printers
  // out of the file, while the mapping above replaces the name with its placeholder.
  m_includedValues.Add(printer);
  if (!Export(nullptr, file, TRUE, userRoot)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to export printer parameters for '%s'", printer.GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Printer parameters for '%s' successfully exported to '%s'.",
                 printer.GetString(), file.GetString());
  return TRUE;
}

BOOL CRegPrinterParameters::CheckFile(LPCTSTR fileName, CString& reason) {
  CStringArray lines;
  if (!ReadFileLines(Text(fileName), lines)) {
    reason = FormatString("Unable to open file '%s' (%s)", Text(fileName).GetString(), GetLastErrorText());
    return FALSE;
  }
  // The tag line is compared as ReadFileLines gives it, without the TrimRight that later lines
  // get.
  if (lines.IsEmpty() || lines[0] != PRINTER_PARAMETERS_TAG) {
    reason = lines.IsEmpty() ? "Bad file format" : "Bad file (line 1)";
    return FALSE;
  }
  int part = 0;
  for (INT_PTR i = 1; i < lines.GetSize(); ++i) {
    CString line = lines[i];
    line.TrimRight();
    if (line.IsEmpty()) continue;
    CString fields[3];
    if (line[0] == '[') {
      part = KeyPart(line);
      if (part == 0) {
        reason = FormatString("line %d names a key of no printer parameters", static_cast<int>(i + 1));
        return FALSE;
      }
      continue;
    }
    // A value line is a type, a quoted name and the data, split at '|'. While part is 0 no key
    // line has come yet, so the line is refused below.
    bool value = part != 0 && SplitValueLine(line, '|', fields) && IsQuoted(fields[1]);
    if (value && !IsRestoredType(fields[0])) continue;  // skipped by the import
    CString name = value ? fields[1].Mid(1, fields[1].GetLength() - 2) : CString();
    // Under the printer's keys a name beginning with "TV_" is refused, matching what the export
    // leaves out; under the user's keys the placeholder is the one name accepted.
    bool named = part == 1 ? name.Left(3) != "TV_" : name == PRINTER_NAME_PLACEHOLDER;
    if (!value || !named || !IsWriterData(fields[0], fields[2])) {
      reason = FormatString("Bad file format (line %d)", static_cast<int>(i + 1));
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CRegPrinterParameters::ImportPrinterParameters(LPCTSTR fileName, LPCTSTR account, LPCTSTR printerName) {
  CString printer = Text(printerName), file = Text(fileName);
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Importing printer parameters for '%s' [%s] from '%s'...", printer.GetString(),
                 Text(account).GetString(), file.GetString());
  CString reason;
  if (!CheckFile(fileName, reason)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", reason.GetString());
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to import printer parameters for '%s'", printer.GetString());
    return FALSE;
  }
  Reset();
  AddKeyMapping(CString(kPrintersRoot) + "\\" + printer, PRINTER_KEY_PLACEHOLDER);
  CString sid;
  // Without a SID the import still goes on, with the user's placeholder left unmapped.
  if (GetAccountSidString(Text(account), sid)) {
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, " Account SID for '%s' : %s", Text(account).GetString(), sid.GetString());
    AddKeyMapping(UserPrintersRoot(sid), USER_PRINTERS_PLACEHOLDER);
  } else {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to get account SID for '%s' (%s)", Text(account).GetString(),
                   GetLastErrorText());
  }
  AddValueNameMapping(printer, PRINTER_NAME_PLACEHOLDER);
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Map keys count:%u", sid.IsEmpty() ? 1u : 2u);
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Map values count:%u", 1u);
  if (!Import(nullptr, file)) {
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to import printer parameters for '%s'", printer.GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Printer parameters for '%s' successfully imported from '%s'.",
                 printer.GetString(), file.GetString());
  return TRUE;
}
