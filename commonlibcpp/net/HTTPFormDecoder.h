// The decoding of a request's entity as an HTML form: URL-encoded fields, or multipart fields and
// files, each file part written to a new temporary file that belongs to the caller once listed. A file
// is created here (never one that was there) and written through the descriptor that created it. A
// decode that fails removes the files it wrote. Works on the bytes it is given only; one decoder
// serves one call.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// One field of a form.
struct CHTTPFormData {
  CString m_name;
  CString m_value;
};
typedef CArray<CHTTPFormData> CHTTPFormDatas;

// One uploaded file, kept in its temporary file.
struct CHTTPFormFile {
  CString m_name;
  CString m_fileName;
  CString m_tempFilePath;
  unsigned m_length = 0;
  CString m_contentType;
};
typedef CArray<CHTTPFormFile> CHTTPFormFiles;

class CHTTPFormDecoder {
 public:
  // The entity and line-end texts of the server, and the expanded temporary folder and prefix.
  CHTTPFormDecoder(const char* terminator, const char* lineEnd, const char* tempFolder, const char* tempPrefix);

  // rawEntity is the request's entity; a form takes contentLength of its bytes at most. Status 200 on
  // success, else 400 or 500 with the error text; the fields decoded before a failure stay in their
  // array, the files this call wrote are removed from disk and from their array.
  BOOL Decode(const CString& contentType, unsigned contentLength, std::string_view rawEntity, CHTTPFormDatas& fields,
              CHTTPFormFiles& files, unsigned& status, CString& errorText);

 private:
  typedef std::vector<std::pair<CString, CString>> Params;

  BOOL DecodeEntity(const CString& contentType, std::string_view entity);
  void RemoveFilesFrom(INT_PTR first);
  BOOL ParseUrlEncodedForm(std::string_view entity);
  BOOL ParseMultipartForm(const CStringArray& typeItems, std::string_view entity);
  // One part: the bytes from just after a delimiter up to the next one.
  BOOL DecodePart(std::string_view part, unsigned number);
  // The header lines of a part; fills its parameters, content type and declared length.
  void ReadPartHeaders(std::string_view headers, Params& params, CString& contentType, unsigned& declared);
  // A new file of the temporary naming, open for writing; -1 with the last error set.
  int CreateTempFile(char* path);
  BOOL SaveFile(unsigned number, const CString& name, const CString& fileName, std::string_view data,
                const CString& contentType);
  BOOL Fail(unsigned status, const CString& text);

  CString m_terminator;
  CString m_lineEnd;
  CString m_tempFolder;
  CString m_tempPrefix;
  CHTTPFormDatas* m_fields = nullptr;
  CHTTPFormFiles* m_files = nullptr;
  unsigned* m_status = nullptr;
  CString* m_errorText = nullptr;
};
