// A mail through the user's mail program: on Linux Simple MAPI is xdg-email (xdg-utils), run from an
// argument vector with the attachments, which opens the mail program's compose window. Its exit
// status becomes the MAPI result: 0 success, 3 (no mail program) the result of a missing library,
// 2 (file missing) an attachment not found, anything else a general failure; xdg-email cannot tell a
// cancel. One object serves one mail on one thread.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#define SUCCESS_SUCCESS 0
#define MAPI_USER_ABORT 1
#define MAPI_E_FAILURE 2
#define MAPI_E_ATTACHMENT_NOT_FOUND 11
#define MAPI_E_AMBIGUOUS_RECIPIENT 21

class CMapiMail {
 public:
  CMapiMail();
  ~CMapiMail();
  CMapiMail(const CMapiMail&) = delete;
  CMapiMail& operator=(const CMapiMail&) = delete;

  // TRUE when the mail program was found.
  BOOL Load(CString* error = nullptr);
  void Unload();
  BOOL AddAttachment(LPCTSTR path);
  BOOL AddRecipient(LPCTSTR name);
  // TRUE when sent (or cancelled); else FALSE with "!MapiError: <text>".
  BOOL SendMail(LPCTSTR subject, LPCTSTR note, CString* error = nullptr, BOOL dialog = TRUE);
  ULONG GetLastError() const { return m_lastResult; }
  static CString GetErrorText(ULONG code);
  CString GetLastErrorText() const { return GetErrorText(m_lastResult); }

 private:
  CString m_program;  // xdg-email; "" when not loaded
  ULONG m_session = 0;
  CStringArray m_attachments;
  CStringArray m_recipients;
  ULONG m_lastResult = SUCCESS_SUCCESS;
};
