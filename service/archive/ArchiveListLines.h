// The lines of the archive list from a position to its end (a last line without its end counted too),
// for the pass's log line. The count is kept for the list file it was made on: the next count reads
// only the bytes passed or appended since, so a pass over a backlog does not read the whole rest of
// the list again (that made a backlog of n records cost n² bytes read).
#pragma once

#include <sys/types.h>

class CArchiveListLines {
 public:
  // The lines from offset to the end of the list open as descriptor.
  int After(int descriptor, long offset);
  // The list was replaced: the next count starts afresh.
  void Forget() { m_inode = 0; }

 private:
  // The line ends in [from, to) of the file.
  static int Count(int descriptor, long from, long to);

  ino_t m_inode = 0;
  long m_from = 0;
  long m_to = 0;
  int m_ends = 0;  // the line ends in [m_from, m_to)
};
