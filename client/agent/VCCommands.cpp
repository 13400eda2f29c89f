/*
 * Formats a handler's failure, logs it and returns FALSE to pass on.
 */
#include "client/agent/VCCommands.h"

BOOL CVCCommands::Fail(CString& error, LPCTSTR command, LPCTSTR reason) const {
  error.Format("%s: %s", command, reason);
  m_context.Log(PRIORITY_ERROR, "%s", error.GetString());
  return FALSE;
}
