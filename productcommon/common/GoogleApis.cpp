/*
 * Builds a JSON message for one device, posts it and judges the reply. The two public methods
 * differ only in the shape of the body; both hand the compact text to Send, which opens the
 * internet session if needed, posts the UTF-8 bytes with the key in a header, and reads the counts
 * in the answer. A failure at any of these steps returns FALSE with the reason in the caller's
 * error text, which success leaves untouched.
 */
#include "productcommon/common/GoogleApis.h"

#include <cstdlib>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/log/LogFactory.h"

namespace {

CLogger* Log() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.common.HTTP");
  return s_log;
}

CString Text(LPCTSTR text) { return CString(text ? text : ""); }

CString Compact(const CJSon& json) {
  // The printed text is a C allocation owned by this function, so it is copied into the string and
  // then freed; a null result becomes an empty text.
  char* text = JSonPrintUnformatted(json.GetNode());
  CString compact(text ? text : "");
  std::free(text);
  return compact;
}

}  // namespace

BOOL CGoogleApis::SendNotification(LPCTSTR url, LPCTSTR serverKey, LPCTSTR registrationId, LPCTSTR text,
                                   CString& error) {
  CJSon body, notification;
  body.CreateObject();
  notification.CreateObject();
  body.AddString("to", Text(registrationId));
  notification.AddString("body", Text(text));
  body.AddJSon("notification", notification);
  return Send(url, serverKey, registrationId, Compact(body), error);
}

BOOL CGoogleApis::SendDataNotification(LPCTSTR url, LPCTSTR serverKey, LPCTSTR registrationId, LPCTSTR text,
                                       CString& error) {
  CJSon body, ids, data;
  body.CreateObject();
  ids.CreateArray();
  data.CreateObject();
  // This body takes a list of ids, so the single id is wrapped in an array; the reply is still
  // about one device.
  ids.AppendString(Text(registrationId));
  body.AddJSon("registration_ids", ids);
  data.AddString("message", Text(text));
  body.AddJSon("data", data);
  return Send(url, serverKey, registrationId, Compact(body), error);
}

BOOL CGoogleApis::Send(LPCTSTR url, LPCTSTR serverKey, LPCTSTR registrationId, const CString& json, CString& error) {
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Sending Google Notification for registration id:'%s'...",
                 Text(registrationId).GetString());
  // The session is opened on the first send and kept, so later sends through the same object skip
  // this step.
  if (!IsConnected() && !OpenInternet("BrevokHttpAgent/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)) {
    error = GetLastErrorText();
    return FALSE;
  }
  CString headers = "Authorization: key=" + Text(serverKey) + "\r\nContent-Type: application/json; charset=utf-8";
  CString utf8;
  // The length passed to the request must come from this converted text: a character outside ASCII
  // takes more than one byte in UTF-8.
  ToUTF8(json, utf8);
  LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "JSon : '%s'", json.GetString());
  if (Log() && Log()->GetLevel() >= PRIORITY_DEBUG) {
    Log()->Dump(PRIORITY_DEBUG, "datas", reinterpret_cast<const BYTE*>(utf8.GetString()), utf8.GetLength());
  }
  CHTTPResponse response;
  if (!HttpGet(response, "POST", Text(url), headers, static_cast<DWORD>(headers.GetLength()), utf8.GetString(),
               static_cast<DWORD>(utf8.GetLength()), 0, HTTPEX_REQUEST_FLAGS, 0, 0)) {
    // The error text is fetched before the logging below, which could replace the last error.
    error = FormatString("Error while sending HTTP Request (%s)", GetLastErrorText().GetString());
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Google Notification sent for registration id:'%s'",
                 Text(registrationId).GetString());
  std::string block(32767, '\0');
  DWORD read = 0;
  // A reply with no bytes counts as a failure too, since there would be no counts to judge.
  if (!response.m_request->Read(block.data(), static_cast<DWORD>(block.size()), &read) || read == 0) {
    error = FormatString("Google notification error: unable to read internet stream : %s", ::GetLastErrorText());
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
    response.Close();
    return FALSE;
  }
  response.Close();
  // Cut to the bytes received, so that the JSON text ends where the reply does.
  block.resize(read);
  if (Log() && Log()->GetLevel() >= PRIORITY_DEBUG) {
    Log()->Dump(PRIORITY_DEBUG, "Google notification respond", reinterpret_cast<const BYTE*>(block.data()), read);
  }
  CJSon reply(block.c_str());
  int success = reply.GetInt("success"), failure = reply.GetInt("failure");
  CString message;
  CJSon results;
  results.ReferTo(reply, "results");
  // Without a results array the message stays empty; the verdict rests on the two counts, not on
  // this text.
  if (results.IsArray() && results.GetCount() > 0) {
    CJSon first;
    first.ReferTo(results, 0);
    message = first.GetString("error");
  }
  LOG_IF_ENABLED(Log(), PRIORITY_INFO, "Google gcm returns: success:%d, failure:%d, error:'%s'", success, failure,
                 message.GetString());
  // With one id per request, success:1 and failure:0 passes, while success:0 and failure:1 fails
  // with the message of the first result.
  if (success == 0 || failure == 1) {
    error = FormatString("Notification message not properly sent (message:%s)", message.GetString());
    return FALSE;
  }
  return TRUE;
}
