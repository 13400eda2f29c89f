#include "productcommon/common/TrovanelCommon.h"

#include <mutex>

#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/log/LogFactory.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/RegistryValue.h"
#include "productcommon/settings/SettingsPaths.h"

void CTrovanelCommon::SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port) {
  CString all(text);
  port = defaultPort;
  int colon = all.Find(':');
  if (colon < 0) {
    host = all;
    return;
  }
  host = all.Left(colon);
  int next = all.Find(':', colon + 1);
  port = next < 0 ? all.Mid(colon + 1) : all.Mid(colon + 1, next - colon - 1);
}

namespace {

// The rows of the service catalogue that the configuration store needs; a text missing in a
// language is null.
struct TMessage {
  UINT id;
  LPCTSTR english, french, spanish, italian;
};

const TMessage kMessages[] = {
    {59, "[Last choosen printer]", "[Dernière imprimante choisie]", nullptr, nullptr},
    {68, "Trovanel printing on workstation", "Impression Trovanel sur le poste client", nullptr, nullptr},
};

// The languages of the catalogue: English (the default language), French, Spanish, Italian.
const WORD kLanguages[] = {0xFFFF, 12, 10, 16};

const TMessage* FindMessage(UINT id) {
  for (const TMessage& message : kMessages) {
    if (message.id == id) return &message;
  }
  return nullptr;
}

// The text of the language and the language it is in (0xFFFF for English).
LPCTSTR ChooseText(const TMessage& message, WORD language, WORD& chosen) {
  LPCTSTR text = language == 12 ? message.french : language == 10 ? message.spanish
                 : language == 16 ? message.italian : nullptr;
  chosen = text ? language : 0xFFFF;
  return text ? text : message.english;
}

std::mutex g_initLock;
CString g_programName;

}  // namespace

void CTrovanelCommon::Init(LPCTSTR programName) {
  CCommonLogger::Bind(CLogFactory::Instance().GetLogger("net.brevok.Trovanel.Common"));
  std::lock_guard<std::mutex> hold(g_initLock);
  g_programName = programName;
}

CString CTrovanelCommon::GetProgramName() {
  std::lock_guard<std::mutex> hold(g_initLock);
  return g_programName;
}

CString CTrovanelCommon::GetCryptedValue(LPCTSTR text) {
  CString crypted;
  return CryptValue(text, crypted) ? crypted : CString();
}

LPCTSTR CTrovanelCommon::GetMessageLevelPrefix(WORD language, int level) {
  switch (level) {
    case 0: return "";
    case 1: return "[Info]    ";
    case 2: return "[Warning] ";
    case 3: return language == 12 ? "[Erreur]  " : "[Error]   ";
    case 4: return "[Debug]   ";
    default: return "[!Undefined msg level!] ";
  }
}

CString& CTrovanelCommon::GetMessageText(CString& text, WORD language, int level, UINT id) {
  const TMessage* message = FindMessage(id);
  if (!message) {
    text.Format(language == 12 ? "[ID Msg (%u) non défini]" : "[Msg ID (%u) not defined]", id);
    return text;
  }
  WORD chosen = 0xFFFF;
  LPCTSTR body = ChooseText(*message, language, chosen);
  text = CString(GetMessageLevelPrefix(chosen, level)) + body;
  return text;
}

TConsoleTexts CTrovanelCommon::GetConsoleTexts() {
  TConsoleTexts texts;
  CString text;
  for (WORD language : kLanguages) {
    texts.lastChosenPrinter.Add(GetMessageText(text, language, 0, 59));
    texts.sendToLabel.Add(GetMessageText(text, language, 0, 68));
  }
  return texts;
}

DWORD CTrovanelCommon::IsTrovanelThinInstalled() {
  DWORD installed = 0;
  ReadRegistryValue(HKEY_LOCAL_MACHINE, SETTING_PATH_Root, "TrovanelThinInstalled", installed);
  return installed;
}

LPCTSTR CTrovanelCommon::GetVCCommandName(WORD command) {
  static const struct {
    WORD code;
    LPCTSTR name;
  } kNames[] = {{0, "NACK"},          {1, "ACK"},          {9, "GetVersion"},     {10, "FileCreate"},
                {11, "FileOpen"},     {12, "FileClose"},   {13, "FileWrite"},     {14, "FileRead"},
                {15, "FileDelete"},   {16, "FileMove"},    {17, "FileSetTime"},   {18, "FileGetTime"},
                {19, "FileGetSize"},  {20, "FileExists"},  {30, "DirCreate"},     {31, "DirRemove"},
                {32, "DirExists"},    {40, "EnvSet"},      {41, "EnvGet"},        {50, "RegOpen"},
                {51, "RegClose"},     {52, "RegSetValue"}, {53, "RegGetValue"},   {60, "FilePrint"},
                {70, "FileExecute"},  {80, "WriteLog"},    {90, "EnumDrives"},    {120, "EnumPrinters"},
                {130, "WinPrinterOpen"}, {131, "WinPrinterClose"}, {134, "WinPrinterWrite"}, {0xFFFF, ""}};
  for (const auto& entry : kNames) {
    if (entry.code == command) return entry.name;
  }
  return "[Unknown VC command]";
}
