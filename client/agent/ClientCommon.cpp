#include "client/agent/ClientCommon.h"

#include "client/agent/ClientContext.h"
#include "client/agent/ClientMessages.h"
#include "client/agent/ClientSettings.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/ToolLocations.h"

const char* CClientCommon::GetLoggerConfigClient() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
         "<logger:configuration replace=\"false\">\r\n"
         "    <appender name=\"DefaultAppender\" class=\"FileAppender\">\r\n"
         "        <layout class=\"PatternLayout\">\r\n"
         "            <param name=\"ConversionPattern\" value=\"%d [%-5p] %m %n\"/>\r\n"
         "        </layout>\r\n"
         "    </appender>\r\n"
         "    <category name=\"net.brevok.Trovanel\" additivity=\"false\">\r\n"
         "        <priority value=\"info\"/>\r\n"
         "        <appender-ref ref=\"DefaultAppender\"/>\r\n"
         "    </category>\r\n"
         "    <root>\r\n"
         "        <priority value=\"error\"/>\r\n"
         "    </root>\r\n"
         "</logger:configuration>\r\n";
}

BOOL CClientCommon::GetReaderPath(WORD language, int reader, CString& path, CString& error) {
  path.Format("[Reader not defined %u]", static_cast<UINT>(reader));
  if (reader == CLIENT_READER_REGISTERED) {
    path = GetReaderPathFromHKeyClassesRoot(error);
    return TRUE;
  }
  if (reader != CLIENT_READER_SPECIFIC) {
    error = CClientMessages::FormatMessageNoLevel(language, 47, reader);
    return FALSE;
  }
  char configured[MAX_PATH + 1] = {0};
  CClientContext::Instance().getProfileString("Trovanel", "AnotherReader", "", configured, sizeof(configured));
  if (configured[0]) {
    path = configured;
    return TRUE;
  }
  if (!RegQueryHKLMTrovanelClientSpecificReader(path)) path = RegGetHKCUTrovanelClientSpecificReader();
  return TRUE;
}
