// The file printing of /tvmobile/fileprint: the upload, its conversion to PDF (ImageMagick and img2pdf
// for images, the text-to-PDF writer for text, LibreOffice for Office documents), ZIP archives, and the
// hand-over to the print service's PDF queue.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "productcommon/common/PdfPageCount.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/TextToPDF.h"
#include "service/mobile/ConverterFolder.h"
#include "service/mobile/ConverterProcess.h"
#include "service/mobile/HTTPSession.h"
#include "service/mobile/MobileCommon.h"
#include "service/mobile/MobileLog.h"
#include "service/mobile/SockHTTPServerTrovanel.h"
#include "service/mobile/ZipUnpacker.h"

namespace {

// The extension keeps its dot and starts at the last dot of the name part, so "a.tar.gz" gives
// ".gz" and a dot in a folder name does not count. A name without a dot gives an empty string,
// which matches none of the lists passed to HasExtension here.
CString Extension(const CString& path) {
  CString name = GetPathPart(path, 1);
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot);
}

// The whole extension has to match, ignoring case: ".JPG" matches ".jpg", but ".jpeg" does not.
BOOL HasExtension(const CString& path, std::initializer_list<const char*> extensions) {
  CString extension = Extension(path);
  for (const char* candidate : extensions) {
    if (extension.CompareNoCase(candidate) == 0) return TRUE;
  }
  return FALSE;
}

// The source's folder and name with the extension "pdf".
CString TargetPath(const CString& source) {
  CString name = GetPathPart(source, 1);
  int dot = name.ReverseFind('.');
  // "report.docx" becomes "report.pdf", "a.tar.gz" becomes "a.tar.pdf" and a name without a dot
  // just gains ".pdf". A source that already ends in ".pdf" would be its own target, so PDF files
  // must keep bypassing PrintConverted.
  return CombinePath(GetPathPart(source, 0), (dot < 0 ? name : name.Left(dot)) + ".pdf");
}

// lstat does not follow a symbolic link, so a link left in place of a converter's output does not
// count as a file. An empty file does not count either.
BOOL IsRegularFile(const CString& path) {
  struct stat status {};
  return lstat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

// The program of a setting when it names an executable file, else the Linux program on PATH.
CString ProgramOrDefault(const CString& configured, const char* fallback) {
  CString expanded = ExpandEnvVars(configured, FALSE);
  return access(expanded, X_OK) == 0 && FileExists(expanded) ? expanded : CString(fallback);
}

// Each row is one bit, so a code can select several texts. OfficeExitBits yields only 0, 2, 16, 32
// or 64; the other rows serve codes passed to OfficeExitCodeText from elsewhere.
const struct {
  DWORD bit;
  const char* text;
} kOfficeExitBits[] = {{2, "Check Office programs are properly installed"},
                       {4, "Password failure"},
                       {8, "Invalid arguments"},
                       {16, "File open failure"},
                       {32, "Unsupported file format"},
                       {64, "File not found"},
                       {128, "Directory not found"}};

// LibreOffice's settings in the request's profile: a document outside the trusted locations (there are
// none) has its linked images and other linked resources left unresolved. An HTML page's style sheet
// is still asked for; the converter's network namespace leaves that request nowhere to go.
const char kOfficeSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"BlockUntrustedRefererLinks\" "
    "oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "</oor:items>\n";

// A file the PDF library opens as it stands (nothing rebuilt), with a page to print.
BOOL IsReadablePdf(const CString& path) {
  UINT pages = 0;
  return ReadPdfPageTree(path, FALSE, pages) && pages > 0;
}

// The session's printer of a "printerId": a decimal number below the number of printers; -1 for any
// other text (which names no printer).
long PrinterIndex(const CString& text, long printers) {
  // At most nine digits keeps the value within a 32-bit long (999999999 is below 2147483647), so
  // strtol cannot overflow. Signs and blanks are refused here too, although strtol itself would
  // accept them.
  if (text.IsEmpty() || text.GetLength() > 9 || text.SpanIncluding("0123456789").GetLength() != text.GetLength()) {
    return -1;
  }
  long index = std::strtol(text, nullptr, 10);
  // Indexes count from 0: with three printers "2" gives 2 and "3" gives -1. A session without
  // printers gives -1 for every text.
  return index < printers ? index : -1;
}

// What LibreOffice's run means in the converter's exit-code bits: it exits 0 also when it wrote
// nothing, and 1 for most failures.
DWORD OfficeExitBits(BOOL ran, DWORD exitCode, const CString& source, const CString& target) {
  // A missing source is tested first because it explains the failure better than whatever the run
  // reported, including a run that never started.
  if (!FileExists(source)) return 64;
  if (!ran) return 2;
  // The target has to be in its final place before this call, since a zero exit code counts as
  // success only when a non-empty regular file is there.
  if (exitCode == 0) return IsRegularFile(target) ? 0 : 32;
  return exitCode == 81 ? 2 : 16;
}

}  // namespace

// Joins the texts of all set bits with a blank, in table order: 18 is 2 + 16 and gives the Office
// programs text followed by the file open text. A code with no listed bit, such as 0 or 1, gives
// an empty string.
CString CSockHTTPServerTrovanel::OfficeExitCodeText(DWORD exitCode) {
  CString text;
  for (const auto& row : kOfficeExitBits) {
    if (!(exitCode & row.bit)) continue;
    if (!text.IsEmpty()) text += " ";
    text += row.text;
  }
  return text;
}

// Only the name is looked at. PrintUploadedFile checks the content separately with IsReadablePdf.
BOOL CSockHTTPServerTrovanel::IsPDFFile(const CString& path) {
  MOBILE_LOG(PRIORITY_DEBUG, "Checking if '%s' is a PDF file...", path.GetString());
  return HasExtension(path, {".pdf"});
}

// Names such as "scan.jpeg" or "scan.tiff" are not in the list, so PrintUploadedFile passes them
// on to the Office conversion.
BOOL CSockHTTPServerTrovanel::IsImageFile(const CString& path) {
  MOBILE_LOG(PRIORITY_DEBUG, "Checking if '%s' is an image file...", path.GetString());
  return HasExtension(path, {".bmp", ".jpg", ".png", ".tif"});
}

BOOL CSockHTTPServerTrovanel::IsRawTextFile(const CString& path) {
  MOBILE_LOG(PRIORITY_DEBUG, "Checking if '%s' is a raw text file...", path.GetString());
  return HasExtension(path, {".txt", ".ini"});
}

// PrintUpload asks this for the upload alone, so an archive inside an archive is not unpacked; it
// goes to the Office conversion like any other unlisted type.
BOOL CSockHTTPServerTrovanel::IsZIPFile(const CString& path) {
  MOBILE_LOG(PRIORITY_DEBUG, "Checking if '%s' is a ZIP file...", path.GetString());
  return HasExtension(path, {".zip"});
}

BOOL CSockHTTPServerTrovanel::RunImageConverter(const CString& converter, const CString& source, const CString& target, const CString& options,
                       CString& error) {
  // Debian's ImageMagick policy forbids its PDF coder: it writes a PNG with the options applied, and
  // img2pdf puts that PNG on an A4 page of the PDF, both confined in a folder of their own.
  CConverterFolder work;
  // For a target ".../scan.pdf" the work folder gets "scan.pdf.png" from the first step and
  // "scan.pdf" from the second.
  CString failure, pdf = GetPathPart(target, 1), png = pdf + ".png";
  // HandOver runs only after Create has succeeded. A failure does not return at once, because the
  // command line is still assembled below for the log and the error text.
  BOOL ready = work.Create(source, failure) && work.HandOver(failure);
  std::vector<CString> argv{converter};
  for (const CString& option : SplitConverterOptions(options)) argv.push_back(option);
  argv.push_back(work.GetSource());
  // The "png:" prefix fixes ImageMagick's output format whatever the file name or the configured
  // options suggest.
  argv.push_back("png:" + work.Inside(png));
  MOBILE_LOG(PRIORITY_INFO, "Executing conversion command '%s' in '%s'...", DescribeCommand(argv).GetString(),
             work.GetPath().GetString());
  DWORD exitCode = 0;
  // When the folder is not ready no process starts and ran stays FALSE, so the folder's failure
  // text is reported in the same way as a failed start.
  BOOL ran = ready && RunConverterProcess(argv, work.GetPath(), CONVERTER_TIME_LIMIT_SECONDS, TRUE, exitCode, failure);
  // img2pdf needs the PNG, so it runs only after a clean first step. It overwrites ran and
  // exitCode, and the checks below therefore judge whichever step ran last.
  if (ran && exitCode == 0) {
    std::vector<CString> wrap{"img2pdf", "--pagesize", "A4", "-o", work.Inside(pdf), work.Inside(png)};
    MOBILE_LOG(PRIORITY_INFO, "Executing conversion command '%s' in '%s'...", DescribeCommand(wrap).GetString(),
               work.GetPath().GetString());
    ran = RunConverterProcess(wrap, work.GetPath(), CONVERTER_TIME_LIMIT_SECONDS, TRUE, exitCode, failure);
  }
  if (!ran) {
    error.Format("Unable to execute conversion tool '%s' (%s)", DescribeCommand(argv).GetString(), failure.GetString());
    return FALSE;
  }
  // The PDF is fetched from the work folder only after exit code 0. A failed fetch, for which
  // ConvertedLimitBytes is passed as the limit, counts as a conversion error as well.
  if (exitCode != 0 || !work.TakeBack(pdf, target, ConvertedLimitBytes())) {
    error = "Conversion error";
    return FALSE;
  }
  return TRUE;
}

// Starts no process: the command line is built only to be shown in the error text, and the
// constant FALSE makes PrintConverted refuse the document. It has to stay static, because
// PrintOfficeFile calls it from a lambda that captures nothing.
BOOL CSockHTTPServerTrovanel::RunWordMacroConversion(const CString& source, CString& error) {
  CString command = FormatString("\"%s\\winword.exe\" /m%s \"%s\"",
                                 ExpandEnvVars(RegGetHKLMTrovanelSvcMobileServerMSOfficePath(), FALSE).GetString(),
                                 RegGetHKLMTrovanelSvcMobileServerMSOfficeMacroName().GetString(), source.GetString());
  error.Format("Enable to execute office conversion '%s' (%s)", command.GetString(),
               "Word macros are not available on this system");
  return FALSE;
}

BOOL CSockHTTPServerTrovanel::RunOfficeToPDFConverter(const CString& converter, const CString& source, const CString& target, CString& error) {
  CConverterFolder work;
  CString failure;
  // The settings file is added between Create and HandOver, so the profile is complete before the
  // folder is handed over. The first step that fails skips the others and also the run below.
  BOOL ready = work.Create(source, failure) &&
               work.AddFile(".office-profile/user/registrymodifications.xcu", kOfficeSettings, failure) &&
               work.HandOver(failure);
  // A profile of the request's own: LibreOffice refuses a second instance on one profile.
  std::vector<CString> argv{converter, "-env:UserInstallation=file://" + work.GetPath() + "/.office-profile"};
  // No output format is added in this method, so the switches that make LibreOffice write a PDF
  // have to come from this setting.
  for (const CString& option : SplitConverterOptions(RegGetHKLMTrovanelSvcMobileServerLibreOfficeOptions())) {
    argv.push_back(option);
  }
  argv.push_back("--outdir");
  argv.push_back(work.GetPath());
  argv.push_back(work.GetSource());
  MOBILE_LOG(PRIORITY_INFO, "Executing conversion command '%s' in '%s'...", DescribeCommand(argv).GetString(),
             work.GetPath().GetString());
  DWORD exitCode = 0;
  BOOL ran = ready && RunConverterProcess(argv, work.GetPath(), CONVERTER_TIME_LIMIT_SECONDS, TRUE, exitCode, failure);
  // A run that failed while the source is gone does not return here. It falls through to
  // OfficeExitBits, which answers 64 and so gives the clearer "File not found".
  if (!ran && FileExists(source)) {
    error.Format("Enable to execute conversion tool '%s' (%s)", DescribeCommand(argv).GetString(), failure.GetString());
    return FALSE;
  }
  // LibreOffice names its output after the source, "letter.docx" giving "letter.pdf", and that is
  // the name asked for here. The result needs no test of its own: without a file at target,
  // OfficeExitBits turns exit code 0 into 32.
  if (ran) work.TakeBack(GetPathPart(target, 1), target, ConvertedLimitBytes());
  DWORD bits = OfficeExitBits(ran, exitCode, source, target);
  if (bits != 0) {
    error = OfficeExitCodeText(bits);
    return FALSE;
  }
  return TRUE;
}

// PrintTextFile passes this method by address as the convert function, so it has to stay static
// and keep the parameters source, target and error.
BOOL CSockHTTPServerTrovanel::ConvertTextFileToPDF(const CString& source, const CString& target, CString& error) {
  MOBILE_LOG(PRIORITY_INFO, "Executing conversion for text file '%s' to '%s'...", source.GetString(),
             target.GetString());
  CTextToPDF writer(842, 1190, 10, 10);
  if (writer.Convert(source, target)) return TRUE;
  error = "Unable to convert text file";
  return FALSE;
}

// The outcome for the client is the token, not the return value: many refusals return TRUE with a
// token other than 1. Both reply fields are added on every path, with token 0 and an empty text
// where nothing else was set.
BOOL CSockHTTPServerTrovanel::HandleFilePrintRequest(const CString& request, unsigned& status, CJSon& reply) {
  int token = 0;
  CString message;
  BOOL result = ProcessFilePrintRequest(request, status, token, message);
  int priority = token == 1 ? PRIORITY_INFO : PRIORITY_ERROR;
  MOBILE_LOG(PRIORITY_INFO, "[%u] Response parameters for '%s':", GetConnectionId(), request.GetString());
  MOBILE_LOG(priority, "  SuccessToken : %d", token);
  MOBILE_LOG(priority, "  Message      : %s", message.GetString());
  reply.AddInt("successToken", token);
  reply.AddString("message", message);
  return result;
}

// Token 1 means the print was accepted, 3 that sessionId or printerId is missing, 2 that the
// upload, session, printer, fileId or file part was not acceptable, and 4 that handling the file
// itself failed. Of the checks made here, only the failed upload changes status, and only it and
// the missing fields return FALSE.
BOOL CSockHTTPServerTrovanel::ProcessFilePrintRequest(const CString& request, unsigned& status, int& successToken,
                                                     CString& message) {
  UINT id = GetConnectionId();
  LogQueryParams();
  CHTTPFormDatas fields;
  CHTTPFormFiles files;
  CString error;
  if (!HandleUpload(fields, files, status, error)) {
    status = 500;
    successToken = 2;
    message = error;
    return FALSE;
  }
  // Built on files and therefore declared after it, so that it is destroyed first. PrintUpload
  // later lends its address to m_upload.
  CUploadRequest upload(files);
  CString sessionId, printerId, fileId, convert;
  // Field names are compared without case, and when a field is sent twice the last value wins. The
  // session id is masked before it reaches the log.
  for (const CHTTPFormData& field : fields) {
    MOBILE_LOG(PRIORITY_INFO, "[%u] Form data : %s / %s", id, field.m_name.GetString(),
               field.m_name.CompareNoCase("sessionId") == 0 ? MaskSessionId(field.m_value).GetString()
                                                             : field.m_value.GetString());
    if (field.m_name.CompareNoCase("sessionId") == 0) sessionId = field.m_value;
    if (field.m_name.CompareNoCase("printerId") == 0) printerId = field.m_value;
    if (field.m_name.CompareNoCase("fileId") == 0) fileId = field.m_value;
    if (field.m_name.CompareNoCase("convert") == 0) convert = field.m_value;
  }
  // No session is known yet, so this text and the next one use HTTP_SESSION_NO_LANGUAGE; later
  // ones use the session's own language.
  if (sessionId.IsEmpty() || printerId.IsEmpty()) {
    successToken = 3;
    message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 113);
    return FALSE;
  }
  CHTTPSession session;
  if (!CHTTPSessions::Instance().CopyById(sessionId, TRUE, m_peer.Source(), session)) {
    successToken = 2;
    message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 114, MaskSessionId(sessionId).GetString());
    return TRUE;
  }
  WORD language = session.m_languageId;
  // PrinterIndex returns -1 for malformed and for out-of-range numbers alike, so one test covers
  // both and the array access below stays within bounds.
  long index = PrinterIndex(printerId, static_cast<long>(session.m_printers.GetSize()));
  if (index < 0) {
    successToken = 2;
    message = MobileMessage(language, 124, printerId.GetString());
    return TRUE;
  }
  CString printer = session.m_printers[static_cast<INT_PTR>(index)].PrinterName;
  // Any non-empty fileId ends the request here, even when a file was uploaded with it. The refusal
  // is still recorded in the session's activity.
  if (!fileId.IsEmpty()) {
    MOBILE_LOG(PRIORITY_INFO, "[%u] File print again: id:%u", id, static_cast<unsigned>(std::strtoul(fileId, nullptr, 10)));
    successToken = 2;
    message = "Printing an archived document again (fileId) is not supported";
    CHTTPSessions::Instance().AddActivity(sessionId, request, successToken, message);
    return TRUE;
  }
  const CHTTPFormFile* file = nullptr;
  for (const CHTTPFormFile& uploaded : files) {
    MOBILE_LOG(PRIORITY_INFO, "[%u] File uploaded: %s / %s / %s", id, uploaded.m_name.GetString(),
               uploaded.m_fileName.GetString(), uploaded.m_tempFilePath.GetString());
    // Unlike the form fields, the part name has to be exactly "file". With several such parts the
    // last is printed. The pointer refers into files, which must not change while it is in use.
    if (uploaded.m_name == "file") file = &uploaded;
  }
  // A browser sends the part with an empty file name when the user chose nothing, so that case is
  // answered like a missing part.
  if (!file || file->m_fileName.IsEmpty()) {
    successToken = 2;
    message = MobileMessage(language, 126);
    return TRUE;
  }
  // The value has to be exactly "macro"; anything else selects LibreOffice. The activity is added
  // afterwards because PrintUpload fills in the token and the message.
  BOOL result = PrintUpload(upload, *file, session, printer, convert == "macro", successToken, message);
  CHTTPSessions::Instance().AddActivity(sessionId, request, successToken, message);
  return result;
}

BOOL CSockHTTPServerTrovanel::PrintUpload(CUploadRequest& upload, const CHTTPFormFile& file, const CHTTPSession& session,
                                          const CString& printer, BOOL byMacro, int& successToken, CString& message) {
  UINT id = GetConnectionId();
  WORD language = session.m_languageId;
  // The folder has to exist first, because the upload is moved into it and an archive is unpacked
  // below it.
  if (!upload.CreateFolder(ExpandEnvVars(m_tempFolder, FALSE))) {
    successToken = 4;
    message = MobileMessage(language, 127, GetLastErrorText());
    return TRUE;
  }
  // The later steps choose the conversion by this name's extension, so it has to survive the
  // renaming. The user prefix also shows up in messages, which take their file name from this
  // path.
  CString moved = CombinePath(upload.GetFolder(),
                              SafeUserPart(session.m_userName) + "_" + SafeUploadName(file.m_fileName));
  MOBILE_LOG(PRIORITY_INFO, "[%u] Renaming file '%s' to '%s'...", id, file.m_tempFilePath.GetString(), moved.GetString());
  if (!upload.MoveUpload(file, moved)) {
    successToken = 4;
    // errno is still the one left by MoveUpload; a call placed between the two could overwrite it.
    message = MobileMessage(language, 127, ::GetErrorText(Win32ErrorFromErrno(errno)));
    return TRUE;
  }
  // PrintArchive takes the folder and PrintPDFThroughService the print tag from m_upload, so it
  // has to be set before either runs. It is cleared afterwards because it points to a local object
  // of ProcessFilePrintRequest.
  m_upload = &upload;
  BOOL result = IsZIPFile(moved) ? PrintArchive(moved, session.m_userName, printer, byMacro, successToken, language,
                                                message)
                                 : PrintUploadedFile(moved, session.m_userName, printer, byMacro, successToken,
                                                     language, message);
  m_upload = nullptr;
  MOBILE_LOG(PRIORITY_DEBUG, "[%u] Deleting file '%s'...", id, moved.GetString());
  return result;
}

BOOL CSockHTTPServerTrovanel::PrintArchive(const CString& archive, const CString& user, const CString& printer,
                                           BOOL byMacro, int& successToken, WORD language, CString& message) {
  CListFiles files;
  // A subfolder keeps the archive's files apart from the archive itself, so equal names cannot
  // collide.
  CString folder = CombinePath(m_upload->GetFolder(), "zip");
  if (!UnzipUploadedArchive(archive, folder, files, language, message)) {
    successToken = 4;
    return FALSE;
  }
  MOBILE_LOG(PRIORITY_INFO, " %u file(s) in zip archive", static_cast<unsigned>(files.GetSize()));
  CString names;
  // Files are printed one by one and the first that does not reach token 1 ends the loop, leaving
  // its own token and message as the answer. Files before it have already gone to the print
  // service and are not taken back.
  for (const CString& path : files) {
    if (!PrintUploadedFile(path, user, printer, byMacro, successToken, language, message)) return FALSE;
    if (successToken != 1) return TRUE;
    // Builds a quoted list such as "a.txt","b.png" for the summary, which replaces the message of
    // the last file.
    names += CString(names.IsEmpty() ? "" : ",") + "\"" + GetPathPart(path, 1) + "\"";
  }
  // An empty archive unpacks without error, so it is caught here: the loop never ran and no token
  // was set by a print.
  if (files.GetSize() == 0) {
    successToken = 0;
    message.Empty();
    return FALSE;
  }
  message = MobileMessage(language, 128, static_cast<unsigned>(files.GetSize()), names.GetString());
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::UnzipUploadedArchive(const CString& archive, const CString& folder, CListFiles& files,
                                                   WORD language, CString& message) {
  MOBILE_LOG(PRIORITY_INFO, "Unarchiving '%s' in '%s'...", archive.GetString(), folder.GetString());
  CZipUnpacker zip(UploadLimitBytes());
  CString error, item;
  if (!zip.Open(archive, error)) {
    message = MobileMessage(language, 122, error.GetString());
    return FALSE;
  }
  MOBILE_LOG(PRIORITY_DEBUG, " Number of items to unzip: %u", zip.GetItemCount());
  // Returns before the folder is made; the caller recognises the empty archive by its empty list.
  if (zip.GetItemCount() == 0) return TRUE;
  // mkdir also fails when the folder already exists, so files are extracted only into a new folder
  // that the service's account alone can enter.
  if (mkdir(folder, 0700) != 0 || !zip.ExtractAll(folder, files, item, error)) {
    // error is still empty when mkdir failed, as ExtractAll was then not called, and errno
    // supplies the reason. It has to be read before RemoveDirectoryTree, which can change it.
    if (error.IsEmpty()) error = ::GetErrorText(Win32ErrorFromErrno(errno));
    message = MobileMessage(language, 123, item.GetString(), error.GetString());
    // A partly extracted archive is dropped completely, files and list, so that none of it gets
    // printed.
    RemoveDirectoryTree(folder);
    files.RemoveAll();
    return FALSE;
  }
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::PrintUploadedFile(const CString& path, const CString& user, const CString& printer,
                                                BOOL byMacro, int& successToken, WORD language, CString& message) {
  MOBILE_LOG(PRIORITY_INFO, "processing file '%s'...", path.GetString());
  // A PDF is printed as it stands, with conversion time 0 and converted FALSE. It is opened here
  // first, so that an unreadable one is refused before the print service is contacted.
  if (IsPDFFile(path)) {
    if (!IsReadablePdf(path)) {
      return RefuseConversion(path, "not a readable PDF document", successToken, language, message);
    }
    return PrintPDFThroughService(path, GetPathPart(path, 1), user, printer, successToken, language, message, 0, FALSE);
  }
  if (IsImageFile(path)) return PrintImageFile(path, user, printer, successToken, language, message);
  if (IsRawTextFile(path)) return PrintTextFile(path, user, printer, successToken, language, message);
  // Every other extension, and a name without one, is left to the Office conversion to accept or
  // reject. byMacro matters only on this branch.
  return PrintOfficeFile(path, user, printer, byMacro, successToken, language, message);
}

// The shared frame of all conversions: convert gets source, target and error, writes the PDF to
// target and returns TRUE, or returns FALSE with the reason in error. It is called before this
// method returns, so callers may pass lambdas that capture this.
BOOL CSockHTTPServerTrovanel::PrintConverted(
    const CString& path, const CString& user, const CString& printer, int& successToken, WORD language,
    CString& message, const std::function<BOOL(const CString&, const CString&, CString&)>& convert) {
  UINT id = GetConnectionId();
  CString target = TargetPath(path), error;
  ULONGLONG start = GetTickCount64();
  BOOL converted = convert(path, target, error);
  // The converter's own success is not enough: the result also has to open as a PDF with at least
  // one page.
  if (converted && !IsReadablePdf(target)) {
    converted = FALSE;
    error = "the conversion gave no readable PDF document";
  }
  if (!converted) {
    // A failed conversion may have left a partial file or none, so the result of unlink is
    // ignored.
    unlink(target);
    return RefuseConversion(path, error, successToken, language, message);
  }
  DWORD elapsed = static_cast<DWORD>(GetTickCount64() - start);
  MOBILE_LOG(PRIORITY_INFO, "[%u] File '%s' successfully converted to '%s' (%0.3lf seconds)", id, path.GetString(),
             target.GetString(), elapsed / 1000.0);
  // The user sees the name of the uploaded file, not that of the generated PDF. The elapsed time
  // is passed on so that the final message can give the total.
  return PrintPDFThroughService(target, GetPathPart(path, 1), user, printer, successToken, language, message, elapsed,
                                TRUE);
}

// Returns TRUE because the request was answered; the refusal is carried by token 4 and the
// message. In an archive that token also stops the files that follow.
BOOL CSockHTTPServerTrovanel::RefuseConversion(const CString& path, const CString& error, int& successToken,
                                               WORD language, CString& message) {
  successToken = 4;
  message = MobileMessage(language, 129, GetPathPart(path, 1).GetString(), error.GetString());
  MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::PrintImageFile(const CString& path, const CString& user, const CString& printer,
                                             int& successToken, WORD language, CString& message) {
  MOBILE_LOG(PRIORITY_INFO, "[%u] Trying to convert '%s' to '%s'...", GetConnectionId(), path.GetString(),
             TargetPath(path).GetString());
  return PrintConverted(path, user, printer, successToken, language, message,
                        [this](const CString& source, const CString& target, CString& error) {
                          return RunImageConverter(ProgramOrDefault(GetImageConverterPath(), "convert"), source,
                                                   target, RegGetHKLMTrovanelSvcMobileServerImageConverterOptions(),
                                                   error);
                        });
}

BOOL CSockHTTPServerTrovanel::PrintTextFile(const CString& path, const CString& user, const CString& printer,
                                            int& successToken, WORD language, CString& message) {
  MOBILE_LOG(PRIORITY_INFO, "[%u] Trying to convert '%s' to '%s'...", GetConnectionId(), path.GetString(),
             TargetPath(path).GetString());
  return PrintConverted(path, user, printer, successToken, language, message, &CSockHTTPServerTrovanel::ConvertTextFileToPDF);
}

BOOL CSockHTTPServerTrovanel::PrintOfficeFile(const CString& path, const CString& user, const CString& printer,
                                              BOOL byMacro, int& successToken, WORD language, CString& message) {
  MOBILE_LOG(PRIORITY_INFO, "[%u] Trying to convert '%s' to '%s' [ConvertMacro:%s]...", GetConnectionId(),
             path.GetString(), TargetPath(path).GetString(), byMacro ? "yes" : "no");
  // The target is left unnamed in the lambda because this branch writes no PDF.
  if (byMacro) {
    return PrintConverted(path, user, printer, successToken, language, message,
                          [](const CString& source, const CString&, CString& error) {
                            return RunWordMacroConversion(source, error);
                          });
  }
  return PrintConverted(path, user, printer, successToken, language, message,
                        [this](const CString& source, const CString& target, CString& error) {
                          return RunOfficeToPDFConverter(
                              ProgramOrDefault(RegGetHKLMTrovanelSvcMobileServerLibreOfficePath(), "soffice"), source,
                              target, error);
                        });
}

BOOL CSockHTTPServerTrovanel::PrintPDFThroughService(const CString& pdf, const CString& displayName,
                                                     const CString& user, const CString& printer, int& successToken,
                                                     WORD language, CString& message, DWORD conversionMs,
                                                     BOOL converted) {
  UINT id = GetConnectionId();
  ULONGLONG start = GetTickCount64();
  CTrovanelSockZ client;
  client.SetTimeout(60);
  // ConnectPrintService supplies the message itself. A generated PDF is deleted on this early
  // return, while an uploaded one stays in the request's folder.
  if (!ConnectPrintService(client, message)) {
    MOBILE_LOG(PRIORITY_ERROR, "[%u] %s", id, message.GetString());
    successToken = 4;
    if (converted) unlink(pdf);
    return TRUE;
  }
  MOBILE_LOG(PRIORITY_INFO, "[%u] Printing file '%s' to '%s'...", id, pdf.GetString(), printer.GetString());
  // The print service's copy: "TrovanelMobile-<user>-<request part>-<name>", unique to this request and
  // this file, and of a name the service keeps, which no local account may make first.
  CString remote = FormatString("%%TROVANELSVCWORKDIR%%/TrovanelMobile-%s-%s-%s", SafeUserPart(user).GetString(),
                                m_upload->NextPrintTag().GetString(), SafeUploadName(GetPathPart(pdf, 1)).GetString());
  DWORD bytes = 0;
  // The print is requested only after the whole file was transferred, and both calls have to use
  // the same remote name. The doubled percent signs in its format send the variable unexpanded, as
  // %TROVANELSVCWORKDIR%.
  BOOL printed = client.PutFile(pdf, remote, &bytes, nullptr) && client.RequestPDFPrint(user, remote, printer, 1);
  MOBILE_LOG(PRIORITY_DEBUG, "Removing generated PDF file '%s'...", pdf.GetString());
  // The local file is deleted whether or not printing worked, and an uploaded PDF goes the same
  // way as a generated one, so nothing after this may read it.
  unlink(pdf);
  if (!printed) {
    successToken = 4;
    // The error text is taken before DisconnectPrintService is called on the same client.
    message = client.GetLastError();
    MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
  } else {
    successToken = 1;
    // Conversion and hand-over are added up: 1500 ms of conversion and 700 ms here give 2.2
    // seconds. For an uploaded PDF conversionMs is 0, so only the hand-over counts.
    double seconds = (conversionMs + static_cast<double>(GetTickCount64() - start)) / 1000.0;
    message = MobileMessage(language, 130, displayName.GetString(),
                            converted ? MobileMessage(language, 131).GetString() : "", printer.GetString(), seconds);
    MOBILE_LOG(PRIORITY_INFO, "[%u] %s", id, message.GetString());
  }
  // Success and failure both come through here, so a connection that was opened is closed in
  // either case.
  DisconnectPrintService(client);
  return TRUE;
}
