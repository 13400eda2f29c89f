// The print service's HTTP daemon for one accepted connection: the base reads and parses one request,
// this class routes it by its first URL segment (the virtual directory) and answers it.
//
// Routes (exact, case-sensitive): /version, /sessions (administrators), /users and /userinfo
// (administrators), /tvmobile (the mobile API; two of its requests for administrators), /upload, /api
// (administrators, or everyone with APIAuthenticationDisabled), /trovanelstats (the statistics web
// files). An unknown route, or one refused by the administration gate, gets the base's 404.
//
// The administration gate follows the print service's peer policy, decided by the connection thread
// before the request is read (SessionPeer): a loopback peer is an administrator by the account that
// owns its socket (root, the service's account, the administration group), a remote peer by the
// administration hosts. A connection that came through the HTTPS tunnel carries the real client's
// address from the tunnel's PROXY line and is never local.
//
// The routes live in files by family: SockHTTPServerTrovanelMobile.cpp (JSON requests, fetchfile),
// SockHTTPServerTrovanelPrint.cpp (fileprint and its conversions), SockHTTPServerTrovanelAdmin.cpp
// (version, sessions, users, upload, statistics), SockHTTPServerTrovanelFacilities.cpp (the two
// facilities without a route).
#pragma once

#include <functional>
#include <utility>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/SockHTTPServer.h"
#include "commonlibcpp/net/SocketWakeList.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "service/mobile/ConverterFolder.h"
#include "service/mobile/HTTPSession.h"
#include "service/mobile/UploadFiles.h"
#include "service/session/SessionPeer.h"

class CSockHTTPServerTrovanel : public CSockHTTPServer {
 public:
  explicit CSockHTTPServerTrovanel(UINT connection = 0);

  BOOL HandleRequest() override;
  // The mobile API's JSON error (successToken 2 and a message).
  unsigned SendSizeRefusal(unsigned status) override;

  // Megabytes; the request buffer grows up to this × 1024000 bytes (set by the connection thread).
  void SetUploadLimit(DWORD megabytes) { m_uploadLimit = megabytes; }
  DWORD GetUploadLimit() const { return m_uploadLimit; }
  ULONGLONG UploadLimitBytes() const { return static_cast<ULONGLONG>(m_uploadLimit) * 1024000ull; }
  // The largest PDF taken back from a converter: a lossless image page holds its raw pixels (a
  // 290 KB JPEG gave a 2.5 MB PDF), a spreadsheet's pages grow likewise.
  ULONGLONG ConvertedLimitBytes() const { return UploadLimitBytes() * CONVERTED_PDF_UPLOAD_FACTOR; }
  void SetPeer(const SessionPeer& peer) { m_peer = peer; }
  // Called once the request has come whole, before it is answered; FALSE: the connection lost its place
  // meanwhile, and the request is not answered.
  void SetRequestArrived(std::function<BOOL()> arrived) { m_requestArrived = std::move(arrived); }
  BOOL IsAdministrationGateOpen() const { return m_adminGate; }

  // The image converter and Office converter of the whole run, kept by the service's start-up.
  static void SetImageConverterPath(LPCTSTR path);
  static CString GetImageConverterPath();

  // Where the print-service connections go for the service's stop to shut them down (none: not woken).
  void SetWakeList(CSocketWakeList* list) { m_wakeList = list; }
  // The service's own protocol listener as its settings have it (an address or 0.0.0.0, and a port), kept
  // by the service's start-up.
  static void SetOwnServiceListener(LPCTSTR host, LPCTSTR port);

  // The service-protocol connection to TrovanelMobileServerTrovanelServers ("host[:port]", 4558); one at a
  // time, closed by DisconnectPrintService. A setting that names this host (the default "localhost") leads
  // to the service's own listener (its address; its port unless the setting names one), and is taken only
  // from a socket of root's or the service's account; the error names why a connection failed.
  BOOL ConnectPrintService(CTrovanelSockZ& client, CString& error);
  void DisconnectPrintService(CTrovanelSockZ& client);

  // /tvmobile
  BOOL HandleMobileRequest();
  BOOL HandleJSonRequest(const CString& request, const char* body, unsigned length, unsigned& status, CJSon& reply,
                         CString& error);
  BOOL HandleLoginRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleLogoutRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleValidateSessionRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleVersionRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleListFilesRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleDeleteFileRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleConfigRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleListSessionsRequest(const CString& request, const CJSon& json, CJSon& reply);
  BOOL HandleFetchFileRequest(const CString& request, const char* body, unsigned length, unsigned& status,
                              CString& error);

  // /tvmobile/fileprint
  BOOL HandleFilePrintRequest(const CString& request, unsigned& status, CJSon& reply);
  BOOL ProcessFilePrintRequest(const CString& request, unsigned& status, int& successToken, CString& message);
  BOOL UnzipUploadedArchive(const CString& archive, const CString& folder, CListFiles& files, WORD language,
                            CString& message);
  BOOL PrintUploadedFile(const CString& path, const CString& user, const CString& printer, BOOL byMacro,
                         int& successToken, WORD language, CString& message);
  BOOL PrintImageFile(const CString& path, const CString& user, const CString& printer, int& successToken,
                      WORD language, CString& message);
  BOOL PrintTextFile(const CString& path, const CString& user, const CString& printer, int& successToken,
                     WORD language, CString& message);
  BOOL PrintOfficeFile(const CString& path, const CString& user, const CString& printer, BOOL byMacro,
                       int& successToken, WORD language, CString& message);
  BOOL PrintPDFThroughService(const CString& pdf, const CString& displayName, const CString& user,
                              const CString& printer, int& successToken, WORD language, CString& message,
                              DWORD conversionMs, BOOL converted);

  static BOOL IsPDFFile(const CString& path);
  static BOOL IsImageFile(const CString& path);
  static BOOL IsRawTextFile(const CString& path);
  static BOOL IsZIPFile(const CString& path);
  // The converters: TRUE when the PDF file was produced. Each runs at most CONVERTER_TIME_LIMIT_SECONDS;
  // a PDF larger than ConvertedLimitBytes() is not taken back.
  BOOL RunImageConverter(const CString& converter, const CString& source, const CString& target,
                         const CString& options, CString& error);
  static BOOL RunWordMacroConversion(const CString& source, CString& error);
  BOOL RunOfficeToPDFConverter(const CString& converter, const CString& source, const CString& target,
                               CString& error);
  static BOOL ConvertTextFileToPDF(const CString& source, const CString& target, CString& error);
  // The texts of the Office converter's exit-code bits, in bit order, separated by one blank.
  static CString OfficeExitCodeText(DWORD exitCode);

  // The other routes.
  BOOL HandleVersionPage();
  BOOL HandleSessionsPage();
  BOOL HandleUsersRequest();
  BOOL HandleUserInfoRequest();
  BOOL HandleUploadRequest();
  BOOL HandleAPIRequest();
  BOOL GetStatsCSV(CString& csv);
  BOOL HandleStatsRequest();
  // Facilities without a route (SockHTTPServerTrovanelFacilities.cpp): the sample documents page
  // ("?file=<name>" sends one) and the Ghostscript test print ("?printer=<name>&noprint=1").
  BOOL HandleDocsRequest();
  BOOL HandleGSPrintRequest();

 private:
  typedef BOOL (CSockHTTPServerTrovanel::*JSonHandler)(const CString&, const CJSon&, CJSon&);
  struct JSonRoute {
    const char* request;
    BOOL gated;
    JSonHandler handler;
  };
  enum class Gate { kNone, kAdministration, kStatistics };
  struct Route {
    const char* directory;
    Gate gate;
    BOOL (CSockHTTPServerTrovanel::*handler)();
  };

  BOOL IsGateOpen(Gate gate) const;
  // Status, Date, Server, keep-alive, length and type; then the body.
  BOOL SendReply(unsigned status, const CString& contentType, const CString& body);
  // Opens the file (FALSE with the last error when it cannot be read: nothing sent), then sends the
  // header with its length and its bytes; a failed transmission is logged.
  BOOL SendFile(const CString& path, const CString& contentType, unsigned& bytesSent, const CString& extraHeader = CString());
  void LogQueryParams() const;
  // The body with the secret JSON members masked, for dumps and lines.
  static std::string MaskedBody(const char* body, size_t length);
  // Login's registration of the session's device, and its printers when asked; the successToken.
  int RegisterSessionDevice(CHTTPSession& session, BOOL listPrinters, CString& message, CJSon& reply);
  void UnregisterSessionDevice(const CHTTPSession& session);
  BOOL FetchArchivedFile(const CHTTPSession& session, const CString& fileId, const CString& folder, unsigned& status,
                         CString& error);
  static CJSon ArchivedFileList(const CArchiveFileInfosArray& files);
  static CJSon SessionItem(const CHTTPSession& session);
  BOOL PrintUpload(CUploadRequest& upload, const CHTTPFormFile& file, const CHTTPSession& session,
                   const CString& printer, BOOL byMacro, int& successToken, CString& message);
  BOOL PrintArchive(const CString& archive, const CString& user, const CString& printer, BOOL byMacro,
                    int& successToken, WORD language, CString& message);
  BOOL PrintConverted(const CString& path, const CString& user, const CString& printer, int& successToken,
                      WORD language, CString& message,
                      const std::function<BOOL(const CString&, const CString&, CString&)>& convert);
  // The reply of a file that gives no PDF to print: successToken 4 and message 129 with the error text.
  static BOOL RefuseConversion(const CString& path, const CString& error, int& successToken, WORD language,
                               CString& message);
  void LogResponse(const CString& request, int successToken, const CString& message, BOOL withConnection) const;

  CString m_virtualDirectory;
  DWORD m_uploadLimit = 2;
  BOOL m_adminGate = FALSE;
  SessionPeer m_peer;
  std::function<BOOL()> m_requestArrived;
  CSocketWakeList* m_wakeList = nullptr;
  CSocketWakeList::Entry m_printServiceEntry;
  // The upload being printed (fileprint only).
  CUploadRequest* m_upload = nullptr;
};
