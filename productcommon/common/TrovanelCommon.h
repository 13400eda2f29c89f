// Helpers of the product common layer.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/settings/ConfigSections.h"

class CTrovanelCommon {
 public:
  // "host[:port[:...]]": the port is the second piece when there is one, else the default.
  static void SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port);

  // Binds the common layer's logger "net.brevok.Trovanel.Common" (once) and keeps the program name.
  static void Init(LPCTSTR programName);
  static CString GetProgramName();

  // The "{CRYPTED_VALUE}" form of the text under the installation's key; "" for an empty text, and
  // "" when the key cannot be read (the reason is logged by the stored-value code).
  static CString GetCryptedValue(LPCTSTR text);

  // The message's text in the language (12 French, 10 Spanish, 16 Italian where the message has
  // such a text, English otherwise), after the level's prefix; "[Msg ID (%u) not defined]" (French
  // "[ID Msg (%u) non défini]") without prefix for an id the catalogue lacks.
  static CString& GetMessageText(CString& text, WORD language, int level, UINT id);
  static LPCTSTR GetMessageLevelPrefix(WORD language, int level);
  // Messages 59 and 68 in every language of the catalogue, for recognising what a console sends.
  static TConsoleTexts GetConsoleTexts();

  // The REG_DWORD TrovanelThinInstalled of HKLM Software\Brevok\Trovanel; 0 when missing.
  static DWORD IsTrovanelThinInstalled();
  // The name of a virtual-channel command code for log lines: "GetVersion" for 9 ..., "" for 0xFFFF,
  // "[Unknown VC command]" for a code without a name.
  static LPCTSTR GetVCCommandName(WORD command);
};
