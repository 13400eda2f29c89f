/*
 * Finds the file of the program or of a loaded library, and builds paths and folders below the
 * root named by TROVANEL_ROOT. GetModuleFileName wraps GetModuleFileNameString with the Win32
 * buffer contract, and TrovanelRootPath builds on TrovanelRoot. The root is read from the
 * environment at each call.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/WinError.h"

CString GetModuleFileNameString(HMODULE module) {
  if (module) {
    Dl_info info{};
    if (dladdr(module, &info) && info.dli_fname) {
      char resolved[PATH_MAX];
      // When the path cannot be resolved, the name the loader recorded is returned instead.
      return CString(realpath(info.dli_fname, resolved) ? resolved : info.dli_fname);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return CString();
  }
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) {
    SetLastErrorFromErrno();
    return CString();
  }
  // readlink writes no NUL, so the length has to be passed along.
  return CString(path, static_cast<int>(n));
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  CString path = GetModuleFileNameString(module);
  if (path.IsEmpty() || size == 0) return 0;
  DWORD length = static_cast<DWORD>(path.GetLength());
  // length leaves out the NUL, so a path of 10 characters needs a size of 11; with 10 it is cut to
  // 9.
  if (length >= size) {
    std::memcpy(buffer, path.GetString(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.GetString(), length + 1);
  SetLastError(ERROR_SUCCESS);
  return length;
}

CString TrovanelRoot() {
  const char* root = std::getenv("TROVANEL_ROOT");
  CString value(root && *root ? root : "/");
  while (value.GetLength() > 1 && value.Right(1) == "/") value.Truncate(value.GetLength() - 1);
  return value;
}

CString TrovanelRootPath(const char* relative) {
  CString root = TrovanelRoot();
  CString rest(relative ? relative : "");
  // Leading slashes go, so "/var/log" and "var/log" give the same path under the root.
  rest.TrimLeft('/');
  if (root == "/") return "/" + rest;
  return rest.IsEmpty() ? root : root + "/" + rest;
}

BOOL CreateFolderTree(const char* path, unsigned mode) {
  std::string p = path ? path : "";
  if (p.empty()) return FALSE;
  // Starting at 1 keeps the leading '/' from yielding an empty part: "/a/b" makes "/a", then
  // "/a/b".
  for (size_t at = 1; at <= p.size(); ++at) {
    if (at != p.size() && p[at] != '/') continue;
    std::string part = p.substr(0, at);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno();
      return FALSE;
    }
  }
  // mkdir also reports EEXIST for a plain file, so the final path is checked to be a folder.
  struct stat st{};
  if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
