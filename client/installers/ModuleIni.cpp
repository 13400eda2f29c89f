/*
 * Edits the client's Module.ini so that it names a module, or no longer does, and then copies or
 * deletes the module's files. The text is split into lines, passed once through CModuleIniEdit and
 * written to a second file. SwapModuleIni then renames the old file to a backup and the new one
 * into its place, so the client's file is left alone until the new one is written. Three spots are
 * edited: the driver list in [ICA 3.0], the key in [VirtualDriver] and the module's own section.
 */
#include "client/installers/ModuleIni.h"

#include <cstring>

#include "client/installers/ModuleFiles.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

namespace {

// 16 shifted left by 20 is 16777216 bytes, the bound given to the read of Module.ini.
const size_t kMaxModuleIniBytes = 16u << 20;
const char kModuleIni[] = "Module.ini";
const char kNewModuleIni[] = "Module.trovanel.ini";
const char kBackupModuleIni[] = "Module.trovanel.bak.ini";

std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// A view need not end in a null character, so it is copied into a string before the comparison.
bool SameNoCase(std::string_view a, const char* b) { return CString(std::string(a)).CompareNoCase(b) == 0; }

// The span [begin, end) of the list item equal to the name (blanks excluded), or npos.
struct ItemSpan {
  size_t begin = std::string::npos;
  size_t end = std::string::npos;
};

// Compares whole items between commas, so a longer name that contains the module's is no match. In
// "VirtualDriver = A, Trovanel" the comma is at 17 and the result for Trovanel is {19, 27},
// without the blank before it.
ItemSpan FindListItem(const std::string& line, const char* name) {
  size_t equals = line.find('=');
  // Without an equals sign the search starts at the line's end, sees one empty item and finds
  // nothing.
  size_t start = equals == std::string::npos ? line.size() : equals + 1;
  while (start <= line.size()) {
    size_t comma = line.find(',', start);
    size_t stop = comma == std::string::npos ? line.size() : comma;
    std::string_view item(line.data() + start, stop - start);
    size_t lead = item.find_first_not_of(" \t");
    if (lead != std::string_view::npos && SameNoCase(Trimmed(item), name)) {
      size_t trail = item.find_last_not_of(" \t\r");
      return {start + lead, start + trail + 1};
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {};
}

// Cuts the item out with one of its commas: the one before it, or for the first item the one after
// it (and the blanks that follow that comma).
std::string WithoutItem(const std::string& line, ItemSpan span) {
  size_t equals = line.find('=');
  size_t valueStart = equals == std::string::npos ? 0 : equals + 1;
  size_t before = line.rfind(',', span.begin);
  // A comma left of the equals sign is no list separator, hence the test against valueStart.
  // Cutting {19, 27} out of "VirtualDriver = A, Trovanel" starts at the comma at 17 and leaves
  // "VirtualDriver = A".
  if (before != std::string::npos && before >= valueStart) return line.substr(0, before) + line.substr(span.end);
  size_t after = line.find(',', span.end);
  if (after == std::string::npos) return line.substr(0, span.begin) + line.substr(span.end);
  // For the first item, the span {16, 24} of "VirtualDriver = Trovanel, B" goes together with the
  // comma and the blank after it, which leaves "VirtualDriver = B".
  size_t next = line.find_first_not_of(" \t", after + 1);
  if (next == std::string::npos) next = line.size();
  return line.substr(0, span.begin) + line.substr(next);
}

// The section that the current line belongs to; a section other than the three edited ones counts
// as Outside and is copied unchanged.
enum class Section { Outside, Ica, VirtualDriver, Module };

// A single pass over the lines that builds the edited copy in m_out, with m_section telling how
// the next line is treated. An object serves for one Run: the flags are not reset and m_out is
// moved away at the end.
class CModuleIniEdit {
 public:
  CModuleIniEdit(const char* moduleName, const char* driverFileName, BOOL remove, CLogger* log)
      : m_module(moduleName), m_driver(driverFileName), m_remove(remove), m_log(log) {
    m_header.Format("[%s]", moduleName);
  }

  std::vector<std::string> Run(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      // Only a bracket in the first column opens a section; an indented one is taken as an
      // ordinary line.
      if (!line.empty() && line[0] == '[') {
        Header(line);
      } else {
        Line(line);
      }
    }
    // The next header normally closes a section. When [VirtualDriver] is the last one, the end of
    // the file has to do it, or a missing key would not be added.
    if (m_section == Section::VirtualDriver) KeyMissingBefore();
    if (m_section == Section::Module) {
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Sortie section %s", m_header.GetString());
      // A removed last section takes the empty line that an installation writes before it.
      if (m_remove && !m_out.empty() && m_out.back().empty()) m_out.pop_back();
    }
    if (!m_sectionMet) AppendSection();
    return std::move(m_out);
  }

 private:
  void Header(const std::string& line) {
    // This must come before the new header is stored, or the key line would land in the next
    // section.
    if (m_section == Section::VirtualDriver) KeyMissingBefore();
    LeaveSection();
    std::string header = Trimmed(line);
    if (SameNoCase(header, "[ICA 3.0]")) {
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Entrée section [ICA 3.0]");
      m_section = Section::Ica;
    } else if (SameNoCase(header, "[VirtualDriver]")) {
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Entrée section [VirtualDriver]");
      m_section = Section::VirtualDriver;
    } else if (SameNoCase(header, m_header)) {
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Entrée section %s", m_header.GetString());
      m_section = Section::Module;
      m_sectionMet = true;
      // The header is left out of the output here, and Line drops the lines that follow it until
      // the next header.
      if (m_remove) {
        LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "/ Suppression section %s", m_header.GetString());
        return;
      }
    }
    m_out.push_back(line);
  }

  void LeaveSection() {
    if (m_section == Section::Ica) LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Sortie section [ICA 3.0]");
    if (m_section == Section::VirtualDriver) LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Sortie section [VirtualDriver]");
    if (m_section == Section::Module) LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "* Sortie section %s", m_header.GetString());
    m_section = Section::Outside;
  }

  void Line(const std::string& line) {
    switch (m_section) {
      case Section::Ica:
        m_out.push_back(IniLineHasKey(line.c_str(), "VirtualDriver") ? DriverList(line) : line);
        return;
      case Section::VirtualDriver:
        VirtualDriverLine(line);
        return;
      case Section::Module:
        // At installation a section that is already there is kept line for line.
        if (!m_remove) m_out.push_back(line);
        return;
      case Section::Outside:
        m_out.push_back(line);
        return;
    }
  }

  // Returns the line to store in place of the given one, unchanged when the list is already as
  // wanted. Installing Trovanel turns "VirtualDriver = A" into "VirtualDriver = A,Trovanel".
  std::string DriverList(const std::string& line) {
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "+ Clé 'VirtualDriver' trouvée dans le section [ICA 3.0]");
    ItemSpan span = FindListItem(line, m_module);
    if (span.begin != std::string::npos) {
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "+ Valeur '%s' existante dans la clé 'VirtualDriver'", m_module.GetString());
      if (!m_remove) return line;
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "/ Suppression valeur '%s' dans la clé 'VirtualDriver'", m_module.GetString());
      return WithoutItem(line, span);
    }
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "Valeur '%s' non présente dans la clé 'VirtualDriver'.", m_module.GetString());
    if (m_remove) return line;
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, " Insertion valeur '%s' dans la clé 'VirtualDriver'.", m_module.GetString());
    return line + "," + m_module.str();
  }

  // A line without an equals sign, such as the blank line before the next header, ends the search
  // for the key: a new key line goes above it and so stays with the section's other keys. Once
  // m_keyDone is set, later lines are copied as they are.
  void VirtualDriverLine(const std::string& line) {
    if (!m_keyDone && IniLineHasKey(line.c_str(), m_module)) {
      LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "+ Clé '%s' existante dans la section [VirtualDriver]", m_module.GetString());
      m_keyDone = true;
      if (m_remove) {
        LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "/ Suppression Clé '%s' dans la section [VirtualDriver]", m_module.GetString());
        return;
      }
    } else if (!m_keyDone && line.find('=') == std::string::npos) {
      KeyMissingBefore();
    }
    m_out.push_back(line);
  }

  // The section goes on no further: the key line, when still missing, goes here.
  void KeyMissingBefore() {
    if (m_keyDone) return;
    // Set at removal as well, where nothing is inserted, so that the absence is logged only once.
    m_keyDone = true;
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "- Clé '%s' non présente dans la section [VirtualDriver].", m_module.GetString());
    if (m_remove) return;
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "/ Insertion Clé '%s' dans la section [VirtualDriver].", m_module.GetString());
    CString key;
    key.Format("  %s             =", m_module.GetString());
    m_out.push_back(key.str());
  }

  // A new section goes to the end of the file. The driver's bare file name, without a folder,
  // becomes the Win32 entry.
  void AppendSection() {
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "- Section %s non presente dans le fichier Module.ini.", m_header.GetString());
    if (m_remove) return;
    LOG_IF_ENABLED(m_log, PRIORITY_DEBUG, "/ Ajout section %s dans le fichier Module.ini.", m_header.GetString());
    CString driver;
    driver.Format("  DriverNameWin32  = %s", m_driver.GetString());
    m_out.insert(m_out.end(), {"", m_header.str(), "  DriverName       = Unsupported",
                               "  DriverNameWin16  = Unsupported", driver.str()});
  }

  CString m_module;
  CString m_driver;
  CString m_header;
  BOOL m_remove;
  CLogger* m_log;
  Section m_section = Section::Outside;
  // True once the key has been found or its absence dealt with; it keeps the pass from adding the
  // key twice.
  bool m_keyDone = false;
  // Tells Run at the end whether the module's section still has to be appended.
  bool m_sectionMet = false;
  std::vector<std::string> m_out;
};

// Lines come back without their endings. One CRLF anywhere sets crlf, and the caller then writes
// the whole file with CRLF: "a\r\nb\n" gives a and b with crlf true. A final newline adds no empty
// line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text, bool& crlf) {
  std::vector<std::string> lines;
  crlf = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      crlf = true;
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

BOOL SwapModuleIni(const CString& current, const CString& fresh, const CString& backup, CInstallerReport& report) {
  CLogger* log = report.Log();
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Suppression du fichier '%s'...", backup.GetString());
  // Frees the backup name for the move below. The result is ignored because on a first run there
  // is no backup to delete.
  DeleteFile(backup);
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Déplacement fichier '%s' vers '%s'...", current.GetString(), backup.GetString());
  if (!MoveFile(current, backup)) {
    report.Error("Deplacement du fichier '%s' vers '%s' impossible (%s).", current.GetString(), backup.GetString(),
                 GetLastErrorText());
    return FALSE;
  }
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Déplacement fichier '%s' vers '%s'...", fresh.GetString(), current.GetString());
  if (!MoveFile(fresh, current)) {
    // The reason is read before the backup is moved back, since that move could change the last
    // error.
    report.Error("Deplacement du fichier '%s' vers '%s' impossible (%s)", fresh.GetString(), current.GetString(),
                 GetLastErrorText());
    MoveFile(backup, current);  // the client keeps a configuration
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Only a semicolon in the first column marks a comment. Without an equals sign the whole line is
// taken as the name, and an empty line matches no key. Blanks and case do not count: "  Trovanel
// =" has the key "trovanel".
BOOL IniLineHasKey(const char* line, const char* key) {
  if (line[0] == ';') return FALSE;
  const char* equals = std::strchr(line, '=');
  std::string name = Trimmed(equals ? std::string_view(line, equals - line) : std::string_view(line));
  return !name.empty() && SameNoCase(name, key) ? TRUE : FALSE;
}

// Works on lines in memory alone; reading and writing the file are left to UpdateModuleIni.
std::vector<std::string> UpdateModuleIniLines(const std::vector<std::string>& lines, const char* moduleName,
                                              const char* driverFileName, BOOL remove, CLogger* log) {
  return CModuleIniEdit(moduleName, driverFileName, remove, log).Run(lines);
}

BOOL UpdateModuleIni(const char* moduleIniPath, const char* newPath, const char* moduleName,
                     const char* driverFileName, BOOL remove, CInstallerReport& report) {
  CLogger* log = report.Log();
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Ouverture du fichier '%s'...", moduleIniPath);
  std::string text;
  if (!ReadFileBounded(moduleIniPath, kMaxModuleIniBytes, text)) {
    report.Error("Ouverture du fichier '%s' impossible (%s)", moduleIniPath, GetLastErrorText());
    return FALSE;
  }
  bool crlf = false;
  std::vector<std::string> lines = UpdateModuleIniLines(SplitLines(text, crlf), moduleName, driverFileName, remove, log);
  std::string written;
  // Each line gets an ending, even a last one that had none in the file read.
  for (const std::string& line : lines) written += line + (crlf ? "\r\n" : "\n");
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Creation du fichier '%s'...", newPath);
  if (!WriteFileReplacing(newPath, written, FILE_REPLACE_KEEP_MODE)) {
    report.Error("Creation du fichier '%s' impossible (%s)", newPath, GetLastErrorText());
    return FALSE;
  }
  return TRUE;
}

BOOL InstallClientModuleIni(const CModuleStep& step, CInstallerReport& report, const char* channelName) {
  CLogger* log = report.Log();
  const char* module = step.moduleName;
  LOG_IF_ENABLED(log, PRIORITY_INFO, step.remove ? "Désinstallation du module '%s' client en cours..."
                                                 : "Installation du module '%s' client en cours...", module);
  // All three names lie in the client folder, so the swap only renames within one folder.
  CString current = CombinePath(step.clientFolder, kModuleIni);
  CString fresh = CombinePath(step.clientFolder, kNewModuleIni);
  CString backup = CombinePath(step.clientFolder, kBackupModuleIni);
  // A failed edit returns before the swap, with the client's Module.ini as it was.
  if (!UpdateModuleIni(current, fresh, module, step.driverFileName, step.remove, report)) return FALSE;
  if (!SwapModuleIni(current, fresh, backup, report)) return FALSE;
  if (step.remove) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "Removing client files...");
    // The swap has already taken the module out of the configuration, so the files go only after
    // the client has stopped being told to load them.
    if (!RemoveModuleFiles(step, report)) return FALSE;
  } else {
    if (!CopyModuleFiles(step, report, "Updating file '%s'...", "MAJ du fichier '%s' vers '%s' impossible (%s).",
                         "MAJ du fichier '%s' vers '%s' impossible (%s)")) {
      return FALSE;
    }
    // A null channelName leaves the gateway's channel names as they are, and a removal does not
    // write them either.
    if (channelName) WriteGatewayChannelNames(channelName);
  }
  LOG_IF_ENABLED(log, PRIORITY_INFO, "All operations for '%s' have been succesfully executed.", module);
  return TRUE;
}
