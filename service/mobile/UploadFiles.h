// The files of one upload: names made safe, and the request's own folder.
//
// An uploaded name keeps only its base name (after the last '/' or '\'); control characters, the
// fields' separators of a PDF job ('*', '|'), the double quote and the path separators become '_', and
// a name that is empty, "." or ".." (or only dots) becomes "_", so no name climbs out of a folder or
// forges a job.
// Each request works in a new folder of its own below the upload folder (mkdtemp, 0700), so two uploads
// of one name never meet; the print name handed to the print service carries the request's part too.
#pragma once

#include <vector>

#include "commonlibcpp/net/HTTPFormDecoder.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// The unpacked files of a ZIP archive, full paths in archive order.
class CListFiles : public CStringArray {};

// What one fileprint request owns: the temporary files of its upload and its folder, both removed
// when it ends, and the tags that make each print name of the request unique.
class CUploadRequest {
 public:
  explicit CUploadRequest(const CHTTPFormFiles& files) : m_files(files) {}
  ~CUploadRequest();
  CUploadRequest(const CUploadRequest&) = delete;
  CUploadRequest& operator=(const CUploadRequest&) = delete;

  // Makes the request's folder below the upload folder; FALSE with the last error set.
  BOOL CreateFolder(const CString& uploadFolder);
  const CString& GetFolder() const { return m_folder; }
  // Renames an uploaded file to `target` (in the request's folder); errno set on failure. A moved file's
  // temporary name is no longer the request's to delete: another upload may have taken it meanwhile.
  BOOL MoveUpload(const CHTTPFormFile& file, const CString& target);
  // "<the folder's random part>-<n>", n counting the files printed.
  CString NextPrintTag();

 private:
  const CHTTPFormFiles& m_files;
  CString m_folder;
  std::vector<CString> m_moved;
  unsigned m_printed = 0;
};

// The base name of an uploaded file, made safe as above.
CString SafeUploadName(const CString& name);
// A user name for a file name: separators, control characters, '*', '|' and '"' replaced ("dom\user" gives
// "dom_user").
CString SafeUserPart(const CString& user);
// A new folder "<folder>/<prefix>XXXXXX" (mode 0700); FALSE with the last error set.
BOOL CreateRequestFolder(const CString& folder, const CString& prefix, CString& created);
