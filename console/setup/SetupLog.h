// The logger of the console's start-up and setup ("net.brevok.Trovanel.TrovanelAdm.Main"), and the
// message boxes of the setup mode: there is no window to show them in, so their text goes to
// standard error and to the log.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

CLogger* SetupLog();

#define ADM_LOG(level, method, ...) \
  if (SetupLog()->GetLevel() >= (level)) SetupLog()->method(__VA_ARGS__)

#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L

// "<caption>: <text>" on standard error; with the logging flag also a line of the log.
void SetupMessageBox(LPCTSTR text, LPCTSTR caption, UINT icon, BOOL logged = TRUE);
