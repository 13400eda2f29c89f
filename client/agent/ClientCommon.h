// The client's own forms of two product helpers: the built-in logging configuration of the client
// drivers and plug-ins, and the reader-path look-up that also knows the reader 99 of the client settings.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CLIENT_READER_REGISTERED 89
#define CLIENT_READER_SPECIFIC 99

class CClientCommon {
 public:
  // DefaultAppender (a FileAppender with no file: the driver start names it) with "%d [%-5p] %m %n"
  // for "net.brevok.Trovanel" at Info; the root at Error without appender.
  static const char* GetLoggerConfigClient();
  // Reader 89: the program registered for ".pdf" files. Reader 99: "AnotherReader" of the client
  // configuration's section "Trovanel", else the machine AnotherReader when it exists (even empty), else
  // the user's. TRUE for both, also with an empty path; FALSE with message 47 for any other reader.
  static BOOL GetReaderPath(WORD language, int reader, CString& path, CString& error);
};
