/*
 * Sends mail by running xdg-email and reports the outcome in MAPI result codes. The constructor
 * looks the program up; attachments and recipients are then collected, and SendMail turns them
 * into one command line and waits for it to end. Both lists survive a send and stay until Unload
 * empties them, so a second SendMail repeats them.
 */
#include "client/agent/MapiMail.h"

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "productcommon/settings/ProgramLookup.h"

namespace {

const char* const kNotLoaded = "!MapiError: Unable to initialise MAPI send.";

// Indexed by MAPI code, so the order must stay. The null at 7 holds the place of a code without a
// text.
const char* const kTexts[] = {"MAPI Sucsess",
                              "MAPI User abort",
                              "MAPI General Failure",
                              "MAPI Logon failure",
                              "MAPI Disk full",
                              "MAPI Insufficient memory",
                              "MAPI Access denied",
                              nullptr,
                              "MAPI Too many sessions",
                              "MAPI Too many files",
                              "MAPI Too may recipients",
                              "MAPI Attachment not found",
                              "MAPI Attachment Open failure",
                              "MAPI Attachment Write failure",
                              "MAPI Unknown recipient",
                              "MAPI Bad ReciYype",
                              "MAPI No messages",
                              "MAPI Invalid message",
                              "MAPI Text too large",
                              "MAPI Invalid session",
                              "MAPI Type not supported",
                              "MAPI Ambiguous recipient",
                              "MAPI Message in use",
                              "MAPI Network failure",
                              "MAPI Invalid edit fields",
                              "MAPI Invalid recipient(s)",
                              "MAPI not supported"};

// Exit status 3 of xdg-email means that a tool it needs was not found. MAPI_E_AMBIGUOUS_RECIPIENT
// stands for that here, and SendMail reports it with the same text as a missing xdg-email.
ULONG ResultOfExit(DWORD status) {
  switch (status) {
    case 0:
      return SUCCESS_SUCCESS;
    case 2:
      return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 3:
      return MAPI_E_AMBIGUOUS_RECIPIENT;
  }
  return MAPI_E_FAILURE;
}

}  // namespace

CMapiMail::CMapiMail() { Load(); }

CMapiMail::~CMapiMail() { Unload(); }

// The constructor calls this without an error text; a caller that wants the reason can call it
// again.
BOOL CMapiMail::Load(CString* error) {
  m_program = CProgramLookup::FindProgram("xdg-email");
  if (m_program.IsEmpty() && error) *error = kNotLoaded;
  return !m_program.IsEmpty();
}

void CMapiMail::Unload() {
  m_program.Empty();
  m_attachments.RemoveAll();
  m_recipients.RemoveAll();
}

BOOL CMapiMail::AddAttachment(LPCTSTR path) {
  m_attachments.Add(path);
  return TRUE;
}

BOOL CMapiMail::AddRecipient(LPCTSTR name) {
  m_recipients.Add(name);
  return TRUE;
}

BOOL CMapiMail::SendMail(LPCTSTR subject, LPCTSTR note, CString* error, BOOL) {
  if (m_program.IsEmpty()) {
    m_lastResult = MAPI_E_AMBIGUOUS_RECIPIENT;
    if (error) *error = kNotLoaded;
    return FALSE;
  }
  std::vector<CString> argv = {m_program, "--subject", subject, "--body", note};
  for (int i = 0; i < m_attachments.GetSize(); ++i) argv.insert(argv.end(), {"--attach", m_attachments[i]});
  // As mailto addresses, so that no name can read as an option.
  for (int i = 0; i < m_recipients.GetSize(); ++i) argv.push_back("mailto:" + m_recipients[i]);
  HANDLE process = StartProcess(argv, nullptr);
  // Stays 4 if the process could not be started, which ResultOfExit turns into MAPI_E_FAILURE.
  DWORD status = 4;
  if (process) {
    // Blocks the caller until the program ends, since the exit code is final only then. The handle
    // must stay open until the code is read.
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
  }
  m_lastResult = ResultOfExit(status);
  if (m_lastResult == SUCCESS_SUCCESS) return TRUE;
  if (error) {
    *error = m_lastResult == MAPI_E_AMBIGUOUS_RECIPIENT ? CString(kNotLoaded)
                                                         : "!MapiError: " + GetErrorText(m_lastResult);
  }
  return FALSE;
}

// Code 11 gives "MAPI Attachment not found". Code 7 and those from 27 up have no entry and are
// formatted, 7 as "MAPI 7 (00000007h)" followed by the text of the global GetErrorText, which the
// leading :: selects over this method.
CString CMapiMail::GetErrorText(ULONG code) {
  if (code < sizeof(kTexts) / sizeof(kTexts[0]) && kTexts[code]) return kTexts[code];
  CString text;
  text.Format("MAPI %d (%08lXh) (%s)", static_cast<int>(code), static_cast<unsigned long>(code),
              ::GetErrorText(static_cast<DWORD>(code)));
  return text;
}
