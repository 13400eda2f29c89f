#include "console/config/ConsoleMessages.h"

#include <cstdarg>

#include "productcommon/common/TrovanelCommon.h"

namespace {

struct TConsoleMessage {
  int index;
  LPCTSTR english;
  LPCTSTR french;
  LPCTSTR spanish;  // null: English
};

const TConsoleMessage kMessages[] = {
    {CONSOLE_MSG_CAPTION, "Trovanel Administrator", "Trovanel Administration", "Trovanel Administración"},
    {CONSOLE_MSG_NOT_AVAILABLE, "[Not available]", "[Non disponible]", nullptr},
    {CONSOLE_MSG_EXPORTED, "Server's configuration successfully exported to '%s'.",
     "Configuration du serveur exportée avec succès dans '%s'.", nullptr},
    {CONSOLE_MSG_CONNECT_FAILED, "Unable to connect to '%s' (%s)", "Impossible de se connecter à '%s' (%s)", nullptr},
    {CONSOLE_MSG_EXPORT_FAILED, "Unable to export server's configuration to '%s' (%s)",
     "Impossible d'exporter la configuration du serveur dans '%s' (%s)", nullptr},
    {CONSOLE_MSG_IMPORTED, "File '%s' successfully imported to '%s'.", "Fichier '%s' importé avec succès dans '%s'.",
     nullptr},
    {CONSOLE_MSG_PARSE_FAILED, "Unable to parse import file '%s' (%s)",
     "Impossible de lire le fichier d'import '%s' (%s)", nullptr},
    {CONSOLE_MSG_BAD_FORMAT, "Bad file format for '%s' [ExportDate:%s,ExportFrom:%s,Version:%u]",
     "Format de fichier incorrect pour '%s' [ExportDate:%s,ExportFrom:%s,Version:%u]", nullptr},
    {CONSOLE_MSG_SET_FAILED, "Unable to set server's configuration to '%s' (%s)",
     "Impossible d'appliquer la configuration du serveur à '%s' (%s)", nullptr},
    {CONSOLE_MSG_IMPORT_ERRORS, "Errors while importing configuration (%s)",
     "Erreurs lors de l'import de la configuration (%s)", nullptr},
};

const TConsoleMessage* Find(int index) {
  for (const TConsoleMessage& message : kMessages) {
    if (message.index == index) return &message;
  }
  return nullptr;
}

}  // namespace

CString CConsoleMessages::GetConsoleMessageText(WORD language, int level, int index) {
  const TConsoleMessage* message = Find(index);
  if (!message) {
    return FormatString(language == 12 ? "[ID Msg (%u) non défini]" : "[Msg ID (%u) not defined]",
                        static_cast<unsigned>(index));
  }
  WORD chosen = 0xFFFF;
  LPCTSTR text = message->english;
  if (language == 12) {
    chosen = 12;
    text = message->french;
  } else if (language == 10 && message->spanish) {
    chosen = 10;
    text = message->spanish;
  }
  return CString(CTrovanelCommon::GetMessageLevelPrefix(chosen, level)) + text;
}

CString CConsoleMessages::Format(WORD language, int index, ...) {
  CString format = GetConsoleMessageText(language, 0, index);
  CString text;
  va_list args;
  va_start(args, index);
  text.FormatV(format, args);
  va_end(args);
  return text;
}
