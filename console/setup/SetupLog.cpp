/*
 * Messages reach standard error first and then, if asked, the log, through one logger that the
 * first call of SetupLog looks up and later calls reuse.
 */
#include "console/setup/SetupLog.h"

#include <cstdio>

#include "commonlibcpp/log/LogFactory.h"

CLogger* SetupLog() {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelAdm.Main");
  return s_log;
}

void SetupMessageBox(LPCTSTR text, LPCTSTR caption, UINT icon, BOOL logged) {
  fprintf(stderr, "%s: %s\n", caption, text);
  fflush(stderr);
  if (!logged) return;
  if (icon == MB_ICONERROR) {
    ADM_LOG(PRIORITY_ERROR, Error, "MessageBox[%s]: %s", caption, text);
  } else {
    ADM_LOG(PRIORITY_WARN, Warn, "MessageBox[%s]: %s", caption, text);
  }
}
