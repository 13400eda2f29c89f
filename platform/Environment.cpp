/*
 * Answers Windows-style environment lookups from the process environment. A lookup tries the exact
 * name, then the name without regard to case, and only then a Linux equivalent for a few Windows
 * names, so a variable that is really set wins over the mapping. The code also works out where the
 * program is installed and which private folder takes temporary files; PublishPrivateTemp puts
 * that folder in TEMP and TMP, where later lookups find it before the mapping is reached.
 */
#include "platform/Environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/Module.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"

extern char** environ;

namespace {

// Returns a pointer into the environment block, so the value must be copied before the environment
// changes. Among names that differ only in case, the first in the block wins.
const char* FindWithoutCase(const CString& name) {
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals && CString(*entry, static_cast<int>(equals - *entry)).CompareNoCase(name) == 0) return equals + 1;
  }
  return nullptr;
}

// An empty variable counts as unset here, unlike in GetEnvironmentValue, where a variable that is
// set but empty is found.
CString SetOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? CString(value) : CString(fallback);
}

CString ComputerName() {
  char name[256] = {};
  DWORD size = sizeof name;
  return GetComputerName(name, &size) ? CString(name) : CString();
}

// The Linux value of a variable Windows always sets; FALSE for other names.
BOOL MapWindowsVariable(const CString& name, CString& value) {
  if (name.CompareNoCase("TEMP") == 0 || name.CompareNoCase("TMP") == 0) {
    value = SetOr("TMPDIR", "/tmp");
  } else if (name.CompareNoCase("USERPROFILE") == 0) {
    value = SetOr("HOME", "/");
  } else if (name.CompareNoCase("APPDATA") == 0) {
    value = SetOr("XDG_CONFIG_HOME", SetOr("HOME", "") + "/.config");
  } else if (name.CompareNoCase("ProgramFiles") == 0) {
    value = GetInstallPrefix();
  } else if (name.CompareNoCase("COMPUTERNAME") == 0) {
    value = ComputerName();
    return !value.IsEmpty();
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL GetEnvironmentValue(const char* name, CString& value) {
  CString key(name);
  value.Empty();
  if (key.IsEmpty() || key.Find('=') >= 0) return FALSE;
  const char* found = std::getenv(key);
  if (!found) found = FindWithoutCase(key);
  if (found) {
    value = found;
    return TRUE;
  }
  return MapWindowsVariable(key, value);
}

DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size) {
  CString value;
  if (!GetEnvironmentValue(name, value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  DWORD length = static_cast<DWORD>(value.GetLength());
  // Success returns the length without the NUL, a buffer too small the size with it: for "abc",
  // size 4 gives 3 and size 3 gives 4.
  if (!buffer || length >= size) return length + 1;
  std::memcpy(buffer, value.GetString(), length + 1);
  return length;
}

BOOL SetEnvironmentVariable(const char* name, const char* value) {
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((value ? setenv(name, value, 1) : unsetenv(name)) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

namespace {

// <p> of a program installed as <p>/bin/<program> or <p>/lib/trovanel/<program>; "" for any other place
// (a build tree).
CString InstalledPrefix(const CString& program) {
  CString folder = program.Left(program.ReverseFind('/'));
  for (const char* layout : {"/bin", "/lib/trovanel"}) {
    int length = static_cast<int>(std::strlen(layout));
    // "/opt/x/bin" gives "/opt/x". The strict comparison turns away a folder that is just "/bin",
    // whose prefix would be empty.
    if (folder.GetLength() > length && folder.Right(length) == layout) return folder.Left(folder.GetLength() - length);
  }
  return "";
}

}  // namespace

CString GetInstallPrefix() {
  CString prefix = InstalledPrefix(GetModuleFileNameString()), root = TrovanelRoot();
  if (prefix.IsEmpty()) prefix = TROVANEL_INSTALL_PREFIX;
  // The slash is part of the comparison so that root "/opt/a" does not claim "/opt/ab".
  bool inRoot = root == "/" || prefix == root || prefix.Left(root.GetLength() + 1) == root + "/";
  return inRoot ? prefix : TrovanelRootPath(prefix);
}

CString GetPrivateTempFolder() {
  CString runtime = SetOr("XDG_RUNTIME_DIR", "");
  struct stat st{};
  // Only a runtime folder as the session makes it: the user's own, 0700 (a name in the environment may
  // point anywhere, at another account's folder or a shared one).
  if (runtime.Left(1) == "/" && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 077) == 0) {
    return runtime;
  }
  CString folder = SetOr("XDG_CACHE_HOME", SetOr("HOME", "") + "/.cache") + "/trovanel/temp";
  return CreateFolderTree(folder, 0700) ? folder : CString();
}

void PublishPrivateTemp() {
  CString temp = GetPrivateTempFolder();
  if (temp.IsEmpty()) return;
  setenv("TEMP", temp, 1);
  setenv("TMP", temp, 1);
}
