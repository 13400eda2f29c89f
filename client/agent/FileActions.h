// The reader printing's save-as (action 3) and mail (action 4): the PDF file copied to a name the user
// chooses in the front end's save dialog, or under a document name the user types, and handed to the
// user's mail program. A copy onto the source file itself is refused: it would empty the document.
#pragma once

#include "client/agent/ClientContext.h"

class CFileActions {
 public:
  explicit CFileActions(const CClientContext& context) : m_context(context) {}

  // TRUE with the chosen path when the copy was made; FALSE on cancel or failure.
  BOOL SaveFileAs(LPCTSTR folder, LPCTSTR file, CString& chosen) const;
  // TRUE when the file now has the typed name (or had it already); the path then names the copy.
  BOOL AskDocumentNameAndCopy(LPCTSTR source, CString& file) const;
  BOOL SendFileByMail(LPCTSTR file) const;

 private:
  BOOL Copy(LPCTSTR source, LPCTSTR destination) const;

  const CClientContext& m_context;
};
