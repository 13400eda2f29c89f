/*
 * Copies an embedded resource to disk in two stages: the bytes are viewed in place and written out
 * by a loop, then the file is read back, and only a full match returns TRUE.
 */
#include "client/installers/ExtractResource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/FileReplace.h"
#include "platform/ModuleResource.h"

namespace {

bool WriteNew(const char* path, std::string_view bytes) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked: of 10000 bytes, 4096 taken leaves 5904 for the next
  // turn. An error or a zero return ends the loop short, and the size check below turns that into
  // a failure.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fchmod(fd, 0755) == 0;
  // close comes first in the test so that the descriptor is released even when ok is false.
  return close(fd) == 0 && ok;
}

}  // namespace

BOOL ExtractResourceToFile(int resourceId, const char* path, CInstallerReport& report) {
  LOG_IF_ENABLED(report.Log(), PRIORITY_INFO, "Extracting archive resource to '%s'...", path);
  HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(resourceId), "RES_EXE");
  const void* data = resource ? LockResource(LoadResource(nullptr, resource)) : nullptr;
  if (!data) {
    report.Error("Unable to extract resource '%s'", path);
    return FALSE;
  }
  std::string_view bytes(static_cast<const char*>(data), SizeofResource(nullptr, resource));
  std::string written;
  if (!WriteNew(path, bytes) || !ReadFileBounded(path, bytes.size(), written) || written != bytes) {
    report.Error("Unable to create file '%s'", path);
    return FALSE;
  }
  LOG_IF_ENABLED(report.Log(), PRIORITY_INFO, "'%s' succesfully extracted.", path);
  return TRUE;
}
