/*
 * Checks a name and password through PAM, and offers helpers for language codes, catalogue texts
 * and the server's identity. CheckUserCredentials runs PamLogon, whose conversation callback hands
 * the password over when a PAM module prompts for it; a name that passes is then looked up for its
 * SID. No call leaves state behind for the next.
 */
#include "service/mobile/MobileCommon.h"

#include <security/pam_appl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/Module.h"
#include "productcommon/common/TrovanelCommon.h"
#include "service/mobile/MobileLog.h"

namespace {

// Answers every hidden prompt with the password, every other prompt with nothing.
int Conversation(int count, const pam_message** messages, pam_response** responses, void* password) {
  // PAM's side frees the array and each reply, so both must come from the malloc family; zeroed
  // entries leave resp null for the prompts not answered.
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) replies[i].resp = strdup(static_cast<const char*>(password));
  }
  *responses = replies;
  return PAM_SUCCESS;
}

BOOL PamLogon(LPCTSTR userName, LPCTSTR password) {
  pam_conv conversation{&Conversation, const_cast<char*>(password)};
  pam_handle_t* handle = nullptr;
  CString folder = TrovanelRootPath("etc/pam.d");
  int result = pam_start_confdir("trovanel", userName, &conversation, folder, &handle);
  if (result != PAM_SUCCESS) return FALSE;
  result = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  // The account check runs only after the password was accepted, so an expired account is refused
  // even with the right one.
  if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  // The error text needs the handle, so it is taken before pam_end.
  if (result != PAM_SUCCESS) MOBILE_LOG(PRIORITY_DEBUG, "PAM: %s", pam_strerror(handle, result));
  pam_end(handle, result);
  return result == PAM_SUCCESS;
}

}  // namespace

BOOL CheckUserCredentials(LPCTSTR userName, LPCTSTR password, CString& sid) {
  MOBILE_LOG(PRIORITY_INFO, "Checking provided credentials : '%s/%s'...", userName, "*****");
  BOOL logged = PamLogon(userName, password);
  MOBILE_LOG(PRIORITY_INFO, "LogonUser method returns '%s' (token:%08X)", logged ? "true" : "false", 0u);
  if (!logged) {
    MOBILE_LOG(PRIORITY_ERROR, "%s", "Error on LogonUser");
    return FALSE;
  }
  MOBILE_LOG(PRIORITY_INFO, "Token:%08X released.", 0u);
  // A right password is not enough: an account without a SID text is refused too.
  if (!GetAccountSidString(userName, sid)) {
    MOBILE_LOG(PRIORITY_ERROR, "Unable to get SID from account name '%s' (%s)", userName,
               GetLastErrorText());
    return FALSE;
  }
  return TRUE;
}

WORD GetLangIdFromCode(LPCTSTR code) {
  static const struct {
    const char* code;
    WORD language;
  } kCodes[] = {{"fr", 12}, {"fr_fr", 12}, {"fr_ca", 12}, {"en", 9},    {"en_us", 9}, {"en_uk", 9},
                {"en_ca", 9}, {"it", 16},  {"it_it", 16}, {"de", 7},    {"de_de", 7}, {"es", 10},
                {"es_es", 10}};
  for (const auto& row : kCodes) {
    if (CString(code).CompareNoCase(row.code) == 0) return row.language;
  }
  return 0xFFFF;
}

CString MobileMessage(WORD language, UINT id, ...) {
  CString format;
  // Anything but 12 becomes 9, so the 0xFFFF of an unknown code gives English.
  CTrovanelCommon::GetMessageText(format, language == 12 ? 12 : 9, 0, id);
  va_list args;
  va_start(args, id);
  CString text;
  // The catalogue text is the format string, so the caller's arguments must match its placeholders
  // in type and order, in both languages.
  text.FormatV(format, args);
  va_end(args);
  return text;
}

void GetServerVersionAndName(CString& version, CString& computerName) {
  version = MOBILE_SERVER_VERSION;
  computerName = GetLocalComputerName();
}
