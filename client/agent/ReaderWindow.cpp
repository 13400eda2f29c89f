#include "client/agent/ReaderWindow.h"

#include "client/agent/ClientMessages.h"
#include "commonlibcpp/base/SystemUtils.h"

void CReaderWindow::ShowReaderWindow(LPCTSTR from, int, BOOL minimise) const {
  if (m_context.IsDebug()) {
    m_context.Log(PRIORITY_DEBUG, "%s",
                  CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), minimise ? 134 : 132, from));
  }
  if (GetEnvVar("DISPLAY").IsEmpty()) {
    m_context.Log(PRIORITY_DEBUG, "No X display: the reader's window is left alone");
    return;
  }
  m_context.Log(PRIORITY_DEBUG, "Reader windows are not moved on this display");
}

CString CReaderWindow::GetShowWindowName(int value) {
  switch (value) {
    case 0:
      return "SW_HIDE";
    case 1:
      return "SW_SHOWNORMAL";
    case 2:
      return "SW_SHOWMINIMIZED";
    case 3:
      return "SW_SHOWMAXIMIZED";
    case 7:
      return "SW_SHOWMINNOACTIVE";
    case 8:
      return "SW_SHOWNA";
    case 10:
      return "SW_SHOWDEFAULT";
  }
  CString name;
  name.Format("ShowValue:%d", value);
  return name;
}
