#include "commonlibcpp/base/ShellFolders.h"

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Environment.h"
#include "platform/FileReplace.h"
#include "platform/Module.h"

namespace {

const size_t kMaxUserDirsFile = 64 * 1024;

CString Home() { return GetEnvVar("HOME"); }

// An absolute folder of the variable, else the default below $HOME.
CString BaseFolder(const char* variable, const char* homeDefault) {
  CString value = GetEnvVar(variable);
  return value.Left(1) == "/" ? value : CombinePath(Home(), homeDefault);
}

// The first absolute folder of a ':' list variable, else the default; below TROVANEL_ROOT, as these
// folders are the machine's, whose state lives under that root.
CString FirstOfList(const char* variable, const char* fallback) {
  CString list = GetEnvVar(variable);
  int position = 0;
  for (CString item = list.Tokenize(":", position); position >= 0; item = list.Tokenize(":", position)) {
    if (item.Left(1) == "/") return TrovanelRootPath(item);
  }
  return TrovanelRootPath(fallback);
}

// The user folder of user-dirs.dirs (XDG_<NAME>_DIR="$HOME/..." or an absolute path), else the
// default of xdg-user-dir: $HOME/Desktop for the desktop, $HOME for the others.
CString UserFolder(const char* name) {
  CString fallback = CString(name) == "DESKTOP" ? CombinePath(Home(), "Desktop") : Home();
  std::string bytes;
  CString file = CombinePath(BaseFolder("XDG_CONFIG_HOME", ".config"), "user-dirs.dirs");
  if (!ReadFileBounded(file, kMaxUserDirsFile, bytes)) return fallback;
  CString text(bytes.c_str()), key = FormatString("XDG_%s_DIR=", name);
  int position = 0;
  for (CString line = text.Tokenize("\n", position); position >= 0; line = text.Tokenize("\n", position)) {
    line.Trim();
    if (line.Left(key.GetLength()) != key) continue;
    CString value = line.Mid(key.GetLength());
    if (value.GetLength() < 2 || value.Left(1) != "\"" || value.Right(1) != "\"") continue;
    value = value.Mid(1, value.GetLength() - 2);
    if (value.Left(5) == "$HOME") return Home() + value.Mid(5);
    if (value.Left(1) == "/") return value;
  }
  return fallback;
}

}  // namespace

CString GetSpecialFolderPath(int csidl) {
  switch (csidl) {
    case CSIDL_PROGRAMS: return CombinePath(BaseFolder("XDG_DATA_HOME", ".local/share"), "applications");
    // The programs' own data folder: the entries go and come with the programs, and a package's with it.
    case CSIDL_COMMON_PROGRAMS: return CombinePath(GetInstallPrefix(), "share/applications");
    case CSIDL_STARTUP: return CombinePath(BaseFolder("XDG_CONFIG_HOME", ".config"), "autostart");
    case CSIDL_COMMON_STARTUP: return CombinePath(FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg"), "autostart");
    case CSIDL_APPDATA: return BaseFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA: return BaseFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_COMMON_APPDATA: return FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg");
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserFolder("DESKTOP");
    case CSIDL_PERSONAL: return UserFolder("DOCUMENTS");
    case CSIDL_MYMUSIC: return UserFolder("MUSIC");
    case CSIDL_MYVIDEO: return UserFolder("VIDEOS");
    case CSIDL_MYPICTURES: return UserFolder("PICTURES");
    case CSIDL_TEMPLATES: return UserFolder("TEMPLATES");
    case CSIDL_PROFILE: return Home();
    default: return "";
  }
}
