/*
 * Unpacks a ZIP archive in two passes over its entries, the first checking names and declared
 * sizes, the second writing. Open must succeed before ExtractAll, which runs both passes through
 * ForEachEntry. That loop leaves the current entry's name in item, so the caller learns where a
 * pass stopped. minizip keeps the current entry inside the handle, which is why ExtractCurrent and
 * WriteCurrent take no entry argument. The destructor closes the handle, also after a failed Open.
 */
#include "service/mobile/ZipUnpacker.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/WinError.h"
#include "service/mobile/MobileLog.h"

namespace {

const size_t kNameLimit = 4096;

CString ErrnoText(int code) { return ::GetErrorText(Win32ErrorFromErrno(code)); }

unzFile Zip(void* handle) { return static_cast<unzFile>(handle); }

BOOL ReadCurrentName(unzFile zip, CString& name, unz_file_info64& info) {
  char buffer[kNameLimit + 1] = {};
  if (unzGetCurrentFileInfo64(zip, &info, buffer, sizeof(buffer) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) return FALSE;
  // minizip cuts a name that does not fit the buffer but still reports its full length, so a
  // longer name is refused here instead of being used truncated.
  if (info.size_filename > kNameLimit) return FALSE;
  name = CString(buffer, static_cast<int>(info.size_filename));
  return TRUE;
}

// Makes each folder of the relative path below base (never following a link).
BOOL MakeFolders(const CString& base, const CString& relative, CString& error) {
  CString path = base;
  int start = 0;
  // Only segments followed by a '/' are made: "a/b/c.txt" makes "a" and "a/b" and leaves the file
  // to the caller, while "a/b/" makes both.
  for (int slash = relative.Find('/'); slash >= 0; slash = relative.Find('/', slash + 1)) {
    path += "/" + relative.Mid(start, slash - start);
    start = slash + 1;
    struct stat status {};
    if (mkdir(path, 0700) == 0) continue;
    // An earlier entry may have made the folder already. lstat does not follow a link, so a link
    // in its place counts as no directory and fails with EEXIST.
    if (errno == EEXIST && lstat(path, &status) == 0 && S_ISDIR(status.st_mode)) continue;
    error = ErrnoText(errno);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CZipUnpacker::~CZipUnpacker() {
  if (m_zip) unzClose(Zip(m_zip));
}

CString CZipUnpacker::GetErrorText(int code) {
  switch (code) {
    case UNZ_OK: return "no error";
    case UNZ_END_OF_LIST_OF_FILE: return "end of the list of files";
    case UNZ_PARAMERROR: return "invalid parameter";
    case UNZ_BADZIPFILE: return "not a valid ZIP archive";
    case UNZ_INTERNALERROR: return "internal error";
    case UNZ_CRCERROR: return "CRC error";
    default: return FormatString("error %d", code);
  }
}

BOOL CZipUnpacker::IsSafeEntryName(const CString& name) {
  if (name.IsEmpty() || name[0] == '/') return FALSE;
  // Just one trailing '/' is dropped: "a/b/" is checked as "a/b", but "a//" leaves "a/", whose
  // empty last segment is refused.
  CString path = name.Right(1) == "/" ? name.Left(name.GetLength() - 1) : name;
  if (path.IsEmpty()) return FALSE;
  int start = 0;
  // The loop runs one step past the end so that the last segment is checked as well. In "a/../b"
  // the slash at 4 closes the segment from 2, "..", and the name is refused.
  for (int i = 0; i <= path.GetLength(); ++i) {
    if (i < path.GetLength()) {
      unsigned char c = static_cast<unsigned char>(path[i]);
      if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return FALSE;
      if (c != '/') continue;
    }
    CString segment = path.Mid(start, i - start);
    if (segment.IsEmpty() || segment == "." || segment == "..") return FALSE;
    start = i + 1;
  }
  return TRUE;
}

BOOL CZipUnpacker::IsEmptyArchive(const CString& path) {
  // The end record alone (and its comment): no entry, no central directory. minizip refuses to open it.
  unsigned char end[22] = {};
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return FALSE;
  struct stat status {};
  bool read = fstat(descriptor, &status) == 0 && ::read(descriptor, end, sizeof end) == sizeof end;
  close(descriptor);
  auto u16 = [&](int at) { return static_cast<unsigned>(end[at] | (end[at + 1] << 8)); };
  // The fields are little-endian: two disk numbers, two entry counts and, at 20, the comment's
  // length. The file must end with the comment, so a 5-byte comment needs a size of exactly 27.
  return read && std::memcmp(end, "PK\x05\x06", 4) == 0 && u16(4) == 0 && u16(6) == 0 && u16(8) == 0 &&
         u16(10) == 0 &&
         status.st_size == static_cast<off_t>(sizeof end + u16(20));
}

BOOL CZipUnpacker::Open(const CString& path, CString& error) {
  // Cleared so that a value left by an earlier call is not reported as the reason when the archive
  // is merely malformed.
  errno = 0;
  m_zip = unzOpen64(path);
  if (!m_zip && IsEmptyArchive(path)) {
    m_empty = true;
    return TRUE;
  }
  if (!m_zip) {
    error = FormatString("%s", errno ? ErrnoText(errno).GetString() : "not a valid ZIP archive");
    return FALSE;
  }
  unz_global_info64 info{};
  int result = unzGetGlobalInfo64(Zip(m_zip), &info);
  if (result != UNZ_OK) {
    error = GetErrorText(result);
    return FALSE;
  }
  m_count = static_cast<unsigned>(info.number_entry);
  return TRUE;
}

template <typename Step>
BOOL CZipUnpacker::ForEachEntry(CString& item, CString& error, Step step) {
  // Reaching the end of the list is the one successful way out; another result code, an unreadable
  // name or a refusing step ends the pass with FALSE.
  for (int result = unzGoToFirstFile(Zip(m_zip)); result != UNZ_END_OF_LIST_OF_FILE;
       result = unzGoToNextFile(Zip(m_zip))) {
    unz_file_info64 info{};
    if (result != UNZ_OK || !ReadCurrentName(Zip(m_zip), item, info)) {
      error = GetErrorText(result != UNZ_OK ? result : UNZ_BADZIPFILE);
      return FALSE;
    }
    if (!step(info.uncompressed_size)) return FALSE;
  }
  return TRUE;
}

BOOL CZipUnpacker::CheckEntries(CString& item, CString& error) {
  unsigned long long declared = 0;
  return ForEachEntry(item, error, [&](unsigned long long size) {
    if (!IsSafeEntryName(item)) {
      error = "the entry's name leads outside the extraction folder";
      return FALSE;
    }
    // The sum runs over the whole archive, and reaching the limit exactly is allowed: with a limit
    // of 100, entries of 60 and 40 pass, 60 and 41 do not.
    declared += size;
    if (declared <= m_sizeLimit) return TRUE;
    error = FormatString("the unpacked size passes the upload limit (%llu bytes)", m_sizeLimit);
    return FALSE;
  });
}

BOOL CZipUnpacker::ExtractAll(const CString& folder, CListFiles& files, CString& item, CString& error) {
  // Without a handle there is nothing to walk: an empty archive succeeds with no files, and an
  // archive that was not opened fails with error left as it was.
  if (!m_zip) return m_empty;
  if (!CheckEntries(item, error)) return FALSE;
  return ForEachEntry(item, error, [&](unsigned long long) {
    MOBILE_LOG(PRIORITY_DEBUG, "  Unzipping '%s'...", item.GetString());
    if (item.Right(1) == "/") return MakeFolders(folder, item, error);
    if (!ExtractCurrent(folder, item, error)) return FALSE;
    // Listed once completely written; if a later entry fails, the earlier ones stay in files and
    // on disk.
    files.Add(folder + "/" + item);
    return TRUE;
  });
}

BOOL CZipUnpacker::ExtractCurrent(const CString& folder, const CString& name, CString& error) {
  if (!MakeFolders(folder, name, error)) return FALSE;
  int result = unzOpenCurrentFile(Zip(m_zip));
  if (result != UNZ_OK) {
    error = GetErrorText(result);
    return FALSE;
  }
  CString path = folder + "/" + name;
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
  int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  BOOL written = descriptor >= 0 && WriteCurrent(descriptor, error);
  if (descriptor < 0) error = ErrnoText(errno);
  if (descriptor >= 0) close(descriptor);
  // minizip reports a CRC mismatch at this close, after the data has been read, so a fully written
  // file can still fail. An error from the writing itself is kept.
  result = unzCloseCurrentFile(Zip(m_zip));
  if (written && result != UNZ_OK) {
    error = GetErrorText(result);
    written = FALSE;
  }
  // If open failed, the path may belong to an earlier entry's file, so it is removed only when
  // this call created it.
  if (!written && descriptor >= 0) unlink(path);
  return written;
}

BOOL CZipUnpacker::WriteCurrent(int descriptor, CString& error) {
  char buffer[65536];
  for (;;) {
    int count = unzReadCurrentFile(Zip(m_zip), buffer, sizeof(buffer));
    if (count == 0) return TRUE;
    if (count < 0) {
      error = GetErrorText(count);
      return FALSE;
    }
    // m_written is not reset between entries, so the limit holds for the archive as a whole. It is
    // tested before the write, so the block that passes the limit never reaches the disk.
    m_written += static_cast<unsigned>(count);
    if (m_written > m_sizeLimit) {
      error = FormatString("the unpacked size passes the upload limit (%llu bytes)", m_sizeLimit);
      return FALSE;
    }
    // write may take less than asked: if 40000 of 65536 bytes go out, the next turn sends the
    // remaining 25536.
    for (int done = 0; done < count;) {
      ssize_t put = write(descriptor, buffer + done, static_cast<size_t>(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = ErrnoText(errno);
        return FALSE;
      }
      done += static_cast<int>(put);
    }
  }
}
