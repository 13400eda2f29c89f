/*
 * Opens the log and owns its stream until destruction; Write needs IsOpen to be true.
 */
#include "console/ui/ConsoleLogFile.h"

#include <fcntl.h>
#include <unistd.h>

CConsoleLogFile::CConsoleLogFile(const CString& path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) m_file = fdopen(fd, "w");
  // Without a stream nothing else would close the descriptor.
  if (fd >= 0 && !m_file) close(fd);
}

CConsoleLogFile::~CConsoleLogFile() {
  if (m_file) fclose(m_file);
}
