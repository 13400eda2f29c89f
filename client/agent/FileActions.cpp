/*
 * Carries out what the user can do with a received document: save it elsewhere, copy it under a
 * new name, or mail it. Both saving methods ask through a callback of the context and then hand
 * over to Copy, which reports its own failures to the user. Their callers therefore need no
 * message of their own, and a FALSE may also mean that the user declined or that no callback is
 * set.
 */
#include "client/agent/FileActions.h"

#include <climits>
#include <cstdlib>

#include "client/agent/ClientMessages.h"
#include "client/agent/MapiMail.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"

namespace {

// The path with its links and dots resolved; the path itself when it does not exist.
CString CanonicalPath(LPCTSTR path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? CString(resolved) : CString(path);
}

}  // namespace

BOOL CFileActions::Copy(LPCTSTR source, LPCTSTR destination) const {
  WORD language = m_context.GetLanguage();
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 107, source, destination));
  // Comparing resolved paths catches a document named in two ways: /w/a.pdf and /w/./a.pdf both
  // give /w/a.pdf and are refused before any writing. A destination that does not exist yet is
  // compared as written.
  if (CanonicalPath(source) == CanonicalPath(destination)) {
    m_context.ShowMessage(CClientMessages::FormatMessageNoLevel(language, 106, source, destination,
                                                                "the destination is the document itself"));
    return FALSE;
  }
  BOOL copied = FALSE;
  try {
    // The destination comes first here, the reverse of Copy's own order. A thrown file exception
    // is turned into the same failure as a FALSE result.
    copied = CopyFileContent(destination, source);
  } catch (const CFileException&) {
    copied = FALSE;
  }
  if (!copied) {
    m_context.ShowMessage(CClientMessages::FormatMessageNoLevel(language, 106, source, destination, GetLastErrorText()));
    return FALSE;
  }
  m_context.Log(PRIORITY_INFO, "%s", CClientMessages::FormatMessageNoLevel(language, 108, source, destination));
  return TRUE;
}

BOOL CFileActions::SaveFileAs(LPCTSTR folder, LPCTSTR file, CString& chosen) const {
  CString proposed = CombinePath(folder, GetPathPart(file, 1));
  m_context.Log(PRIORITY_DEBUG, "Save as dir:%s, Original PDF file:%s, DefaultSaveAsPDFFile:%s", folder, file,
                proposed.GetString());
  CString path = proposed;
  const char* title = CClientMessages::FormatMessageNoLevel(m_context.GetLanguage(), 71);
  // The path goes in as the proposal and comes back as the user's choice.
  if (!m_context.chooseFile || !m_context.chooseFile(path, title, folder, "Fichiers PDF|*.pdf|Tous les fichiers|*.*||")) {
    return FALSE;
  }
  if (!Copy(file, path)) return FALSE;
  // Set only after the copy succeeded, so on FALSE the caller's value is unchanged.
  chosen = path;
  return TRUE;
}

BOOL CFileActions::AskDocumentNameAndCopy(LPCTSTR source, CString& file) const {
  WORD language = m_context.GetLanguage();
  CString name = GetPathPart(source, 1);
  // Title and label are copied into strings because the second call reuses the formatter's buffer.
  CString title = CClientMessages::FormatMessageNoLevel(language, 72);
  CString label = CClientMessages::FormatMessageNoLevel(language, 73);
  if (!m_context.askText || !m_context.askText(name, title, label)) return FALSE;
  if (name.Find(".pdf") < 0) name += ".pdf";
  // The copy stays in the folder of the current file, while the proposed name comes from the
  // source: for /w/t1.pdf and the answer "invoice" the path is /w/invoice.pdf.
  CString path = CombinePath(GetPathPart(file, 0), name);
  // Keeping the name is a success; passed on to Copy, it would be refused as a copy onto itself.
  if (path == file) {
    m_context.Log(PRIORITY_INFO, "CopyFile: Source file and destination file are identical, no copy is needed.");
    return TRUE;
  }
  if (!Copy(file, path)) return FALSE;
  file = path;
  return TRUE;
}

BOOL CFileActions::SendFileByMail(LPCTSTR file) const {
  WORD language = m_context.GetLanguage();
  CMapiMail mail;
  CString error;
  if (!mail.Load(&error)) {
    CString text = CClientMessages::FormatMessageNoLevel(language, 110, error.GetString());
    m_context.Log(PRIORITY_ERROR, "%s", text.GetString());
    m_context.ShowMessage(text);
  }
  mail.AddAttachment(file);
  CString subject = CClientMessages::FormatMessageNoLevel(language, 69);
  CString note = CClientMessages::FormatMessageNoLevel(language, 70);
  if (mail.SendMail(subject, note, &error, TRUE)) {
    // A user who cancels in the mail program also counts as success: message 112 is logged instead
    // of 113, and no error is shown.
    m_context.Log(PRIORITY_INFO, "%s",
                  CClientMessages::FormatMessageNoLevel(language, mail.GetLastError() == MAPI_USER_ABORT ? 112 : 113));
    return TRUE;
  }
  CString text = CClientMessages::FormatMessageNoLevel(language, 111, error.GetString());
  m_context.Log(PRIORITY_ERROR, "%s", text.GetString());
  m_context.ShowMessage(text);
  return FALSE;
}
