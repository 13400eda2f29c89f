/*
 * Turns uploaded names into ones fit for a path and ties a request's files to an object's
 * lifetime. CreateFolder has to come first, as NextPrintTag cuts its tag out of m_folder.
 * MoveUpload notes each renamed file in m_moved, and the destructor unlinks the temporary files
 * not noted there. The form's file list is held by reference and must outlive the request.
 */
#include "service/mobile/UploadFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "platform/WinError.h"

namespace {

bool IsUnsafe(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '*' || c == '|' || c == '"';
}

CString Replaced(const CString& text) {
  CString safe = text;
  for (int i = 0; i < safe.GetLength(); ++i) {
    if (IsUnsafe(static_cast<unsigned char>(safe[i]))) safe.SetAt(i, '_');
  }
  return safe;
}

}  // namespace

CString SafeUploadName(const CString& name) {
  int cut = -1;
  for (int i = 0; i < name.GetLength(); ++i) {
    if (name[i] == '/' || name[i] == '\\') cut = i;
  }
  CString base = Replaced(name.Mid(cut + 1));
  // An empty base passes this test too, since 0 equals 0, so one comparison covers both "" and
  // "...".
  if (base.SpanIncluding(".").GetLength() == base.GetLength()) return "_";
  return base;
}

CString SafeUserPart(const CString& user) {
  CString safe = Replaced(user);
  if (safe.SpanIncluding(".").GetLength() == safe.GetLength()) return "_";
  return safe;
}

BOOL CreateRequestFolder(const CString& folder, const CString& prefix, CString& created) {
  CString pattern = folder + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable copy; the + 1 takes the
  // terminating null along.
  std::vector<char> path(pattern.GetString(), pattern.GetString() + pattern.GetLength() + 1);
  if (!mkdtemp(path.data())) {
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
  }
  created = path.data();
  return TRUE;
}

CUploadRequest::~CUploadRequest() {
  for (const CHTTPFormFile& file : m_files) {
    if (std::find(m_moved.begin(), m_moved.end(), file.m_tempFilePath) == m_moved.end()) unlink(file.m_tempFilePath);
  }
  if (!m_folder.IsEmpty()) RemoveDirectoryTree(m_folder);
}

BOOL CUploadRequest::CreateFolder(const CString& uploadFolder) {
  return CreateRequestFolder(uploadFolder, "tvm-", m_folder);
}

BOOL CUploadRequest::MoveUpload(const CHTTPFormFile& file, const CString& target) {
  if (rename(file.m_tempFilePath, target) != 0) return FALSE;
  m_moved.push_back(file.m_tempFilePath);
  return TRUE;
}

CString CUploadRequest::NextPrintTag() {
  // The random part holds no '-', so the last dash is the prefix's own: ".../tvm-Ab3xYz" gives
  // "Ab3xYz-1", then "Ab3xYz-2".
  int dash = m_folder.ReverseFind('-');
  return FormatString("%s-%u", m_folder.Mid(dash + 1).GetString(), ++m_printed);
}
