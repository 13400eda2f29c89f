/*
 * Finds the program the desktop would open a MIME type with, and resolves program names against
 * PATH. CLookup first turns the environment into ordered folder lists, then goes through the
 * association files for desktop ids. Each id leads to a .desktop entry, whose Exec line is cut
 * down to its program by ExecProgram and checked by FindProgram. An empty string means "not found"
 * at each stage and sends the search on to the next candidate.
 */
#include "productcommon/settings/ProgramLookup.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "commonlibcpp/base/SystemUtils.h"

namespace {

// Empty pieces are dropped: "a::b:" split at ':' gives "a" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    if (at > start) items.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) items.push_back(text.substr(start));
  return items;
}

// $variable split at ':', or the fallback when it is unset or empty.
std::vector<std::string> Folders(const char* variable, const std::string& fallback) {
  CString value = GetEnvVar(variable);
  return Split(value.IsEmpty() ? fallback : value.str(), ':');
}

std::string Home() { return GetEnvVar("HOME").str(); }

// The value of key in the group of a Desktop Entry or mimeapps file; "" when absent.
std::string GroupValue(const std::string& path, const std::string& group, const std::string& key) {
  // A file that cannot be opened yields no lines and so reads as an absent key; callers need not
  // check that it exists.
  std::ifstream in(path);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // Each header line switches the state, so a key of the same name in a later group, such as
      // another Exec, is not picked up.
      inGroup = line == "[" + group + "]";
      continue;
    }
    size_t equals = line.find('=');
    if (!inGroup || equals == std::string::npos) continue;
    // Spaces around '=' are tolerated: "Exec = viewer" gives the name "Exec" and the value
    // "viewer". The first matching line wins.
    std::string name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    size_t value = line.find_first_not_of(' ', equals + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

// The environment is read once, in the constructor. The order within each list is the precedence,
// with the user's own folder ahead of the system ones.
class CLookup {
 public:
  explicit CLookup(const std::string& mimeType) : m_type(mimeType) {
    std::string home = Home();
    m_config.push_back(Folders("XDG_CONFIG_HOME", home + "/.config")[0]);
    for (const std::string& folder : Folders("XDG_CONFIG_DIRS", "/etc/xdg")) m_config.push_back(folder);
    m_data.push_back(Folders("XDG_DATA_HOME", home + "/.local/share")[0] + "/applications");
    for (const std::string& folder : Folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
      m_data.push_back(folder + "/applications");
    }
    for (std::string desktop : Split(GetEnvVar("XDG_CURRENT_DESKTOP").str(), ':')) {
      // The file names use the desktop name in lower case: "GNOME" leads to "gnome-mimeapps.list".
      for (char& c : desktop) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      m_desktops.push_back(desktop);
    }
  }

  CString Program() const {
    std::vector<std::string> lists = MimeappsFiles();
    // The group is the outer loop, so a default in a system-wide file beats an added association
    // in the user's own file.
    for (const char* group : {"Default Applications", "Added Associations"}) {
      for (const std::string& list : lists) {
        CString program = FirstUsable(GroupValue(list, group, m_type));
        if (!program.IsEmpty()) return program;
      }
    }
    for (const std::string& folder : m_data) {
      CString program = FirstUsable(GroupValue(folder + "/mimeinfo.cache", "MIME Cache", m_type));
      if (!program.IsEmpty()) return program;
    }
    return CString();
  }

 private:
  std::vector<std::string> MimeappsFiles() const {
    std::vector<std::string> files;
    std::vector<std::string> folders = m_config;
    folders.insert(folders.end(), m_data.begin(), m_data.end());
    for (const std::string& folder : folders) {
      for (const std::string& desktop : m_desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
      files.push_back(folder + "/mimeapps.list");
    }
    return files;
  }

  // The program of the first desktop id of the ';' list whose entry is usable.
  CString FirstUsable(const std::string& ids) const {
    for (const std::string& id : Split(ids, ';')) {
      CString program = EntryProgram(id);
      if (!program.IsEmpty()) return program;
    }
    return CString();
  }

  // The first folder with a readable file for the id decides alone. A user's entry thus overrides
  // the system entry of the same name, and a hidden or unusable one ends the search for this id
  // instead of falling through to the next folder.
  CString EntryProgram(const std::string& id) const {
    for (const std::string& folder : m_data) {
      std::string path = folder + "/" + id;
      if (access(path.c_str(), R_OK) != 0) continue;
      if (GroupValue(path, "Desktop Entry", "Hidden") == "true") return CString();
      std::string tryExec = GroupValue(path, "Desktop Entry", "TryExec");
      // TryExec names a program that must be present for the entry to count, even when the Exec
      // program itself could be found.
      if (!tryExec.empty() && CProgramLookup::FindProgram(tryExec.c_str()).IsEmpty()) return CString();
      CString program = CProgramLookup::ExecProgram(GroupValue(path, "Desktop Entry", "Exec").c_str());
      return program.IsEmpty() ? CString() : CProgramLookup::FindProgram(program);
    }
    return CString();
  }

  std::string m_type;
  std::vector<std::string> m_config, m_data, m_desktops;
};

// The general escapes of a Desktop Entry string value.
std::string Unescape(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    char next = value[++i];
    // An unknown escape yields the character after the backslash. Exec values are escaped twice:
    // four backslashes in the file become two here and one when ExecProgram undoes the quoting.
    text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return text;
}

}  // namespace

CString CProgramLookup::FindProgram(LPCTSTR name) {
  std::string program = name ? name : "";
  if (program.empty()) return CString();
  // A name with a '/' is tested as given, without PATH, so a relative one depends on the current
  // folder.
  if (program.find('/') != std::string::npos) return access(name, X_OK) == 0 ? CString(name) : CString();
  for (const std::string& folder : Split(GetEnvVar("PATH").str(), ':')) {
    std::string path = folder + "/" + program;
    if (access(path.c_str(), X_OK) == 0) return CString(path);
  }
  return CString();
}

CString CProgramLookup::DefaultApplicationProgram(LPCTSTR mimeType) { return CLookup(mimeType).Program(); }

CString CProgramLookup::ExecProgram(LPCTSTR exec) {
  std::string text = Unescape(exec ? exec : "");
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return CString();
  // "viewer %U" gives "viewer". With no blank after the word, the oversized length makes substr
  // stop at the end of the text.
  if (text[start] != '"') return CString(text.substr(start, text.find_first_of(" \t", start) - start));
  std::string program;
  // Blanks belong to the program inside quotes: "/opt/My App/run" followed by %f gives /opt/My
  // App/run. Without a closing quote the rest of the text is taken.
  for (size_t i = start + 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;  // \" \` \$ \\ inside quotes
    program += text[i];
  }
  return CString(program);
}
