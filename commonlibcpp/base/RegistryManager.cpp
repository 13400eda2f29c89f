#include "commonlibcpp/base/RegistryManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/FileText.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/WinError.h"

namespace {

CLogger* s_log = nullptr;

#define MGR_ERROR(...) LOG_IF_ENABLED(s_log, PRIORITY_ERROR, __VA_ARGS__)
#define MGR_INFO(...) LOG_IF_ENABLED(s_log, PRIORITY_INFO, __VA_ARGS__)
#define MGR_DEBUG(...) LOG_IF_ENABLED(s_log, PRIORITY_DEBUG, __VA_ARGS__)
#define MGR_TRACE(...) LOG_IF_ENABLED(s_log, PRIORITY_TRACE, __VA_ARGS__)

const char* YesNo(BOOL flag) { return flag ? "yes" : "no"; }

struct RootName {
  HKEY key;
  const char* name;
  char code;
};
const RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", 'R'},   {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", 'C'},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", 'L'}, {HKEY_USERS, "HKEY_USERS", 'U'},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", 'G'},
};
const char kUnknownRoot[] = "[HKeyUnknown]";

// An unknown name gives a root that no open accepts.
HKEY RootFromName(const CString& name) {
  for (const RootName& root : kRoots) {
    if (name == root.name) return root.key;
  }
  return nullptr;
}

const char* NameOfRoot(HKEY key) {
  for (const RootName& root : kRoots) {
    if (root.key == key) return root.name;
  }
  return kUnknownRoot;
}

// Every type that is written is read back with its type; REG_SZ and REG_DWORD have forms of their own.
const char* const kTypeNames[] = {
    "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN", "REG_LINK",
    "REG_MULTI_SZ", "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST",
    "REG_QWORD",
};
const char kUnknownType[] = "Unknown registry type";

const char* TypeName(DWORD type) {
  return type < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[type] : kUnknownType;
}

// The type of a name written as hexadecimal bytes; false for REG_SZ, REG_DWORD and unknown names.
bool HexType(const CString& name, DWORD& type) {
  for (DWORD t = 0; t < sizeof kTypeNames / sizeof kTypeNames[0]; ++t) {
    if (t != REG_SZ && t != REG_DWORD && name == kTypeNames[t]) {
      type = t;
      return true;
    }
  }
  return false;
}

char ProgressOf(DWORD type) {
  switch (type) {
    case REG_BINARY: return 'b';
    case REG_MULTI_SZ: return 'm';
    default: return '_';
  }
}

CString Escape(const CString& text) {
  CString escaped;
  for (char ch : text.str()) {
    switch (ch) {
      case '"': escaped += "\\\""; break;
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += ch;
    }
  }
  return escaped;
}

// The five escapes back to their characters; a backslash before anything else stays.
CString Unescape(const CString& text) {
  const std::string& s = text.str();
  CString plain;
  for (size_t i = 0; i < s.size(); ++i) {
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    const char* special = s[i] == '\\' ? std::strchr("\"\\nrt", next) : nullptr;
    if (!special || next == '\0') {
      plain += s[i];
      continue;
    }
    const char replacement[] = {'"', '\\', '\n', '\r', '\t'};
    plain += replacement[special - "\"\\nrt"];
    ++i;
  }
  return plain;
}

CString HexBytes(const BYTE* data, DWORD size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size * 3);
  for (DWORD i = 0; i < size; ++i) {
    if (i) hex += ',';
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 0xF];
  }
  return CString(std::move(hex));
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "01,AB,FF" to bytes; an empty text is no byte. False on anything but one or two hex digits per item.
bool ParseHex(const CString& text, std::vector<BYTE>& bytes) {
  bytes.clear();
  const std::string& s = text.str();
  if (s.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(',', start);
    std::string item = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int value = 0;
    if (item.empty() || item.size() > 2) return false;
    for (char ch : item) {
      int digit = HexDigit(ch);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes.push_back(static_cast<BYTE>(value));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool ParseDword(const CString& text, DWORD& value) {
  const char* s = text.GetString();
  if (*s < '0' || *s > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long number = std::strtoull(s, &end, 10);
  if (*end || errno == ERANGE || number > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(number);
  return true;
}

// The three fields of a value line, split at the two separators outside double quotes. Inside quotes
// a backslash takes the next character with it, so an escaped quote never ends the quoted text.
bool SplitFields(const CString& line, char separator, CString fields[3]) {
  const std::string& s = line.str();
  size_t cuts[2];
  int found = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (quoted && s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && s[i] == separator) {
      if (found == 2) return false;
      cuts[found++] = i;
    }
  }
  if (found != 2) return false;
  fields[0] = CString(s.substr(0, cuts[0]));
  fields[1] = CString(s.substr(cuts[0] + 1, cuts[1] - cuts[0] - 1));
  fields[2] = CString(s.substr(cuts[1] + 1));
  return true;
}

bool Unquote(const CString& field, CString& text) {
  if (field.GetLength() < 2 || field[0] != '"' || field[field.GetLength() - 1] != '"') return false;
  text = Unescape(field.Mid(1, field.GetLength() - 2));
  return true;
}

// %NAME% tokens replaced by the variables' values up to the first token whose variable is not set,
// as ExpandEnvVars does, but with no limit on the length of the text.
CString ExpandTokens(const CString& text) {
  CString result, rest = text, value;
  int start = 0, length = 0;
  while (FindEnvVarToken(rest, value, start, length)) {
    result += rest.Left(start) + value;
    rest = rest.Mid(start + length);
  }
  return result + rest;
}

// The line whole: CFileText::WriteLine cuts at 7999 bytes, and a long value would be lost.
void WriteLine(CFile& file, const CString& line) {
  std::string bytes = TextToAnsi(line.str());
  bytes += "\r\n";
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Every line of the file (CR LF or LF ends), converted from the ANSI code page, of any length
// (CFileText cuts lines, and a registry value can be longer than its limits).
bool ReadLines(const char* fileName, std::vector<CString>& lines) {
  CFile file;
  if (!file.Open(fileName, CFile::modeRead | CFile::shareDenyNone)) return false;
  std::string bytes;
  try {
    char buffer[65536];
    while (UINT read = file.Read(buffer, sizeof buffer)) bytes.append(buffer, read);
    file.Close();
  } catch (const CFileException& e) {
    file.Abort();
    SetLastError(static_cast<DWORD>(e.m_lOsError));
    return false;
  }
  std::string text = AnsiToText(bytes).str();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.emplace_back(std::move(line));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return true;
}

CString CaseFolded(CString text) { return text.MakeLower(); }

}  // namespace

// ---- configuration

CRegistryManager::CRegistryManager(LONG_PTR userData, PROGRESS_CALLBACK progress)
    : m_userData(userData), m_progress(progress) {
  if (!s_log) s_log = CLogFactory::Instance().GetLogger("net.brevok.common.RegistryManager");
}

CRegistryManager::~CRegistryManager() = default;

BOOL CRegistryManager::SetRecursive(BOOL recursive) { return std::exchange(m_recursive, recursive); }

BOOL CRegistryManager::SetAltSeparator(BOOL alternative) { return std::exchange(m_altSeparator, alternative); }

BOOL CRegistryManager::SetKeepExistingValues(BOOL keep) { return std::exchange(m_keepExistingValues, keep); }

BOOL CRegistryManager::SetExpandEnvVars(BOOL expand) { return std::exchange(m_expandEnvVars, expand); }

void CRegistryManager::AddKeyMapping(const char* from, const char* to) { m_keyMappings.Add({from, to}); }

void CRegistryManager::AddValueNameMapping(const char* from, const char* to) { m_valueNameMappings.Add({from, to}); }

BOOL CRegistryManager::ReadFileLines(const char* fileName, CStringArray& lines) {
  std::vector<CString> read;
  if (!fileName || !ReadLines(fileName, read)) return FALSE;
  lines.RemoveAll();
  for (const CString& line : read) lines.Add(line);
  return TRUE;
}

BOOL CRegistryManager::SplitValueLine(const CString& line, char separator, CString fields[3]) {
  return SplitFields(line, separator, fields) ? TRUE : FALSE;
}

BOOL CRegistryManager::AcceptKey(const char*) { return TRUE; }

BOOL CRegistryManager::AcceptValue(const char*) { return TRUE; }

BOOL CRegistryManager::RestoresType(DWORD) const { return TRUE; }

void CRegistryManager::Progress(char progress) const {
  if (m_progress) m_progress(m_userData, progress);
}

CString CRegistryManager::MapKeyForExport(const CString& fullKey) const {
  for (const CMapValue& mapping : m_keyMappings) {
    if (fullKey.Left(mapping.from.GetLength()).CompareNoCase(mapping.from) == 0) {
      return mapping.to + fullKey.Mid(mapping.from.GetLength());
    }
  }
  return fullKey;
}

CString CRegistryManager::MapKeyForImport(const CString& line) const {
  CString folded = CaseFolded(line);
  for (const CMapValue& mapping : m_keyMappings) {
    int at = mapping.to.IsEmpty() ? -1 : folded.Find(CaseFolded(mapping.to));
    if (at >= 0) return line.Left(at) + mapping.from + line.Mid(at + mapping.to.GetLength());
  }
  return line;
}

CString CRegistryManager::MapValueName(const CString& name, bool forExport) const {
  for (const CMapValue& mapping : m_valueNameMappings) {
    const CString& match = forExport ? mapping.from : mapping.to;
    const CString& result = forExport ? mapping.to : mapping.from;
    if (name == match) {
      MGR_INFO("  Mapping value name '%s' to '%s'...", name.GetString(), result.GetString());
      return result;
    }
  }
  return name;
}

// ---- export

BOOL CRegistryManager::Export(const char* machineName, const char* fileName, BOOL append, const char* keyText) {
  return ExportFrom(machineName, fileName, append, keyText ? keyText : "", FALSE);
}

BOOL CRegistryManager::ExportKeyByCode(const char* machineName, const char* fileName, BOOL append,
                                       const char* rootCode, const char* path) {
  const char* rootName = "HKeyUnknown";
  for (const RootName& root : kRoots) {
    if (rootCode && rootCode[0] == root.code && rootCode[1] == '\0') rootName = root.name;
  }
  return ExportFrom(machineName, fileName, append, FormatString("%s\\%s", rootName, path ? path : ""), TRUE);
}

BOOL CRegistryManager::OpenExportFile(CFileText& file, const char* fileName, BOOL append) {
  if (append) {
    if (!file.OpenAppend(fileName, CFile::modeWrite | CFile::modeNoTruncate)) {
      MGR_ERROR("Unable to append file '%s'.", fileName);
      return FALSE;
    }
    // A file that appending has just made still needs its tag, or it could never be imported.
    if (file.GetPosition() == 0) WriteLine(file, m_tag);
    return TRUE;
  }
  if (!file.Open(fileName, CFile::modeWrite | CFile::modeCreate)) {
    MGR_ERROR("Unable to create file '%s'.", fileName);
    return FALSE;
  }
  WriteLine(file, m_tag);
  return TRUE;
}

BOOL CRegistryManager::ExportFrom(const char* machineName, const char* fileName, BOOL append, const CString& keyText,
                                  BOOL byCode) {
  MGR_INFO("Exporting registry '%s' in file '%s' (append:%s)...", keyText.GetString(), fileName ? fileName : "",
           YesNo(append));
  CFileText file;
  BOOL result = FALSE;
  try {
    if (!OpenExportFile(file, fileName, append)) return FALSE;
    WriteLine(file, "");
    int at = keyText.Find('\\');
    if (at < 0) {
      MGR_ERROR("Bad registry key format (%s).", keyText.GetString());
      file.Close();
      return FALSE;
    }
    DWORD keys = 0, values = 0;
    result = ExportKey(machineName, RootFromName(keyText.Left(at)), keyText.Mid(at + 1), "", file, keys, values);
    if (byCode) MGR_INFO("%s", "");
    MGR_INFO(byCode ? "Keys exported  : %u" : " Keys exported  : %u", keys);
    MGR_INFO(byCode ? "Values exported: %u" : " Values exported: %u", values);
    file.Close();
  } catch (const CFileException& e) {
    file.Abort();
    MGR_ERROR("Unable to write file '%s' (%s).", fileName, GetErrorText(static_cast<DWORD>(e.m_lOsError)));
    return FALSE;
  }
  return result;
}

namespace {

CString JoinPath(const CString& a, const CString& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return a + "\\" + b;
}

}  // namespace

BOOL CRegistryManager::ExportKey(const char* machineName, HKEY rootKey, const char* parentPath, const char* subPath,
                                 CFile& file, DWORD& keyCount, DWORD& valueCount) {
  CString parent(parentPath), sub(subPath);
  CString path = JoinPath(parent, sub);
  const char* rootName = NameOfRoot(rootKey);
  MGR_INFO("Exporting reg. key '%s\\%s' (recursive:%s)...", rootName, path.GetString(), YesNo(m_recursive));
  // Read access only: whoever may read a key may export it.
  CRegistry key(rootKey, path, machineName, KEY_READ);
  if (!key.Open(FALSE)) {
    MGR_ERROR("Unable to open registry key '%s\\%s' (%s).", rootName, path.GetString(), key.GetLastErrorText().GetString());
    return FALSE;
  }
  CString fullKey = FormatString("%s\\%s", rootName, path.GetString());
  if (AcceptKey(fullKey)) {
    Progress('*');
    CString mapped = MapKeyForExport(fullKey);
    MGR_DEBUG("  Writting reg. key: '%s' (%s)", mapped.GetString(), fullKey.GetString());
    WriteLine(file, "[" + mapped + "]");
    ++keyCount;
    if (!ExportValues(key, file, valueCount)) return FALSE;
    WriteLine(file, "");
  } else {
    MGR_INFO("Skipping key '%s'...", fullKey.GetString());
  }
  if (!m_recursive) return TRUE;
  char name[1000];
  for (DWORD i = 0; key.EnumKey(i, name, sizeof name); ++i) {
    CString childSub = JoinPath(sub, name);
    CString childFull = FormatString("%s\\%s", rootName, JoinPath(parent, childSub).GetString());
    if (!AcceptKey(childFull)) {
      MGR_INFO("Skipping key '%s'...", childFull.GetString());
      continue;
    }
    if (!ExportKey(machineName, rootKey, parent, childSub, file, keyCount, valueCount)) return FALSE;
  }
  return TRUE;
}

CString CRegistryManager::ValueLine(const char* name, DWORD type, const BYTE* data, DWORD size) const {
  CString head = CString(TypeName(type)) + Separator() + "\"" + Escape(name) + "\"" + Separator();
  if (type == REG_DWORD) {
    DWORD number = 0;
    std::memcpy(&number, data, size < 4 ? size : 4);
    return head + FormatString("%u", number);
  }
  if (type == REG_SZ) {
    CString text(reinterpret_cast<const char*>(data), static_cast<int>(strnlen(reinterpret_cast<const char*>(data), size)));
    if (m_expandEnvVars) text = ExpandTokens(text);
    return head + "\"" + Escape(text) + "\"";
  }
  return head + "\"" + HexBytes(data, size) + "\"";
}

BOOL CRegistryManager::ExportValues(CRegistry& key, CFile& file, DWORD& valueCount) {
  std::vector<char> name(16384);
  std::vector<BYTE> data(0x8000);
  LONG error = ERROR_SUCCESS;
  for (DWORD i = 0;;) {
    DWORD type = REG_NONE, size = static_cast<DWORD>(data.size());
    if (!key.EnumValue(i, name.data(), static_cast<DWORD>(name.size()), &type, data.data(), &size, &error)) {
      // A value larger than the buffer is read again with room for it.
      if (error == ERROR_MORE_DATA && size > data.size()) {
        data.resize(size);
        continue;
      }
      break;
    }
    ++i;
    if (!AcceptValue(name.data())) {
      MGR_DEBUG("Skipping value '%s'...", name.data());
      continue;
    }
    CString line = ValueLine(MapValueName(name.data(), true), type, data.data(), size);
    Progress('.');
    MGR_DEBUG("   Writting reg. value: '%s'", line.GetString());
    WriteLine(file, line);
    ++valueCount;
  }
  if (error != ERROR_NO_MORE_ITEMS) {
    MGR_ERROR("Error: EnumValue returns '%s'", GetErrorText(static_cast<DWORD>(error)));
    return FALSE;
  }
  return TRUE;
}

// ---- import

// One import: the key of the last key line and the count of values written.
class CRegistryManager::CImport {
 public:
  CImport(const CRegistryManager& manager, const char* machineName) : m_manager(manager), m_machine(machineName) {}
  ~CImport() { Close(); }
  CImport(const CImport&) = delete;
  CImport& operator=(const CImport&) = delete;

  BOOL Line(const CString& text, int number);
  DWORD Count() const { return m_count; }

 private:
  void Close() { m_key.reset(); }
  BOOL OpenKey(const CString& rootName, const CString& path);
  BOOL Value(const CString fields[3], int number);
  BOOL Written(BOOL ok, const char* typeName, const char* format, const CString& name);

  const CRegistryManager& m_manager;
  const char* m_machine;
  std::unique_ptr<CRegistry> m_key;
  CString m_keyText;
  DWORD m_count = 0;
};

BOOL CRegistryManager::CImport::Line(const CString& text, int number) {
  CString line = text;
  line.TrimRight();
  CString fields[3];
  int kind = -1;
  if (line.IsEmpty()) {
    kind = 1;
  } else if (line[0] == '[' && line[line.GetLength() - 1] == ']') {
    CString mapped = m_manager.MapKeyForImport(line);
    CString inner = mapped.Mid(1, mapped.GetLength() - 2);
    int at = inner.Find('\\');
    if (at >= 0 && mapped[0] == '[' && mapped[mapped.GetLength() - 1] == ']') {
      kind = 2;
      fields[0] = inner.Left(at);
      fields[1] = inner.Mid(at + 1);
    }
  } else if (SplitFields(line, m_manager.Separator(), fields)) {
    kind = 3;
  } else {
    MGR_ERROR("ExtractFields error on '%s'", line.GetString());
  }
  MGR_TRACE(" Line:%d - FieldType:%d, Field1:'%s', Field2:'%s', Field3:'%s'", number, kind, fields[0].GetString(),
            fields[1].GetString(), fields[2].GetString());
  switch (kind) {
    case 1: return TRUE;
    case 2: return OpenKey(fields[0], fields[1]);
    case 3: return Value(fields, number);
    default: MGR_ERROR("Bad file format (line %d)", number); return FALSE;
  }
}

BOOL CRegistryManager::CImport::OpenKey(const CString& rootName, const CString& path) {
  Close();
  MGR_INFO("Opening registry '%s\\%s'...", rootName.GetString(), path.GetString());
  m_keyText = rootName + "\\" + path;
  m_key = std::make_unique<CRegistry>(RootFromName(rootName), path, m_machine, KEY_ALL_ACCESS);
  m_manager.Progress('*');
  if (!m_key->Open(TRUE)) {
    MGR_ERROR("Error: unable to create registry key '%s' (%s)", m_keyText.GetString(), m_key->GetLastErrorText().GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistryManager::CImport::Written(BOOL ok, const char* typeName, const char* format, const CString& name) {
  if (ok) {
    ++m_count;
    return TRUE;
  }
  MGR_ERROR(format, typeName, name.GetString(), m_keyText.GetString(), m_key->GetLastErrorText().GetString());
  return FALSE;
}

BOOL CRegistryManager::CImport::Value(const CString fields[3], int number) {
  if (!m_key) {
    MGR_ERROR("Error: pRegistry == NULL ????");
    return FALSE;
  }
  CString quotedName, name;
  if (!Unquote(fields[1], quotedName)) {
    MGR_ERROR("Bad file format (line %d)", number);
    return FALSE;
  }
  name = m_manager.MapValueName(quotedName, false);
  if (m_manager.m_keepExistingValues && m_key->ExistValue(name)) {
    m_manager.Progress('.');
    return TRUE;
  }
  const CString& typeName = fields[0];
  std::vector<BYTE> bytes;
  DWORD type = REG_NONE;
  CString text;
  DWORD number32 = 0;
  if (typeName == "REG_SZ") {
    m_manager.Progress('s');
    if (Unquote(fields[2], text)) {
      if (m_manager.m_expandEnvVars) text = ExpandTokens(text);
      return Written(m_key->SetValue(name, text), "REG_SZ", "Unable to create registry value %s '%s' in '%s' (%s).", name);
    }
  } else if (typeName == "REG_DWORD") {
    m_manager.Progress('d');
    if (ParseDword(fields[2], number32)) {
      return Written(m_key->SetValue(name, number32), "REG_DWORD", "Unable to create registry value %s '%s' in '%s' (%s)", name);
    }
  } else if (HexType(typeName, type) && m_manager.RestoresType(type)) {
    m_manager.Progress(ProgressOf(type));
    if (type == REG_BINARY) MGR_DEBUG("+%s Binary fields length:%u", name.GetString(), 0u);
    if (Unquote(fields[2], text) && ParseHex(text, bytes)) {
      DWORD size = static_cast<DWORD>(bytes.size());
      BOOL ok = type == REG_BINARY     ? m_key->SetValue(name, bytes.data(), size)
                : type == REG_MULTI_SZ ? m_key->SetValueMultiSZ(name, bytes.data(), size)
                                       : m_key->SetValue(name, type, bytes.data(), size);
      if (type == REG_BINARY) MGR_DEBUG("-%s Binary fields length:%u", name.GetString(), size);
      return Written(ok, typeName, "Unable to create registry value %s '%s' in '%s' (%s)", name);
    }
  } else {
    m_manager.Progress('_');
    return TRUE;
  }
  MGR_ERROR("Bad file format (line %d)", number);
  return FALSE;
}

BOOL CRegistryManager::Import(const char* machineName, const char* fileName) {
  MGR_INFO("Importing registry from file '%s'...", fileName ? fileName : "");
  std::vector<CString> lines;
  if (!fileName || !ReadLines(fileName, lines)) {
    MGR_ERROR("Unable to open file '%s' (%s)", fileName ? fileName : "", GetLastErrorText());
    return FALSE;
  }
  if (lines.empty()) {
    MGR_ERROR("Bad file format");
    return FALSE;
  }
  if (lines[0] != m_tag) {
    MGR_ERROR("Bad file (line 1)");
    return FALSE;
  }
  CImport import(*this, machineName);
  BOOL result = TRUE;
  for (size_t i = 1; i < lines.size() && result; ++i) result = import.Line(lines[i], static_cast<int>(i + 1));
  MGR_INFO("%u values imported", import.Count());
  return result;
}
