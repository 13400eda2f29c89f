// The mobile API's JSON requests and the archived file fetch of /tvmobile.
#include <cstdlib>
#include <mutex>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/net/HTTPUtils.h"
#include "platform/SystemTime.h"
#include "productcommon/settings/Settings.h"
#include "service/mobile/HTTPSession.h"
#include "service/mobile/LogonThrottle.h"
#include "service/mobile/MobileCommon.h"
#include "service/mobile/MobileLog.h"
#include "service/mobile/SockHTTPServerTrovanel.h"

namespace {

// Serves the mobile requests: HandleMobileRequest picks file print, file fetch or a JSON request,
// and sends one reply unless the fetch has already sent the file. A JSON request is parsed, looked
// up in a route table and handed to its handler, which fills the reply object. Most failures there
// travel as a successToken other than 1 under HTTP status 200, while the fetch reports through the
// HTTP status. The handlers work on copies of sessions, because the table is shared and its lock
// is not held during calls to the print service. A log-on must come first, since it creates the
// session whose id the file requests need.
const DWORD kServiceTimeout = 60;
// The longest an archived file's fetch from the print service may take.
const DWORD kFetchSeconds = 300;
const char* const kJsonType = "application/json; charset=utf-8";

// The mutex is recursive, so a thread that already holds it may take it again, for instance
// through a session call made inside the locked block.
typedef std::lock_guard<std::recursive_mutex> SessionsLock;

// The node's type without its flags.
int TypeOf(const JSonNode* node) { return node->type & 0xFF; }

// The first member of the object with the name, found without regard to case; null when none.
const JSonNode* FindMember(const CJSon& json, const char* name) {
  const JSonNode* node = json.GetNode();
  // A missing node or one that is not an object, such as a JSON array, gives a null start, so the
  // loop does not run and the member counts as absent.
  for (const JSonNode* child = node && TypeOf(node) == JSonObject ? node->child : nullptr; child; child = child->next) {
    if (child->key && CString(child->key).CompareNoCase(name) == 0) return child;
  }
  return nullptr;
}

// "" when missing or not a string.
CString Member(const CJSon& json, const char* name) {
  const JSonNode* member = FindMember(json, name);
  // A number is not converted: "fileId": 12 without quotes gives "" and is treated as missing, so
  // clients must send ids as strings.
  return member && TypeOf(member) == JSonString && member->valueString ? CString(member->valueString) : CString();
}

// Only the JSON literal true counts; the string "true" and the number 1 are FALSE.
BOOL MemberIsTrue(const CJSon& json, const char* name) {
  const JSonNode* member = FindMember(json, name);
  return member && TypeOf(member) == JSonTrue;
}

// Reads the leading digits: "12abc" gives 12, and text that does not start with a number gives 0,
// without any error. Callers test for empty text themselves.
UINT DecimalNumber(const CString& text) { return static_cast<UINT>(std::strtoul(text, nullptr, 10)); }

// The body as UTF-8 JSON; FALSE with status 400 and the text when it is empty or does not parse.
BOOL ParseJSonBody(const char* body, unsigned length, CJSon& json, unsigned& status, CString& error) {
  CString text;
  // Also covers a request without a body, for which HandleMobileRequest passes a null pointer and
  // length 0.
  if (length == 0) {
    status = 400;
    error = "No JSON data provided";
    return FALSE;
  }
  // Bytes that are not valid UTF-8 skip the parser, so json keeps no node and ends in the same
  // "Bad JSON" answer as a syntax error. This relies on json being fresh when passed in.
  if (DecodeUtf8Bytes(CString(body, static_cast<int>(length)), text)) json.Parse(text);
  if (json.GetNode()) return TRUE;
  status = 400;
  error = "Bad JSON data provided";
  return FALSE;
}

// A copy of the session of the id, touched and used from the peer's source; FALSE with successToken 2
// and message 114 (default language) when no session has it.
BOOL FindSession(const CString& sessionId, const SessionPeer& peer, CHTTPSession& session, int& token,
                 CString& message) {
  // The caller gets a copy, so it can go on without the table's lock even if another request
  // removes the session meanwhile. Changes to the copy do not reach the table.
  if (CHTTPSessions::Instance().CopyById(sessionId, TRUE, peer.Source(), session)) return TRUE;
  token = 2;
  message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 114, MaskSessionId(sessionId).GetString());
  return FALSE;
}

// Called on success and failure alike, after a handler has added its own members. The replies of
// config and listSessions do not carry these two members.
void EndReply(CJSon& reply, int successToken, const CString& message) {
  reply.AddInt("successToken", successToken);
  reply.AddString("message", message);
}

CJSon PrinterList(const CPrinterArray& printers) {
  CJSon list;
  list.CreateArray();
  for (INT_PTR i = 0; i < printers.GetSize(); ++i) {
    CJSon item;
    item.CreateObject();
    // The id is the position in this array. RegisterSessionDevice stores the same array in the
    // session, so the ids sent at log-on still fit the stored list.
    item.AddInt("printerId", static_cast<int>(i));
    item.AddString("printerName", printers[i].PrinterName);
    item.AddBool("isDefaultPrinter", printers[i].IsDefault);
    list.AppendJSon(item);
  }
  return list;
}

// Whole seconds, rounded up.
unsigned Seconds(ULONGLONG ms) { return static_cast<unsigned>((ms + 999) / 1000); }

// The answer to a log-on the throttle refused for too many failures (successToken 2, as a failed one's),
// in the request's language.
CString RefusedLogonMessage(WORD language, const CString& user, ULONGLONG waitMs) {
  // Only the value 12 selects the French text; any other language, and a request that named none,
  // gets the English one.
  const char* format = language == 12 ? "Connexion de '%s' refusée : trop d'échecs (prochain essai dans %u s)"
                                      : "Log-on of '%s' refused: too many failures (next try in %u s)";
  // Rounding up keeps a short wait from being shown as 0: 1 ms gives 1 s and 1500 ms gives 2 s.
  return FormatString(format, user.GetString(), Seconds(waitMs));
}

// The credentials behind the log-on throttle: a try within its delay is refused at once, refusedMs
// telling how long it is held; a slowed one waits first. A remote peer of no listed host is a stranger.
BOOL CheckThrottledCredentials(const SessionPeer& peer, const CString& user, const CString& password, CString& sid,
                               ULONGLONG& refusedMs) {
  CLogonThrottle& throttle = CLogonThrottle::Instance();
  CString source = peer.Source();
  ULONGLONG wait = 0;
  BOOL stranger = !peer.local && !peer.printPeer && !peer.administrator;
  CLogonThrottle::Try tried;
  refusedMs = 0;
  // Begin has three outcomes. FALSE with wait 0 means the name is too long, FALSE with a wait
  // means the try comes too early, and TRUE lets it go on, after a pause if wait is set.
  if (!throttle.Begin(user, source, GetTickCount64(), wait, stranger, &tried)) {
    // The overlong name is left out of the log; only its length is written. refusedMs then stays
    // 0, so the log-on is answered like one with a wrong password.
    if (wait == 0) {
      MOBILE_LOG(PRIORITY_WARN, "Log-on of a name of %d bytes from %s not tried: names are at most %d bytes",
                 user.GetLength(), source.GetString(), CLogonThrottle::kMaxAccountName);
    } else {
      MOBILE_LOG(PRIORITY_WARN, "Log-on of '%s' from %s not tried: too many failures (next try in %u s)",
                 user.GetString(), source.GetString(), Seconds(wait));
    }
    refusedMs = wait;
    return FALSE;
  }
  if (wait) {
    MOBILE_LOG(PRIORITY_WARN, "Log-on of '%s' from %s tried in %u ms: too many failures", user.GetString(),
               source.GetString(), static_cast<unsigned>(wait));
    // Blocks the thread that handles this request for the whole delay, before the password is
    // checked.
    Sleep(static_cast<DWORD>(wait));
  }
  if (!CheckUserCredentials(user, password, sid)) return FALSE;
  // Reported with the try that Begin filled in and with a fresh time, since the pause and the
  // check may have taken long. A wrong password returns above without this call.
  throttle.Succeeded(tried, GetTickCount64());
  return TRUE;
}

// The size the archive recorded for the user's file of the id; 0 when it is not known.
ULONGLONG RecordedSize(CTrovanelSockZ& client, const CString& sid, UINT fileId) {
  CArchiveFileInfosArray files;
  // Fetches the user's whole file list to find one size. A failed query, an unknown id and a
  // recorded size of 0 all look the same to the caller, which then uses another limit.
  if (!client.GetUserArchivedFilesFromSid(sid, files)) return 0;
  for (const CArchiveFileInfos& file : files) {
    if (file.DocumentId == fileId) return file.FileSize;
  }
  return 0;
}

// A client of the print service with the mobile server's reply time-out.
struct ServiceClient {
  explicit ServiceClient(CSockHTTPServerTrovanel& owner) : server(owner) { client.SetTimeout(kServiceTimeout); }
  // Disconnects on every way out of the owning block, also after a connect that failed, so
  // handlers can return early. The owner must outlive this object.
  ~ServiceClient() { server.DisconnectPrintService(client); }
  CSockHTTPServerTrovanel& server;
  CTrovanelSockZ client;
};

}  // namespace

// Any status other than 413 gets the "no room" text. The size shown is one less than GetLimit(),
// so a limit of 1001 reads as 1000 bytes. Returns the length of the body sent.
unsigned CSockHTTPServerTrovanel::SendSizeRefusal(unsigned status) {
  CJSon reply;
  reply.CreateObject();
  EndReply(reply, 2,
           status == 413 ? FormatString("The request is larger than the upload limit (%u bytes)", m_request.GetLimit() - 1)
                         : CString("The server has no room for the request now, try again later"));
  CString text = reply.ToText(FALSE);
  SendReply(status, kJsonType, text);
  return static_cast<unsigned>(text.GetLength());
}

void CSockHTTPServerTrovanel::LogResponse(const CString& request, int successToken, const CString& message,
                                          BOOL withConnection) const {
  CString prefix = withConnection ? FormatString("[%u] ", GetConnectionId()) : CString();
  MOBILE_LOG(PRIORITY_INFO, "%sResponse parameters for '%s':", prefix.GetString(), request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "%s  SuccessToken : %d", prefix.GetString(), successToken);
  MOBILE_LOG(PRIORITY_INFO, "%s  Message      : %s", prefix.GetString(), message.GetString());
}

BOOL CSockHTTPServerTrovanel::HandleMobileRequest() {
  UINT id = GetConnectionId();
  const CString& path = m_request.m_pagePath;
  const char* body = m_request.Entity();
  // Forced to 0 without a body, so the code below can trust the length alone and need not test the
  // pointer.
  unsigned length = body ? m_request.m_rawEntityLength : 0;
  MOBILE_LOG(PRIORITY_INFO, "[%u] Parsing a TVMobile request (path:%s)...", id, path.GetString());
  // Bodies may hold a password or session id, so only the masked form reaches the log. The masking
  // runs only when the level is on, as it works through the whole body.
  if (MobileAdmits(PRIORITY_TRACE)) {
    std::string masked = MaskedBody(body, length);
    MobileDump(PRIORITY_TRACE, "Body request content", masked.data(), masked.size());
  }
  unsigned status = 200;
  CString error, text;
  CJSon reply;
  reply.CreateObject();
  if (path == "fileprint") {
    HandleFilePrintRequest(path, status, reply);
    text = reply.ToText(FALSE);
  } else if (path == "fetchfile") {
    // TRUE means the file itself was the response; going on to SendReply would put a second
    // response on the connection. On FALSE, status and error are set and sent below like any other
    // reply.
    if (HandleFetchFileRequest(path, body, length, status, error)) return TRUE;
    text = error;
  } else {
    // FALSE means that no handler reply exists: status then holds 400 or 404, and error is sent as
    // the body.
    text = HandleJSonRequest(path, body, length, status, reply, error) ? reply.ToText(FALSE) : error;
  }
  // The reply is masked as well, since a log-on reply carries the full session id. One masked copy
  // serves both the dump and the log line.
  if (MobileAdmits(PRIORITY_INFO)) {
    std::string masked = MaskedBody(text, static_cast<size_t>(text.GetLength()));
    MobileDump(PRIORITY_TRACE, "Body response content", masked.data(), masked.size());
    MOBILE_LOG(PRIORITY_INFO, "Body response content: %s", masked.c_str());
  }
  SendReply(status, kJsonType, text);
  MOBILE_LOG(PRIORITY_INFO, "[%u] TVMobile response has been sent (http code:%u, %u bytes).", id, status,
             static_cast<unsigned>(text.GetLength()));
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleJSonRequest(const CString& request, const char* body, unsigned length,
                                                unsigned& status, CJSon& reply, CString& error) {
  // The second column marks the gated requests, which are reachable only while m_adminGate is set.
  // Names are compared with regard to case, unlike the members of the JSON body.
  static const JSonRoute kRequests[] = {
      {"listSessions", TRUE, &CSockHTTPServerTrovanel::HandleListSessionsRequest},
      {"config", TRUE, &CSockHTTPServerTrovanel::HandleConfigRequest},
      {"version", FALSE, &CSockHTTPServerTrovanel::HandleVersionRequest},
      {"login", FALSE, &CSockHTTPServerTrovanel::HandleLoginRequest},
      {"logout", FALSE, &CSockHTTPServerTrovanel::HandleLogoutRequest},
      {"listfiles", FALSE, &CSockHTTPServerTrovanel::HandleListFilesRequest},
      {"deletefile", FALSE, &CSockHTTPServerTrovanel::HandleDeleteFileRequest},
      {"validateSession", FALSE, &CSockHTTPServerTrovanel::HandleValidateSessionRequest},
  };
  if (MobileAdmits(PRIORITY_DEBUG)) {
    std::string masked = MaskedBody(body, length);
    MobileDump(PRIORITY_DEBUG, "JSon request", masked.data(), masked.size());
  }
  CJSon json;
  // The body is parsed before the name is looked up, so an unknown request with a bad body is
  // answered with 400, not 404.
  if (!ParseJSonBody(body, length, json, status, error)) return FALSE;
  for (const JSonRoute& route : kRequests) {
    // A gated request is skipped when the gate is closed and ends in the same 404 as a name that
    // does not exist.
    if (request != route.request || (route.gated && !m_adminGate)) continue;
    return (this->*route.handler)(request, json, reply);
  }
  status = 404;
  error.Format("Unknown SOR '%s'", request.GetString());
  return FALSE;
}

// Checks the credentials, finds or creates the user's session, then registers the device with the
// print service. The session id is sent only if all of this worked. successToken is 2 for refused
// credentials and 3 for a session or service failure, each with HTTP status 200.
BOOL CSockHTTPServerTrovanel::HandleLoginRequest(const CString& request, const CJSon& json, CJSon& reply) {
  CString user = Member(json, "username"), password = Member(json, "password"), deviceId = Member(json, "deviceId");
  CString lang = Member(json, "lang"), os = Member(json, "os");
  BOOL listPrinters = MemberIsTrue(json, "listPrinters");
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Server addr  : %s", Member(json, "serverAddr").GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Username     : %s", user.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Password     : %s", "******");
  MOBILE_LOG(PRIORITY_INFO, "  Device OS    : %s", os.IsEmpty() ? "[NotProvided]" : os.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Device ID    : %s", deviceId.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  List printers: %s", listPrinters ? "Yes" : "No");
  MOBILE_LOG(PRIORITY_INFO, "  Lang         : %s", lang.IsEmpty() ? "[NotProvided]" : lang.GetString());
  if (os.IsEmpty()) {
    MOBILE_LOG(PRIORITY_INFO, "%s", "Device OS not provided while logging in.");
    // Without an "os" member the system is judged by the length of deviceId: 64 characters give
    // "ios", any other length, an empty id included, gives "android".
    os = deviceId.GetLength() == 64 ? "ios" : "android";
    if (deviceId.GetLength() == 64) {
      MOBILE_LOG(PRIORITY_INFO, "  setting device OS to '%s' as deviceId length equals to 64", os.GetString());
    } else {
      MOBILE_LOG(PRIORITY_INFO, "  setting device OS to default value '%s'", os.GetString());
    }
  }
  WORD language = lang.IsEmpty() ? HTTP_SESSION_NO_LANGUAGE : GetLangIdFromCode(lang);
  int token = 0;
  CString message, sid;
  ULONGLONG refusedMs = 0;
  if (!CheckThrottledCredentials(m_peer, user, password, sid, refusedMs)) {
    // refusedMs is set only when the throttle held the try back; wrong credentials leave it at 0
    // and get message 106.
    message = refusedMs ? RefusedLogonMessage(language, user, refusedMs)
                        : MobileMessage(language, 106, user.GetString());
    LogResponse(request, 2, message, FALSE);
    EndReply(reply, 2, message);
    return TRUE;
  }
  message = MobileMessage(language, 107, user.GetString());
  MOBILE_LOG(PRIORITY_INFO, "%s", message.GetString());
  CHTTPSession session;
  CHTTPSessions& sessions = CHTTPSessions::Instance();
  {
    // Search and insertion share one lock. Otherwise two log-ons of the same user at once could
    // both find nothing and add two sessions for one SID.
    SessionsLock held(sessions.Lock());
    INT_PTR index = sessions.FindBySid(sid);
    if (index >= 0) {
      CHTTPSession& found = sessions[index];
      // A user has one session, found by SID. A log-on from a second device takes it over: the
      // device fields are replaced, and both devices then hold the same session id.
      found.Touch();
      found.m_usedFrom = m_peer.Source();
      found.m_deviceOS = os;
      found.m_deviceId = deviceId;
      found.m_languageId = language;
      message += MobileMessage(language, 109);
      session = found;
    } else {
      session = CHTTPSession(sid, user, os, deviceId, language);
      session.m_usedFrom = m_peer.Source();
      // A session without an id is not added, because no later request could name it; the test
      // after the block turns this into successToken 3.
      if (!session.m_sessionId.IsEmpty()) sessions.Add(session);
    }
  }
  if (session.m_sessionId.IsEmpty()) {
    message = MobileMessage(language, 108, user.GetString());
    LogResponse(request, 3, message, FALSE);
    EndReply(reply, 3, message);
    return TRUE;
  }
  // Runs on the copy and outside the lock, since talking to the print service may take long and
  // other requests need the table meanwhile.
  token = RegisterSessionDevice(session, listPrinters, message, reply);
  sessions.AddActivity(session.m_sessionId, request, token, message);
  if (token == 1) {
    CString version, name;
    GetServerVersionAndName(version, name);
    reply.AddString("sessionId", session.m_sessionId);
    reply.AddInt("registerId", static_cast<int>(session.m_registerId));
    // Sent as a double because the product can exceed an int: 2100 gives 2,150,400,000.
    // HandleConfigRequest uses the same factor, so the two must change together.
    reply.AddDouble("uploadMaxFileSize", static_cast<double>(m_uploadLimit) * 1024000.0);
    reply.AddString("serverName", name);
    reply.AddString("serverVersion", version);
  } else {
    // A log-on that fails at this stage leaves no session behind, whether the session was just
    // added or found from before.
    sessions.RemoveById(session.m_sessionId);
  }
  LogResponse(request, token, message, FALSE);
  EndReply(reply, token, message);
  return TRUE;
}

// Returns the successToken: 1 when the device is registered and a requested printer list was read,
// otherwise 3 with message set. registerId goes into the caller's copy as well as the table,
// because the log-on reply is made from the copy.
int CSockHTTPServerTrovanel::RegisterSessionDevice(CHTTPSession& session, BOOL listPrinters, CString& message,
                                                   CJSon& reply) {
  ServiceClient service(*this);
  CString error;
  WORD language = session.m_languageId;
  if (!ConnectPrintService(service.client, error)) {
    MOBILE_LOG(PRIORITY_ERROR, "%s", error.GetString());
    message = error;
    return 3;
  }
  int registerId = 0;
  CString lastLogin;
  CStringArray devices;
  if (!service.client.RegisterUser(session.m_sid, session.m_userName, session.m_deviceOS, session.m_deviceId, language,
                                   registerId, lastLogin, devices)) {
    message = MobileMessage(language, 110, session.m_userName.GetString(), service.client.GetLastError().GetString());
    MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
    return 3;
  }
  // Appended, so the user sees the log-on text and the last log-on time in one message. A failed
  // printer list below replaces the whole text.
  if (!lastLogin.IsEmpty()) message += MobileMessage(language, 111) + lastLogin;
  session.m_registerId = static_cast<DWORD>(registerId);
  int token = 1;
  CPrinterArray printers;
  if (listPrinters) {
    if (service.client.GetUserPrintersList(session.m_userName, "", printers, FALSE, "0.0.0.0", "", 6)) {
      reply.AddJSon("printerList", PrinterList(printers));
    } else {
      message = MobileMessage(language, 112, service.client.GetLastError().GetString());
      MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
      // The device stays registered with the service, but the caller removes the session and sends
      // no session id, so a printer list that was asked for is required for the log-on.
      token = 3;
    }
  }
  reply.AddString("lastLogin", lastLogin);
  CHTTPSessions& sessions = CHTTPSessions::Instance();
  SessionsLock held(sessions.Lock());
  // Searched again by SID, because the lock was free during the service calls and the session may
  // have moved or gone; if it has gone, nothing is stored. The lock was taken after service was
  // created, so it is released before the disconnect.
  INT_PTR index = sessions.FindBySid(session.m_sid);
  if (index >= 0) {
    sessions[index].m_registerId = session.m_registerId;
    sessions[index].m_registeredDevices.Copy(devices);
    // Stored only when the list was asked for and read, so a log-on without listPrinters keeps the
    // list from an earlier one.
    if (listPrinters && token == 1) sessions[index].m_printers = printers;
  }
  return token;
}

// The checks form one chain: missing members give 3, an unknown session gives 2, and so does a
// name that differs from the session's. The empty branch is intended, as FindSession has already
// set token and message by then.
BOOL CSockHTTPServerTrovanel::HandleLogoutRequest(const CString& request, const CJSon& json, CJSon& reply) {
  CString user = Member(json, "username"), sessionId = Member(json, "sessionId");
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Session ID : %s", MaskSessionId(sessionId).GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Username   : %s", user.GetString());
  CHTTPSession session;
  int token = 1;
  CString message;
  if (user.IsEmpty() || sessionId.IsEmpty()) {
    token = 3;
    message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 113);
  } else if (!FindSession(sessionId, m_peer, session, token, message)) {
  } else if (session.m_userName != user) {
    token = 2;
    message = MobileMessage(session.m_languageId, 115, user.GetString());
  } else {
    // Unregistering comes first and depends on a setting. A failure is only logged, so the session
    // is removed and the logout succeeds even when the print service is down.
    if (RegGetHKLMTrovanelSvcMobileServerUnregisterDeviceOnLogout()) UnregisterSessionDevice(session);
    CHTTPSessions::Instance().RemoveById(sessionId);
    message = MobileMessage(session.m_languageId, 117);
  }
  LogResponse(request, token, message, FALSE);
  EndReply(reply, token, message);
  return TRUE;
}

void CSockHTTPServerTrovanel::UnregisterSessionDevice(const CHTTPSession& session) {
  ServiceClient service(*this);
  CString error;
  if (!ConnectPrintService(service.client, error)) {
    MOBILE_LOG(PRIORITY_ERROR, "%s", error.GetString());
  } else if (!service.client.UnregisterDevice(session.m_sid, session.m_userName, session.m_deviceOS,
                                              session.m_deviceId)) {
    MOBILE_LOG(PRIORITY_ERROR, "%s", MobileMessage(session.m_languageId, 116, session.m_deviceId.GetString(),
                                                   session.m_userName.GetString(),
                                                   service.client.GetLastError().GetString())
                                         .GetString());
  }
}

BOOL CSockHTTPServerTrovanel::HandleValidateSessionRequest(const CString& request, const CJSon& json, CJSon& reply) {
  CString sessionId = Member(json, "sessionId"), user = Member(json, "username");
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Session ID : %s", MaskSessionId(sessionId).GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Username   : %s", user.GetString());
  CHTTPSession session;
  int token = 1;
  CString message;
  if (sessionId.IsEmpty() || user.IsEmpty()) {
    // Missing members give 2 here, where logout, listfiles and deletefile answer 3.
    token = 2;
    message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 113);
    MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
  } else if (!FindSession(sessionId, m_peer, session, token, message)) {
    MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
  } else {
    // Recorded with an empty message. FindSession has touched the session before this, so
    // validating it also counts as activity.
    CHTTPSessions::Instance().AddActivity(sessionId, request, 1, "");
  }
  LogResponse(request, token, message, FALSE);
  EndReply(reply, token, message);
  // Repeats the token as a boolean, so it is present and false in the failure replies too.
  reply.AddBool("validity", token == 1);
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleVersionRequest(const CString& request, const CJSon& json, CJSon& reply) {
  CString sessionId = Member(json, "sessionId");
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  ClientVersion : %s", Member(json, "clientVersion").GetString());
  MOBILE_LOG(PRIORITY_INFO, "  ClientOS      : %s", Member(json, "clientOS").GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Session ID    : %s", MaskSessionId(sessionId).GetString());
  CHTTPSession session;
  int token = 1;
  CString message;
  if (sessionId.IsEmpty()) {
    token = 3;
    message = "At least 1 mandatory parameter not provided (e.g: : sessionId, ...";
  } else if (!CHTTPSessions::Instance().CopyById(sessionId, FALSE, m_peer.Source(), session)) {
    // CopyById is called directly with FALSE, where FindSession passes TRUE to touch the session:
    // asking for the version is not meant to keep a session alive. The failure carries the same
    // token 2 but a fixed English text.
    token = 2;
    message.Format("Invalid session id:'%s'", MaskSessionId(sessionId).GetString());
  } else {
    CString version, name;
    GetServerVersionAndName(version, name);
    reply.AddString("serverVersion", version);
    reply.AddString("serverName", name);
  }
  LogResponse(request, token, message, FALSE);
  EndReply(reply, token, message);
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleListFilesRequest(const CString& request, const CJSon& json, CJSon& reply) {
  CString sessionId = Member(json, "sessionId");
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Session ID : %s", MaskSessionId(sessionId).GetString());
  CHTTPSession session;
  // Starts as failure, so the service branches below need only set the message. FindSession
  // changes it to 2 for an unknown session, and only a list that was read sets 1.
  int token = 3;
  CString message;
  if (sessionId.IsEmpty()) {
    message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 113);
  } else if (!FindSession(sessionId, m_peer, session, token, message)) {
  } else {
    ServiceClient service(*this);
    CArchiveFileInfosArray files;
    // The connect error is written straight into message and so reaches the device as the reply
    // text.
    if (!ConnectPrintService(service.client, message)) {
      MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
    } else if (!service.client.GetUserArchivedFilesFromSid(session.m_sid, files)) {
      message = MobileMessage(session.m_languageId, 118, service.client.GetLastError().GetString());
      MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
    } else {
      token = 1;
      message = MobileMessage(session.m_languageId, 119, static_cast<unsigned>(files.GetSize()),
                              session.m_userName.GetString(), session.m_sid.GetString());
      MOBILE_LOG(PRIORITY_INFO, "%s", message.GetString());
      reply.AddJSon("fileList", ArchivedFileList(files));
    }
    // Reached for failures of the service as well as for success, but not when the session was
    // unknown, as there is no session to record it in.
    CHTTPSessions::Instance().AddActivity(sessionId, request, token, message);
  }
  LogResponse(request, token, message, FALSE);
  EndReply(reply, token, message);
  return TRUE;
}

CJSon CSockHTTPServerTrovanel::ArchivedFileList(const CArchiveFileInfosArray& files) {
  CJSon list;
  list.CreateArray();
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    const CArchiveFileInfos& file = files[i];
    CJSon item;
    item.CreateObject();
    // The id clients send back as "fileId", then as a string. A double holds the full unsigned
    // 32-bit range exactly, which the int of AddInt would not.
    item.AddDouble("oid", file.DocumentId);
    item.AddString("SID", file.SID);
    item.AddString("ownerName", file.OwnerName);
    item.AddString("serverName", file.ServerName);
    item.AddString("printerName", file.PrinterName);
    item.AddString("documentName", file.DocumentName);
    item.AddString("originalFileName", file.OriginalFileName);
    item.AddString("archiveFileName", file.ArchiveFileName);
    item.AddDouble("archiveFileSize", file.FileSize);
    item.AddInt("year", file.Year);
    item.AddInt("month", file.Month);
    item.AddInt("day", file.Day);
    item.AddInt("hour", file.Hour);
    item.AddInt("minute", file.Minute);
    item.AddInt("second", file.Second);
    item.AddDouble("pageCount", file.PageCount);
    list.AppendJSon(item);
  }
  return list;
}

BOOL CSockHTTPServerTrovanel::HandleDeleteFileRequest(const CString& request, const CJSon& json, CJSon& reply) {
  CString sessionId = Member(json, "sessionId"), fileId = Member(json, "fileId");
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Session ID : %s", MaskSessionId(sessionId).GetString());
  MOBILE_LOG(PRIORITY_INFO, "  File ID    : %s", fileId.GetString());
  CHTTPSession session;
  int token = 3;
  CString message;
  // Converted before the checks, which is harmless: empty text gives 0, and the branch below
  // refuses it before the number is used.
  UINT number = DecimalNumber(fileId);
  if (sessionId.IsEmpty() || fileId.IsEmpty()) {
    message = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 113);
  } else if (!FindSession(sessionId, m_peer, session, token, message)) {
  } else {
    ServiceClient service(*this);
    if (!ConnectPrintService(service.client, message)) {
      MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
    } else if (!service.client.DeleteUserArchivedFileFromSid(session.m_sid, number)) {
      message = MobileMessage(session.m_languageId, 120, number, service.client.GetLastError().GetString());
      MOBILE_LOG(PRIORITY_ERROR, "%s", message.GetString());
    } else {
      token = 1;
      message = MobileMessage(session.m_languageId, 121, number, session.m_userName.GetString(),
                              session.m_sid.GetString());
    }
    CHTTPSessions::Instance().AddActivity(sessionId, request, token, message);
  }
  LogResponse(request, token, message, FALSE);
  EndReply(reply, token, message);
  return TRUE;
}

// Asks the settings functions on each request, while the log-on reply uses the limit held in
// m_uploadLimit; the two can differ after a setting was changed.
BOOL CSockHTTPServerTrovanel::HandleConfigRequest(const CString& request, const CJSon& json, CJSon& reply) {
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Trace level : %s", Member(json, "traceLevel").GetString());
  reply.AddString("httpDListenAddr", RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr());
  reply.AddString("trovanelServers", RegGetHKLMTrovanelSvcMobileServerTrovanelServers());
  reply.AddDouble("uploadMaxFileSize", RegGetHKLMTrovanelSvcMobileServerUploadMaxFileSizeMB() * 1024000.0);
  reply.AddBool("unregisterDeviceOnLogout", RegGetHKLMTrovanelSvcMobileServerUnregisterDeviceOnLogout());
  reply.AddDouble("sessionTimeOut", RegGetHKLMTrovanelSvcMobileServerSessionTimeout());
  reply.AddString("APNSClientCertificatePath", RegGetHKLMTrovanelSvcMobileServerAPNSClientCertificatePath());
  reply.AddString("imageConverterPath", GetImageConverterPath());
  return TRUE;
}

BOOL CSockHTTPServerTrovanel::HandleListSessionsRequest(const CString& request, const CJSon& json, CJSon& reply) {
  MOBILE_LOG(PRIORITY_INFO, "Request parameters for '%s':", request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Trace level : %s", Member(json, "traceLevel").GetString());
  CJSon list;
  list.CreateArray();
  CHTTPSessions& sessions = CHTTPSessions::Instance();
  // Held until the list is complete, because SessionItem works on references into the table. The
  // reply is sent after this handler has returned and the lock is free.
  SessionsLock held(sessions.Lock());
  for (INT_PTR i = 0; i < sessions.GetSize(); ++i) list.AppendJSon(SessionItem(sessions[i]));
  reply.AddJSon("sessionList", list);
  return TRUE;
}

// Turns one session into JSON with its id masked. When the session is an element of the shared
// table, the caller must hold the table's lock. Printers, activities and devices are left out when
// empty, so readers must expect those members to be absent.
CJSon CSockHTTPServerTrovanel::SessionItem(const CHTTPSession& session) {
  CJSon item;
  item.CreateObject();
  item.AddString("sessionId", MaskSessionId(session.m_sessionId));
  item.AddString("deviceOS", session.m_deviceOS);
  item.AddString("deviceId", session.m_deviceId);
  item.AddString("userName", session.m_userName);
  item.AddString("SID", session.m_sid);
  item.AddString("lastActive", FormatSessionTime(session.m_lastActivity));
  if (session.m_printers.GetSize() > 0) item.AddJSon("printerList", PrinterList(session.m_printers));
  if (session.m_activities.GetSize() > 0) {
    CJSon activities;
    activities.CreateArray();
    for (const CString& entry : session.m_activities) {
      CStringArrayEx parts(entry, '~');
      // An entry is date, request, result and message joined by '~'. One with fewer parts becomes
      // a plain string in the array, so the list may mix strings and objects.
      if (parts.GetSize() < 4) {
        activities.AppendString("Bad activity format");
        continue;
      }
      CJSon activity;
      activity.CreateObject();
      activity.AddString("Date", parts[0]);
      activity.AddString("SOR", parts[1]);
      activity.AddInt("result", std::atoi(parts[2]));
      // The message may hold '~' itself: it is all that follows the third one.
      int at = -1;
      // Each turn moves to the next '~'. In "d~login~1~a~b" they are found at 1, 7 and 9, so the
      // message starts at 10 and is "a~b", where parts[3] would hold only "a".
      for (int i = 0; i < 3; ++i) at = entry.Find('~', at + 1);
      activity.AddString("message", entry.Mid(at + 1));
      activities.AppendJSon(activity);
    }
    item.AddJSon("logActivities", activities);
  }
  if (session.m_registeredDevices.GetSize() > 0) {
    CJSon devices;
    devices.CreateArray();
    for (const CString& entry : session.m_registeredDevices) {
      // The parts are index, system, id and last connection. Missing ones at the end become empty
      // strings: "1@@ios@@abc" gives an empty lastConnection.
      CStringArrayEx parts(entry, CString("@@"));
      CJSon device;
      device.CreateObject();
      device.AddString("deviceIndex", parts.GetSize() > 0 ? parts[0] : CString());
      device.AddString("deviceOS", parts.GetSize() > 1 ? parts[1] : CString());
      device.AddString("deviceId", parts.GetSize() > 2 ? parts[2] : CString());
      device.AddString("lastConnection", parts.GetSize() > 3 ? parts[3] : CString());
      devices.AppendJSon(device);
    }
    item.AddJSon("registeredDevices", devices);
  }
  return item;
}

// TRUE means the file was sent as the response; FALSE means nothing was sent by this function's
// own reply path and that status and error are set for the caller.
BOOL CSockHTTPServerTrovanel::HandleFetchFileRequest(const CString& request, const char* body, unsigned length,
                                                     unsigned& status, CString& error) {
  UINT id = GetConnectionId();
  MOBILE_LOG(PRIORITY_INFO, "[%u] Processing a fetch file request", id);
  CJSon json;
  if (!ParseJSonBody(body, length, json, status, error)) return FALSE;
  CString sessionId = Member(json, "sessionId"), fileId = Member(json, "fileId");
  MOBILE_LOG(PRIORITY_INFO, "[%u] Request parameters for '%s':", id, request.GetString());
  MOBILE_LOG(PRIORITY_INFO, "  Session ID : %s", MaskSessionId(sessionId).GetString());
  MOBILE_LOG(PRIORITY_INFO, "  File ID    : %s", fileId.GetString());
  CHTTPSession session;
  if (sessionId.IsEmpty() || fileId.IsEmpty()) {
    status = 500;
    error = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 113);
    return FALSE;
  }
  // FindSession is not used here because this request reports an unknown session as HTTP 404, not
  // as a successToken.
  if (!CHTTPSessions::Instance().CopyById(sessionId, TRUE, m_peer.Source(), session)) {
    status = 404;
    error = MobileMessage(HTTP_SESSION_NO_LANGUAGE, 114, MaskSessionId(sessionId).GetString());
    return FALSE;
  }
  CString folder;
  // Each fetch gets its own folder, so two requests for files of the same name do not overwrite
  // each other.
  if (!CreateRequestFolder(ExpandEnvVars(m_tempFolder, FALSE), "fetch-", folder)) {
    status = 500;
    error.Format("Unable to create a folder in '%s' (%s)", m_tempFolder.GetString(), GetLastErrorText());
    MOBILE_LOG(PRIORITY_ERROR, "[%u] %s", id, error.GetString());
    return FALSE;
  }
  BOOL sent = FetchArchivedFile(session, fileId, folder, status, error);
  // Runs after success and failure alike, and only once FetchArchivedFile has returned, since the
  // file is sent from this folder.
  RemoveDirectoryTree(folder);
  return sent;
}

BOOL CSockHTTPServerTrovanel::FetchArchivedFile(const CHTTPSession& session, const CString& fileId,
                                                const CString& folder, unsigned& status, CString& error) {
  UINT id = GetConnectionId();
  CString path;
  {
    // The block ends the service connection before the file is sent, so a slow device does not
    // keep it open.
    ServiceClient service(*this);
    if (!ConnectPrintService(service.client, error)) {
      status = 500;
      MOBILE_LOG(PRIORITY_ERROR, "[%u] %s", id, error.GetString());
      return FALSE;
    }
    UINT number = DecimalNumber(fileId);
    MOBILE_LOG(PRIORITY_INFO, "[%u] Getting archived file id:%u for '%s' {%s}...", id, number,
               session.m_userName.GetString(), session.m_sid.GetString());
    // The transfer is limited to the recorded size of the file and to kFetchSeconds.
    SockZFileBound bound{RecordedSize(service.client, session.m_sid, number), kFetchSeconds};
    // 0 stands for an unknown size, so the upload limit takes its place and the transfer still has
    // an upper bound.
    if (!bound.maxBytes) bound.maxBytes = UploadLimitBytes();
    if (!service.client.GetUserArchivedFileFromId(session.m_sid, number, folder, path, bound)) {
      // Any failure of the transfer is answered as an invalid id, a passed limit included; the
      // service's own error text is not part of the message.
      status = 404;
      error.Format("Invalid file id:'%s'", fileId.GetString());
      MOBILE_LOG(PRIORITY_ERROR, "[%u] %s", id, error.GetString());
      return FALSE;
    }
  }
  MOBILE_LOG(PRIORITY_INFO, "[%u] Opening file '%s'...", id, path.GetString());
  unsigned bytes = 0;
  // path was filled in by the fetch above and lies in the request's folder, which the caller
  // deletes afterwards.
  if (!SendFile(path, "application/octet-stream", bytes)) {
    status = 404;
    error.Format("Unable to open file '%s' (%s)", path.GetString(), GetLastErrorText());
    MOBILE_LOG(PRIORITY_ERROR, "[%u] Fetch file request error:%s", id, error.GetString());
    return FALSE;
  }
  MOBILE_LOG(PRIORITY_INFO, "[%u] '%s' : total bytes sent: %u bytes", id, path.GetString(), bytes);
  return TRUE;
}
