// The discovery messages and the installed-module and server-version JSON of CTrovanelCommon.
#include "commonlibcpp/base/SystemUtils.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// The same word is the request and the reply: the server echoes it and ParseDiscoverReply tests
// for it, so client and server must keep it in step.
const char kWhoAreYou[] = "whoareyou";

// A null logger is allowed and simply logs nothing. The level is tested first so that quieter
// loggers are left alone.
void LogError(CLogger* logger, const CString& text) {
  if (logger && logger->GetLevel() >= PRIORITY_ERROR) logger->Error(text);
}

void LogInfo(CLogger* logger, const CString& text) {
  if (logger && logger->GetLevel() >= PRIORITY_INFO) logger->Info(text);
}

// Turns the reply into an error reply: status 1 with the reason, where success uses status 0. The
// same text goes to the log, so both ends see one wording.
void Fail(CLogger* logger, CJSon& reply, const CString& message) {
  reply.AddInt("status", 1);
  reply.AddString("message", message);
  LogError(logger, message);
}

}  // namespace

BOOL CTrovanelCommon::BuildDiscoverRequest(CJSon& request) {
  // An object is created only when the caller passes none, so members already in the request are
  // kept.
  if (!request.GetNode()) request.CreateObject();
  request.AddInt("version", 1);
  request.AddString("request", kWhoAreYou);
  return TRUE;
}

// Returns FALSE in two different situations: a request that is no JSON object leaves the reply
// untouched, while a wrong version or word fills it through Fail. The return value alone therefore
// does not tell whether there is a reply to send.
BOOL CTrovanelCommon::ProcessDiscoverRequest(CLogger* logger, const CJSon& request, CJSon& reply) {
  if (!request.IsObject()) {
    LogError(logger, "Discovery request ignored: not a JSON object");
    return FALSE;
  }
  if (!reply.GetNode()) reply.CreateObject();
  int version = request.GetInt("version");
  // The double is compared so that 1.5 is refused and not cut down to 1; the integer serves only
  // the error text.
  if (!request.IsNumber("version") || request.GetDouble("version") != 1.0) {
    Fail(logger, reply, FormatString("unknown version format:%u", static_cast<UINT>(version)));
    return FALSE;
  }
  CString word = request.GetString("request");
  LogInfo(logger, FormatString("Trying to parse '%s' request...", word.GetString()));
  if (word.CompareNoCase(kWhoAreYou) != 0) {
    Fail(logger, reply, FormatString("Unknown request '%s'", word.GetString()));
    return FALSE;
  }
  CJSon config, version_;
  config.CreateObject();
  InstalledModulesToJson(config);
  version_.CreateObject();
  ServerVersionToJson(version_);
  // The version object sits inside serverConfig and not beside it; ParseDiscoverReply looks for it
  // at that same place.
  config.AddJSon("serverVersion", version_);
  reply.AddInt("version", 1);
  // Sends the word back as the client spelled it, which is why the reply is compared without
  // regard to case too.
  reply.AddString("reply", word);
  reply.AddJSon("serverConfig", config);
  reply.AddInt("status", 0);
  reply.AddString("message", "request successfully processed");
  LogInfo(logger, "request successfully processed");
  return TRUE;
}

// Checks version and word before touching the server, so a refused reply leaves it unchanged and
// puts the reason in text. The status member is not read: replies made by Fail carry no version or
// reply member.
BOOL CTrovanelCommon::ParseDiscoverReply(TDiscoveredServer& server, const CJSon& reply, CString& text) {
  int version = reply.GetInt("version");
  if (version != 1) {
    text.Format("unknown version format:%u", static_cast<UINT>(version));
    return FALSE;
  }
  CString word = reply.GetString("reply");
  if (word.CompareNoCase(kWhoAreYou) != 0) {
    text.Format("Unknown reply '%s'", word.GetString());
    return FALSE;
  }
  CJSon config, version_;
  config.ReferTo(reply, "serverConfig");
  InstalledModulesFromJson(config, server.Modules);
  version_.ReferTo(config, "serverVersion");
  ServerVersionFromJson(version_, server.Version);
  text = "reply ok";
  return TRUE;
}

// These key names must match InstalledModulesFromJson letter for letter, so a new module needs a
// line in both.
void CTrovanelCommon::InstalledModulesToJson(CJSon& json) {
  json.AddBool("IsXenDesktop", IsXenDesktop() != 0);
  json.AddBool("TrovanelMonitorInstalled", IsTrovanelMonitorInstalled() != 0);
  json.AddBool("TrovanelArchiveInstalled", IsTrovanelArchiveInstalled() != 0);
  json.AddBool("TrovanelThinInstalled", IsTrovanelThinInstalled() != 0);
  json.AddBool("TrovanelSInstalled", IsTrovanelSInstalled() != 0);
  json.AddBool("TrovanelDInstalled", IsTrovanelDInstalled() != 0);
  json.AddBool("TrovanelMobileInstalled", IsTrovanelMobileInstalled() != 0);
}

void CTrovanelCommon::InstalledModulesFromJson(const CJSon& json, TInstalledModules& modules) {
  modules.IsXenDesktop = json.GetBool("IsXenDesktop") ? 1 : 0;
  modules.TrovanelMonitorInstalled = json.GetBool("TrovanelMonitorInstalled") ? 1 : 0;
  modules.TrovanelArchiveInstalled = json.GetBool("TrovanelArchiveInstalled") ? 1 : 0;
  modules.TrovanelThinInstalled = json.GetBool("TrovanelThinInstalled") ? 1 : 0;
  modules.TrovanelSInstalled = json.GetBool("TrovanelSInstalled") ? 1 : 0;
  modules.TrovanelDInstalled = json.GetBool("TrovanelDInstalled") ? 1 : 0;
  modules.TrovanelMobileInstalled = json.GetBool("TrovanelMobileInstalled") ? 1 : 0;
}

void CTrovanelCommon::ServerVersionToJson(CJSon& json) {
  json.AddString("serverName", GetLocalComputerName());
  // The full version is written out by hand, not joined: "4.7" and ".0220" together must give
  // "4.7.0220", so change all three literals at once.
  json.AddString("version", "4.7.0220");
  json.AddString("major", "4.7");
  json.AddString("revision", ".0220");
  // The compiler fills in the date and time at which this source file was compiled, so the value
  // moves only when this file is rebuilt.
  json.AddString("buildDate", __DATE__ "-" __TIME__);
}

void CTrovanelCommon::ServerVersionFromJson(const CJSon& json, TServerVersion& version) {
  version.serverName = json.GetString("serverName");
  version.version = json.GetString("version");
  version.major = json.GetString("major");
  version.revision = json.GetString("revision");
  version.buildDate = json.GetString("buildDate");
}
