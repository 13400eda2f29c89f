/*
 * Carries the settings of one section between the JSON object and the texts of a page. Load turns
 * the numbers into text, Check parses them and names the first one that fails, and Save runs Check
 * before its first write. The other values pass through without a check.
 */
#include "console/ui/MobileConfigValues.h"

#include "console/ui/SvcConfigValues.h"
#include "productcommon/settings/Settings.h"

#include <cctype>

namespace {

// The unsigned decimal of the text (blanks around it allowed); FALSE for anything else or above 2^32 - 1.
BOOL ParseUnsigned(const CString& text, DWORD& value) {
  CString trimmed = text;
  trimmed.Trim();
  if (trimmed.IsEmpty()) return FALSE;
  unsigned long long number = 0;
  for (int i = 0; i < trimmed.GetLength(); ++i) {
    // Signs are refused too, so "+5" and "-5" both fail. The cast is needed because isdigit is
    // undefined for negative char values other than EOF.
    if (!std::isdigit(static_cast<unsigned char>(trimmed[i]))) return FALSE;
    number = number * 10 + static_cast<unsigned>(trimmed[i] - '0');
    // Tested after each digit, so number reaches at most 42949672959 and a long row of digits
    // cannot wrap round the 64 bits.
    if (number > 0xFFFFFFFFull) return FALSE;
  }
  value = static_cast<DWORD>(number);
  return TRUE;
}

BOOL CheckRange(const CString& text, DWORD low, DWORD high, CString& message) {
  DWORD value = 0;
  if (!ParseUnsigned(text, value)) {
    message = "Enter a positive integer.";
    return FALSE;
  }
  if (value < low || value > high) {
    message.Format("Enter an integer between %u and %u.", low, high);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void CMobileConfigValues::Load(const CJSon& section) {
  CSvcConfigValues::SplitListenAddress(JSonGetTrovanelSvcMobileServerHTTPDListenAddr(section), listenAddress,
                                       listenPort);
  // Not limited on the way in: a stored 1000000 is shown as it is, and Check then refuses it.
  sessionTimeout = FormatString("%u", JSonGetTrovanelSvcMobileServerSessionTimeout(section));
  DWORD upload = JSonGetTrovanelSvcMobileServerUploadMaxFileSizeMB(section);
  // A stored 0 or 5000 becomes "1", and a later Save writes that 1 back unless the text is
  // changed.
  uploadMaxMB = FormatString("%u", upload < kUploadMin || upload > kUploadMax ? kUploadMin : upload);
  trovanelServers = JSonGetTrovanelSvcMobileServerTrovanelServers(section);
  imageConverterPath = JSonGetTrovanelSvcMobileServerImageConverterPath(section);
  imageConverterOptions = JSonGetTrovanelSvcMobileServerImageConverterOptions(section);
  libreOfficePath = JSonGetTrovanelSvcMobileServerLibreOfficePath(section);
  libreOfficeOptions = JSonGetTrovanelSvcMobileServerLibreOfficeOptions(section);
  debugMode = JSonGetTrovanelSvcMobileServerDebugMode(section);
}

BOOL CMobileConfigValues::Check(CString& message, EField& field) const {
  field = FieldNone;
  // With both numbers wrong only the time-out is reported. The message is left untouched when both
  // are right.
  if (!CheckRange(sessionTimeout, 0, kSessionTimeoutMax, message)) {
    field = FieldSessionTimeout;
  } else if (!CheckRange(uploadMaxMB, kUploadMin, kUploadMax, message)) {
    field = FieldUploadMax;
  }
  return field == FieldNone;
}

BOOL CMobileConfigValues::Save(CJSon& section, CString& message, EField& field) const {
  if (!Check(message, field)) return FALSE;
  DWORD timeout = 0, upload = 0;
  // The results need no test, as Check has just parsed the same texts. Blanks are lost here: " 30
  // " is stored as 30.
  ParseUnsigned(sessionTimeout, timeout);
  ParseUnsigned(uploadMaxMB, upload);
  JSonSetTrovanelSvcMobileServerHTTPDListenAddr(section,
                                                CSvcConfigValues::JoinListenAddress(listenAddress, listenPort));
  JSonSetTrovanelSvcMobileServerSessionTimeout(section, timeout);
  JSonSetTrovanelSvcMobileServerUploadMaxFileSizeMB(section, upload);
  JSonSetTrovanelSvcMobileServerTrovanelServers(section, trovanelServers);
  JSonSetTrovanelSvcMobileServerImageConverterPath(section, imageConverterPath);
  JSonSetTrovanelSvcMobileServerImageConverterOptions(section, imageConverterOptions);
  JSonSetTrovanelSvcMobileServerLibreOfficePath(section, libreOfficePath);
  JSonSetTrovanelSvcMobileServerLibreOfficeOptions(section, libreOfficeOptions);
  JSonSetTrovanelSvcMobileServerDebugMode(section, debugMode);
  return TRUE;
}
