// Alert mails and the push notifications of archived documents.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/base/TextUtils.h"
#include "commonlibcpp/net/AppleApis.h"
#include "productcommon/common/GoogleApis.h"
#include "productcommon/common/SMTPConnection.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/Settings.h"

namespace {

// Sends alert mails over SMTP and push notifications to a user's registered devices. SendAlert
// filters by type and the configured mask, then hands the stored mail settings to SendAlertMail,
// which connects, builds the message from catalogue texts and logs its own failures once the
// settings are filled in. SendPushNotifications works on a copy of the gateway addresses that
// SetPushGateways may change, then picks the Google or Apple interface for each device. Neither
// path retries a failed send.
CLogger* Log() { return CCommonLogger::Get(); }

CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// Guards both gateway strings together, so a sender never pairs a new Google URL with an old Apple
// gateway from the same SetPushGateways call.
std::mutex g_gatewaysLock;
CString g_googleUrl = "https://fcm.googleapis.com/fcm/send";
CString g_appleGateway = "gateway.sandbox.push.apple.com:2195";

// The process's value, else this account's: Linux does not set it.
CString UserName() {
  CString name = GetEnvVar("USERNAME");
  if (!name.IsEmpty()) return name;
  // The record lies in storage the C library reuses, so the name is copied out at once. An account
  // without an entry gives an empty name.
  const passwd* account = getpwuid(geteuid());
  return account ? CString(account->pw_name) : CString();
}


}  // namespace

void CTrovanelCommon::SetPushGateways(LPCTSTR googleUrl, LPCTSTR appleGateway) {
  std::lock_guard<std::mutex> guard(g_gatewaysLock);
  if (googleUrl) g_googleUrl = googleUrl;
  if (appleGateway) g_appleGateway = appleGateway;
}

void CTrovanelCommon::SendAlert(WORD language, const CString& message, UINT type) {
  // 99001 is the "[None]" row of the alert table. It needs its own test because the modulo below
  // would map it to an ordinary mask bit.
  if (type == 99001) return;
  DWORD mask = RegGetHKLMTrovanelAlertsType();
  // Type n uses bit (n - 1) mod 32: type 3 needs mask value 4, and 99002 lands on bit 25. Type 0
  // is excluded first, since 0 - 1 would wrap round in unsigned arithmetic and still choose a bit.
  if (mask == 0 || type == 0 || (mask & (1u << ((type - 1) % 32))) == 0) return;
  CString error;
  SendAlertMail(RegGetHKLMTrovanelAlertSMTPServer(), RegGetHKLMTrovanelAlertFrom(),
                RegGetHKLMTrovanelAlertRecipientsList(), language, message, type, error);
}

BOOL CTrovanelCommon::SendAlertMail(const CString& server, const CString& from, const CString& recipients,
                                    WORD language, const CString& message, UINT type, CString& error) {
  // Incomplete settings mean that no mail is wanted: FALSE comes back with error unchanged and
  // nothing logged.
  if (server.IsEmpty() || from.IsEmpty() || recipients.IsEmpty()) return FALSE;
  // SMTP is a line-based protocol, so a line break inside an address would end its line early and
  // turn the rest into separate commands or headers.
  if (recipients.FindOneOf("\r\n") >= 0 || from.FindOneOf("\r\n") >= 0) {
    error = FormatString("Unable to send mail to '%s' (%s)", recipients.GetString(), "line break in an address");
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  CString computer = GetEnvVar("COMPUTERNAME"), user = UserName();
  int colon = server.Find(':');
  CString host = colon < 0 ? server : server.Left(colon);
  // Without a colon the standard SMTP port 25 is used; "relay:587" gives host "relay" and port
  // 587. Text that does not start with a number reads as port 0.
  UINT port = colon < 0 ? 25 : static_cast<UINT>(std::strtoul(server.Mid(colon + 1), nullptr, 10));
  CSMTPConnection connection;
  if (!connection.Connect(host, port)) {
    error = FormatString("Unable to connect to smtp server '%s' (%s)", server.GetString(),
                         connection.GetLastCommandResponse().GetString());
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
    return FALSE;
  }
  CSMTPMessage mail;
  mail.From.Address = from;
  CStringArrayEx parts;
  parts.Split(recipients, ",");
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
    CSMTPAddress to;
    to.Address = parts.GetItem(i);
    mail.To.Add(to);
  }
  CString source, name;
  // The result is not needed: for a type outside the table, name receives a text saying so and
  // source stays empty, and the mail is still sent.
  GetAlertType(type, source, name);
  mail.Subject = FormatMessageWithLevel(language, 0, 62, "Trovanel", computer.GetString());
  // The formatter's buffer is replaced by its next call on this thread, so each text is copied
  // into a CString before the following line is formatted.
  mail.Body = CString(FormatMessageWithLevel(language, 0, 63, source.GetString())) + "\n";
  mail.Body += CString(FormatMessageWithLevel(language, 0, 64, user.GetString())) + "\n";
  mail.Body += CString(FormatMessageWithLevel(language, 0, 65, name.GetString())) + "\n";
  mail.Body += CString(FormatMessageWithLevel(language, 0, 66, message.GetString())) + "\n";
  BOOL sent = connection.SendMessage(mail);
  if (!sent) {
    // The server's reply is read before Disconnect, while the failed send is still the latest
    // exchange.
    error = FormatString("Unable to send mail to '%s' (%s)", recipients.GetString(),
                         connection.GetLastCommandResponse().GetString());
    LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "%s", error.GetString());
  }
  connection.Disconnect();
  return sent;
}

BOOL CTrovanelCommon::SendPushNotifications(CLogger* logger, LPCTSTR sid, LPCTSTR userName, LPCTSTR text, int,
                                            const CArchiveOwner::CDevices& devices, WORD, BOOL simulation) {
  BOOL result = TRUE, registered = FALSE;
  CString googleUrl, appleGateway;
  {
    // The lock covers only the copying. Sending may wait on the network, and holding the lock that
    // long would block SetPushGateways.
    std::lock_guard<std::mutex> guard(g_gatewaysLock);
    googleUrl = g_googleUrl;
    appleGateway = g_appleGateway;
  }
  for (const CArchiveOwner::CDevice& device : devices) {
    // A device with neither system nor id is an empty slot and is passed over without a log line.
    if (device.OS.IsEmpty() && device.DeviceId.IsEmpty()) continue;
    // An id shorter than 32 characters is skipped with a warning and does not count as registered,
    // so a user with only such ids also gets the closing warning.
    if (device.DeviceId.GetLength() < 32) {
      LOG_IF_ENABLED(logger, PRIORITY_WARN, "Notification to device index [%s] as it is not valid", device.SlotName.GetString());
      continue;
    }
    registered = TRUE;
    LOG_IF_ENABLED(logger, PRIORITY_INFO, "Sending notification to [%s]%s ...", device.OS.GetString(),
             device.DeviceId.GetString());
    CString error;
    BOOL sent = TRUE;
    if (device.OS == "android") {
      // Simulation leaves the loop step here, before the settings are read, so neither the success
      // nor the failure line below is written.
      if (simulation) {
        LOG_IF_ENABLED(logger, PRIORITY_INFO, "Notification for Google API won't be sent as we are in simulation mode...");
        continue;
      }
      CGoogleApis google;
      sent = google.SendNotification(googleUrl, RegGetHKLMTrovanelSvcMobileServerGoogleAppAuthorizationId(),
                                     device.DeviceId, text, error);
    } else if (device.OS == "ios") {
      if (simulation) {
        LOG_IF_ENABLED(logger, PRIORITY_INFO, "Notification for Apple API won't be sent as we are in simulation mode...");
        continue;
      }
      CAppleApis apple;
      CString password = GetDecryptedValue(RegGetHKLMTrovanelSvcMobileServerAPNSClientCertificatePassword());
      sent = apple.SendNotification(RegGetHKLMTrovanelSvcMobileServerAPNSClientCertificatePath(), password,
                                    appleGateway, device.DeviceId, Text(text), error);
    } else {
      // An unknown system is logged as an error but does not make the result FALSE, which is
      // reserved for sends that were tried and failed.
      LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to send notification as DeviceOS not supported: %s",
               device.OS.GetString());
      continue;
    }
    if (!sent) {
      // One failure fixes the result at FALSE, and the loop goes on to the remaining devices.
      result = FALSE;
      LOG_IF_ENABLED(logger, PRIORITY_ERROR, "Unable to send notification to {%s}/%s (%s)", Text(sid).GetString(),
               Text(userName).GetString(), error.GetString());
    } else {
      LOG_IF_ENABLED(logger, PRIORITY_INFO, "Notification has been sent to {%s}/%s with '[%s]%s' successfully",
               Text(sid).GetString(), Text(userName).GetString(), device.OS.GetString(), device.DeviceId.GetString());
    }
  }
  // Having no usable device is only a warning; the function still returns TRUE.
  if (!registered) {
    LOG_IF_ENABLED(logger, PRIORITY_WARN, "Unable to notify user {%s}/%s as no deviceId registered yet", Text(sid).GetString(),
             Text(userName).GetString());
  }
  return result;
}
