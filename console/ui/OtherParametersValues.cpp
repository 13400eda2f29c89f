/*
 * Reads the language and the server's details from the configuration for display; Save writes back
 * only the language.
 */
#include "console/ui/OtherParametersValues.h"

#include "console/config/ConsoleMessages.h"
#include "productcommon/settings/Settings.h"

namespace {

constexpr const char* kSection = "PPOtherParameters";

CString TextOrNotAvailable(const CJSon& version, LPCTSTR key, WORD language) {
  CString text = version.GetString(key);
  return text.IsEmpty() ? CConsoleMessages::GetConsoleMessageText(language, 0, CONSOLE_MSG_NOT_AVAILABLE) : text;
}

}  // namespace

void COtherParametersValues::Load(const CJSon& config) {
  CJSon section;
  section.ReferTo(config, kSection);
  // Read first, because the replacement for an empty server text is fetched in this language.
  language = JSonGetTrovanelLanguage(section);
  CJSon version;
  version.ReferTo(config, "serverVersion");
  serverName = TextOrNotAvailable(version, "serverName", language);
  this->version = TextOrNotAvailable(version, "version", language);
  buildDate = TextOrNotAvailable(version, "buildDate", language);
}

void COtherParametersValues::Save(CJSon& config) const {
  CJSon section;
  // The section refers into config, so setting the language below changes config itself.
  section.ReferTo(config, kSection);
  JSonSetTrovanelLanguage(section, language);
}
