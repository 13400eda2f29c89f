/*
 * Turns the body of a form post into form fields and temporary files. Decode keeps pointers to the
 * caller's arrays, status and error text, cuts the body to the declared length and picks the
 * parser by content type. URL-encoded text is split in place; a multipart body is cut at its
 * delimiters, and each part becomes a field or a file on disk. Failures go through Fail, which
 * writes through those pointers, so the parsing steps work only inside a Decode call. A failed
 * Decode deletes the files it saved.
 */
#include "commonlibcpp/net/HTTPFormDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/HTTPServerLog.h"
#include "commonlibcpp/net/HTTPUtils.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

// The non-empty pieces between separators (runs of separators count as one).
std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator) {
  // The pieces are views into the given text and hold only as long as its bytes do.
  std::vector<std::string_view> pieces;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find(separator, from);
    if (end == std::string_view::npos) end = text.size();
    if (end > from) pieces.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return pieces;
}

// A repeated parameter keeps its place and takes the newest value, so the last one on a header
// line wins.
void SetParam(std::vector<std::pair<CString, CString>>& params, const CString& name, const CString& value) {
  for (auto& param : params) {
    if (param.first == name) {
      param.second = value;
      return;
    }
  }
  params.emplace_back(name, value);
}

// Null means absent, which differs from present but empty. The pointer leads into the vector and
// holds until that changes.
const CString* FindParam(const std::vector<std::pair<CString, CString>>& params, const char* name) {
  for (const auto& param : params) {
    if (param.first == name) return &param.second;
  }
  return nullptr;
}

// One quoted-string boundary (RFC 2046) loses its quotes. As the header's last parameter it has already
// lost its closing quote to the header parser; no boundary character is a quote.
CString Unquoted(const CString& boundary) {
  if (boundary.Left(1) != "\"") return boundary;
  CString inner = boundary.Mid(1);
  // A value of a single quote ends up empty here, and ParseMultipartForm then refuses it.
  return inner.Right(1) == "\"" ? inner.Left(inner.GetLength() - 1) : inner;
}

// Writes all the bytes; FALSE with the system's error as the last error.
BOOL WriteAll(int descriptor, std::string_view data) {
  // One write may take fewer bytes than asked, so the loop drops what was taken and goes on; empty
  // data succeeds without a write.
  while (!data.empty()) {
    ssize_t written = write(descriptor, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since retrying without progress could loop forever.
    if (written <= 0) {
      SetLastErrorFromErrno();
      return FALSE;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return TRUE;
}

}  // namespace

CHTTPFormDecoder::CHTTPFormDecoder(const char* terminator, const char* lineEnd, const char* tempFolder,
                                   const char* tempPrefix)
    : m_terminator(terminator), m_lineEnd(lineEnd), m_tempFolder(tempFolder), m_tempPrefix(tempPrefix) {}

// The constant FALSE lets a caller report and leave in one return statement.
BOOL CHTTPFormDecoder::Fail(unsigned status, const CString& text) {
  *m_status = status;
  *m_errorText = text;
  HTTP_SERVER_LOG(PRIORITY_ERROR, "HTTPServer - %s", text.GetString());
  return FALSE;
}

BOOL CHTTPFormDecoder::Decode(const CString& contentType, unsigned contentLength, std::string_view rawEntity,
                              CHTTPFormDatas& fields, CHTTPFormFiles& files, unsigned& status, CString& errorText) {
  m_fields = &fields;
  m_files = &files;
  m_status = &status;
  m_errorText = &errorText;
  HTTP_SERVER_LOG(PRIORITY_INFO, "Handling an upload request (Content type:%s, length:%u)...", contentType.GetString(),
                  contentLength);
  status = 200;
  // Files already in the caller's array are not this call's to delete, so the rollback starts at
  // this index.
  INT_PTR filesBefore = files.GetSize();
  // A declared length beyond the received bytes is harmless to substr, which stops at the end of
  // the view.
  if (DecodeEntity(contentType, rawEntity.substr(0, contentLength))) return TRUE;
  RemoveFilesFrom(filesBefore);
  return FALSE;
}

BOOL CHTTPFormDecoder::DecodeEntity(const CString& contentType, std::string_view entity) {
  CStringArrayEx items(contentType, ';', FALSE, TRUE);
  CString type = items.GetItem(0);
  if (type.CompareNoCase("application/x-www-form-urlencoded") == 0) {
    // URL-encoded text ends at its first zero byte, or at the end of the body when there is none.
    // Multipart data is not cut this way, as files may hold zero bytes.
    return ParseUrlEncodedForm(entity.substr(0, entity.find('\0')));
  }
  if (type.CompareNoCase("multipart/form-data") == 0) return ParseMultipartForm(items, entity);
  CString text;
  text.Format("Content type '%s' not supported", type.GetString());
  return Fail(500, text);
}

void CHTTPFormDecoder::RemoveFilesFrom(INT_PTR first) {
  // Going from the end keeps the lower indexes valid while entries are removed. The file is
  // deleted first because its path lives in the entry.
  for (INT_PTR i = m_files->GetSize() - 1; i >= first; --i) {
    HTTP_SERVER_LOG(PRIORITY_INFO, " Removing '%s' of the failed upload.", (*m_files)[i].m_tempFilePath.GetString());
    DeleteFile((*m_files)[i].m_tempFilePath);
    m_files->RemoveAt(i);
  }
}

BOOL CHTTPFormDecoder::ParseUrlEncodedForm(std::string_view entity) {
  // For example "a=1&&b=" gives a with "1" and b with an empty value; the empty item between the
  // ampersands vanishes.
  for (std::string_view item : SplitNonEmpty(entity, '&')) {
    std::vector<std::string_view> pieces = SplitNonEmpty(item, '=');
    if (pieces.empty()) continue;
    CHTTPFormData field;
    field.m_name = AnsiToText(pieces[0]);
    if (pieces.size() > 1 && !UrlDecode(CString(pieces[1]), field.m_value)) {
      CString text;
      text.Format("Bad request : invalid encoding in form field '%s'", field.m_name.GetString());
      return Fail(400, text);
    }
    m_fields->Add(field);
  }
  return TRUE;
}

BOOL CHTTPFormDecoder::ParseMultipartForm(const CStringArray& typeItems, std::string_view entity) {
  CString boundary;
  for (INT_PTR i = 0; i < typeItems.GetSize(); ++i) {
    // The 9 skipped characters are the length of "boundary=". If several items carry it, the last
    // one counts.
    int at = typeItems[i].Find("boundary=");
    if (at >= 0) boundary = Unquoted(TextToAnsi(typeItems[i].Mid(at + 9).str()));
  }
  // An empty boundary would leave "--" as the delimiter, which could match inside ordinary data.
  if (boundary.IsEmpty()) return Fail(400, "Bad request : no 'boundary' value found in 'ContentType' header");
  HTTP_SERVER_LOG(PRIORITY_INFO, "Boundary string:'%s' [%u bytes]", boundary.GetString(),
                  static_cast<unsigned>(boundary.GetLength()));
  std::string delimiter = "--" + boundary.str();
  size_t length = delimiter.size(), start = 0;
  unsigned number = 0;
  // Without this test the loop below would not run at all and the form would pass as valid with no
  // fields.
  if (entity.find(delimiter) == std::string_view::npos) {
    return Fail(400, "Bad request : the boundary of the 'ContentType' header is not in the form");
  }
  // Here start is the position just after the previous delimiter. With boundary "XY" the delimiter
  // "--XY" has 4 bytes: found at 0 it yields no part and sets start to 4; found next at 90 it
  // yields the 86 bytes from 4. The closing delimiter ends the last part, and what follows it is
  // not decoded.
  for (size_t at = entity.find(delimiter); at != std::string_view::npos; at = entity.find(delimiter, start + 1)) {
    if (at > start) {
      ++number;
      HTTP_SERVER_LOG(PRIORITY_INFO, "Parsing form field %u...", number);
      HTTP_SERVER_LOG(PRIORITY_DEBUG, "Block length:%u, left:%u", static_cast<unsigned>(at - start),
                      static_cast<unsigned>(entity.size() - at));
      if (!DecodePart(entity.substr(start, at - start), number)) return FALSE;
    }
    start = at + length;
  }
  return TRUE;
}

BOOL CHTTPFormDecoder::DecodePart(std::string_view part, unsigned number) {
  // The first terminator divides headers from data, so later ones inside the data do no harm.
  size_t terminator = part.find(m_terminator.str());
  if (terminator == std::string_view::npos) return Fail(400, "Inconsistent request. terminator not found");
  Params params;
  CString contentType;
  unsigned declared = 0;
  ReadPartHeaders(part.substr(0, terminator), params, contentType, declared);
  for (size_t i = 0; i < params.size(); ++i) {
    HTTP_SERVER_LOG(PRIORITY_DEBUG, " [Form-field param %-2u] '%s':'%s'", static_cast<unsigned>(i),
                    params[i].first.GetString(), params[i].second.GetString());
  }
  // The data ends with the line end before the delimiter; a part too short for it is refused, since a
  // negative length would read before the data.
  size_t dataStart = terminator + static_cast<size_t>(m_terminator.GetLength());
  size_t lineEnd = static_cast<size_t>(m_lineEnd.GetLength());
  if (part.size() < dataStart + lineEnd) {
    CString text;
    text.Format("Inconsistent request. form field %u has a negative length", number);
    return Fail(400, text);
  }
  // With a 4-byte terminator at 50 and a 2-byte line end, a part of 60 bytes has its data at 54
  // and 4 bytes long; a part of 56 bytes has empty data.
  std::string_view data = part.substr(dataStart, part.size() - dataStart - lineEnd);
  // The part's own Content-Length is only compared, and the computed length is used. Zero stands
  // for not declared.
  if (declared != 0 && declared != data.size()) {
    HTTP_SERVER_LOG(PRIORITY_WARN, "Content-Length doesn't match data length computed (%u != %u)", declared,
                    static_cast<unsigned>(data.size()));
  }
  const CString* name = FindParam(params, "name");
  if (!name) {
    CString text;
    text.Format("'name' parameter is missing for form field %u", number);
    return Fail(400, text);
  }
  // The presence of "filename", even with an empty value, makes the part a file. Its bytes are
  // saved unconverted, while a plain field's go through AnsiToText.
  if (const CString* fileName = FindParam(params, "filename")) return SaveFile(number, *name, *fileName, data, contentType);
  if (HTTPServerLogs(PRIORITY_DEBUG)) {
    // A secret field shows as many asterisks as it has bytes, so the dump keeps the length but not
    // the value.
    std::string shown = IsSecretName(name->str()) ? std::string(data.size(), '*') : std::string(data);
    HTTPServerLog()->Dump(PRIORITY_DEBUG, "data", reinterpret_cast<const BYTE*>(shown.data()),
                          static_cast<UINT>(shown.size()));
  }
  CHTTPFormData field{*name, AnsiToText(data)};
  HTTP_SERVER_LOG(PRIORITY_INFO, "Form field %u, name:'%s', value:'%s' [%u bytes]", number, name->GetString(),
                  MaskedValue(name->str(), field.m_value).GetString(), static_cast<unsigned>(data.size()));
  m_fields->Add(field);
  return TRUE;
}

void CHTTPFormDecoder::ReadPartHeaders(std::string_view headers, Params& params, CString& contentType,
                                       unsigned& declared) {
  size_t lineEndLength = static_cast<size_t>(m_lineEnd.GetLength());
  for (size_t from = 0, index = 0; from <= headers.size(); ++index) {
    size_t end = headers.find(m_lineEnd.str(), from);
    if (end == std::string_view::npos) end = headers.size();
    CString line = AnsiToText(headers.substr(from, end - from));
    from = end + lineEndLength;
    if (line.IsEmpty()) {
      // A part begins right after its delimiter, so its first line is normally the empty rest of
      // the delimiter's line. A later empty line ends the headers.
      if (index == 0) continue;
      break;
    }
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "Line length:%u '%s'", line.GetLength(), line.GetString());
    CStringArrayEx items(line, ';', FALSE, TRUE);
    HTTP_SERVER_LOG(PRIORITY_INFO, "Field: '%s'", items.GetItem(0).GetString());
    CString name, value;
    if (!SplitNameValue(items.GetItem(0), ':', name, value, TRUE)) continue;
    HTTP_SERVER_LOG(PRIORITY_DEBUG, "  Adding field:'%s', value:'%s'", name.GetString(), value.GetString());
    if (name.CompareNoCase("Content-Disposition") == 0) {
      for (INT_PTR i = 1; i < items.GetSize(); ++i) {
        CString parameter, parameterValue;
        if (!SplitNameValue(items[i], '=', parameter, parameterValue, TRUE)) continue;
        HTTP_SERVER_LOG(PRIORITY_DEBUG, "    Adding CD:'%s', value:'%s'", parameter.GetString(),
                        parameterValue.GetString());
        SetParam(params, parameter, parameterValue);
      }
    } else if (name.CompareNoCase("Content-Type") == 0) {
      // The value comes from the first item alone: "text/plain; charset=utf-8" leaves
      // "text/plain".
      contentType = value;
    } else if (name.CompareNoCase("Content-Length") == 0) {
      declared = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else {
      HTTP_SERVER_LOG(PRIORITY_WARN, "Unsupported field: '%s'", name.GetString());
    }
  }
}

int CHTTPFormDecoder::CreateTempFile(char* path) {
  // Process, time and file count only spread the starting numbers to make collisions rare; the
  // exclusive open below is what guarantees a new file.
  UINT start = static_cast<UINT>(getpid()) * 7919u + static_cast<UINT>(std::time(nullptr)) +
               static_cast<UINT>(m_files->GetSize());
  // The number passed stays within 1 to 65535. Zero must not occur, because GetTempFileName would
  // then choose a name and create the file itself, and the exclusive open would find it taken.
  for (UINT step = 0; step < 0xFFFFu; ++step) {
    // The system's temporary naming, with the file made here: a name that exists is never taken.
    if (GetTempFileName(m_tempFolder, m_tempPrefix, (start + step) % 0xFFFFu + 1, path) == 0) return -1;
    int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Only a taken name is worth another number; other errors, such as a missing folder, end the
    // search at once.
    if (descriptor >= 0 || errno != EEXIST) {
      if (descriptor < 0) SetLastErrorFromErrno();
      return descriptor;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return -1;
}

BOOL CHTTPFormDecoder::SaveFile(unsigned number, const CString& name, const CString& fileName, std::string_view data,
                                const CString& contentType) {
  if (m_tempFolder.IsEmpty()) return Fail(500, "temporary directory not defined");
  char path[MAX_PATH] = "";
  CString text;
  int descriptor = CreateTempFile(path);
  if (descriptor < 0) {
    text.Format("Unable to create temporary file '%s' (%s)", (m_tempFolder + "/" + m_tempPrefix).GetString(),
                GetLastErrorText());
    return Fail(500, text);
  }
  HTTP_SERVER_LOG(PRIORITY_INFO, "Form field %u , name:'%s', FileName:'%s', Length:%u bytes, TempFileName:'%s'",
                  number, name.GetString(), fileName.GetString(), static_cast<unsigned>(data.size()), path);
  HTTP_SERVER_LOG(PRIORITY_INFO, " Saving file's data in '%s'...", path);
  BOOL written = WriteAll(descriptor, data);
  // close runs whether or not the write succeeded, and may itself report a late write error. Its
  // error is recorded only if the write had none, so the first cause is kept.
  if (close(descriptor) != 0 && written) {
    SetLastErrorFromErrno();
    written = FALSE;
  }
  if (!written) {
    // The text is built before DeleteFile, which could replace the last error. The file is not in
    // the array yet, so the rollback in Decode would not find it.
    text.Format("Unable to create temporary file '%s' (%s)", path, GetLastErrorText());
    DeleteFile(path);
    return Fail(500, text);
  }
  HTTP_SERVER_LOG(PRIORITY_INFO, " File's data (%u bytes) saved successfully in '%s'.",
                  static_cast<unsigned>(data.size()), path);
  // Only a completely written file is listed. The client's file name is passed along as data and
  // plays no part in the path on disk.
  m_files->Add(CHTTPFormFile{name, fileName, path, static_cast<unsigned>(data.size()), contentType});
  return TRUE;
}
