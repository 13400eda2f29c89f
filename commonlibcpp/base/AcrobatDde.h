// Drives a PDF reader through its DDE command interface (platform/Ddeml.h on Linux): starts the
// reader, opens a conversation on the topic "control" with the reader's service and sends bracketed
// commands. An object serves one thread and one conversation; failures leave a text for
// GetLastErrorString and nothing is logged.
#pragma once

#include <initializer_list>

#include "platform/Ddeml.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// The English text of a DDEML error code.
CString GetDdeErrorText(UINT code);

class CAcrobatDde {
 public:
  CAcrobatDde() = default;
  ~CAcrobatDde();
  CAcrobatDde(const CAcrobatDde&) = delete;
  CAcrobatDde& operator=(const CAcrobatDde&) = delete;

  BOOL Initialize();
  BOOL Uninitialize();
  // Starts the reader (every time) and opens the conversation, trying for 30 s.
  BOOL Connect(const char* readerPath);
  BOOL Disconnect();
  // One execute transaction; any failure is retried 10 times, 100 ms apart.
  BOOL Execute(const char* command);
  BOOL IsInitialized() const { return m_instance != 0; }
  BOOL IsConnected() const { return m_conversation != nullptr; }
  BOOL IsBusy() const { return m_busy; }
  CString GetLastErrorString() const { return m_lastError; }
  // "acroview", or "AcroViewR<n>" / "AcroViewA<n>" for the versions 10 to 14 named in the path.
  static CString GetServiceName(const char* readerPath);

  // An argument holding a double quote cannot be written in the command syntax: it is refused
  // (FALSE, nothing sent).
  BOOL DocOpen(const char* file);
  BOOL DocClose(const char* file);
  BOOL FilePrint(const char* file);
  BOOL FilePrintSilent(const char* file);
  BOOL FilePrintTo(const char* file, const char* printer, const char* driver, const char* port);
  BOOL AppExit();
  BOOL AppHide();
  BOOL AppShow();

  BOOL OpenAndPrintTo(const char* file, const char* printer, const char* driver, const char* port);
  BOOL OpenPrintToAndClose(const char* file, const char* printer, const char* driver, const char* port);

  // Whole conversations: FALSE at the first failed step (the destructor ends what was begun);
  // after the last step Disconnect and Uninitialize, TRUE.
  BOOL AcrobatOpenDocument(const char* readerPath, const char* file);
  BOOL AcrobatPrintDocument(const char* readerPath, const char* file, BOOL keepOpen);
  BOOL AcrobatPrintDocumentSilent(const char* readerPath, const char* file, BOOL keepOpen);
  BOOL AcrobatPrintDocumentTo(const char* readerPath, const char* file, BOOL keepOpen, const char* printer);
  BOOL AcrobatOpenPrintDocument(const char* readerPath, const char* file, BOOL keepOpen, BOOL print, BOOL silent);
  BOOL AcrobatHideReader(const char* readerPath);

 private:
  BOOL Command(const char* format, std::initializer_list<const char*> arguments);
  BOOL Start(const char* readerPath, const char* file);
  BOOL Finish(BOOL keepOpen, const char* file);
  BOOL Fail(const CString& text);

  DWORD m_instance = 0;
  HCONV m_conversation = nullptr;
  CString m_lastError = "No error";
  DWORD m_transactionTimeout = 3600000;
  BOOL m_busy = FALSE;
};
