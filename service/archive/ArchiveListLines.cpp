/*
 * Counts the line ends from a position to the end of an open file, adjusting a remembered range
 * where it can; pread leaves the caller's file position alone.
 */
#include "service/archive/ArchiveListLines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

int CArchiveListLines::Count(int descriptor, long from, long to) {
  int ends = 0;
  char block[8192];
  while (from < to) {
    ssize_t count = pread(descriptor, block, static_cast<size_t>(std::min<long>(to - from, sizeof block)), from);
    if (count <= 0) break;
    ends += static_cast<int>(std::count(block, block + count, '\n'));
    from += count;
  }
  return ends;
}

int CArchiveListLines::After(int descriptor, long offset) {
  struct stat info{};
  if (fstat(descriptor, &info) != 0) return 0;
  long size = static_cast<long>(info.st_size);
  if (info.st_ino != m_inode || offset < m_from || offset > m_to || size < m_to) {
    m_inode = info.st_ino;
    m_from = m_to = offset;
    m_ends = 0;
  }
  // With 5 ends in [0, 100), moving to 40 past 2 of them and growing to 130 with 1 more gives 5 -
  // 2 + 1 = 4.
  m_ends -= Count(descriptor, m_from, offset);
  m_from = offset;
  m_ends += Count(descriptor, m_to, size);
  m_to = size;
  char last = '\n';
  if (size > offset && pread(descriptor, &last, 1, size - 1) != 1) last = '\n';
  return m_ends + (last != '\n' ? 1 : 0);
}
