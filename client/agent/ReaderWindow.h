// The reader's window after a preview or a print: waited for, then restored and maximised in front of
// the user, or minimised out of the way. Without an X display there are no windows to handle: a Debug
// line says so and nothing waits.
#pragma once

#include "client/agent/ClientContext.h"

class CReaderWindow {
 public:
  explicit CReaderWindow(const CClientContext& context) : m_context(context) {}

  // from: "preview", "dde" or "print".
  void ShowReaderWindow(LPCTSTR from, int delay, BOOL minimise) const;
  // "SW_SHOWNORMAL" ..., or "ShowValue:%d".
  static CString GetShowWindowName(int value);

 private:
  const CClientContext& m_context;
};
