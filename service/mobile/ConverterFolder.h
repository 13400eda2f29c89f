// A confined conversion's own folder, "trovanel-convert-XXXXXX" in /tmp, and its account (taken first,
// given back after the folder's removal): the request's folder lies in the service's private work
// folder, where the converter's account reaches nothing. The service makes the folder and copies the source (and any file the converter reads) in while the folder is still its
// own, then gives it to the converter's account; it takes the result back without following a link and
// only when it is a plain file of that account with one link and no larger than a bound; it removes the
// folder at the end.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "service/mobile/ConverterAccount.h"

// A converted PDF is taken back up to this many times the upload limit.
#define CONVERTED_PDF_UPLOAD_FACTOR 64u

class CConverterFolder {
 public:
  CConverterFolder() = default;
  ~CConverterFolder();
  CConverterFolder(const CConverterFolder&) = delete;
  CConverterFolder& operator=(const CConverterFolder&) = delete;

  // Takes the account, makes the folder and copies `source` into it under its own name; FALSE with the
  // error text.
  BOOL Create(const CString& source, CString& error);
  // Writes a file at `relative` (its folders made), before the hand-over; FALSE with the error text.
  BOOL AddFile(const CString& relative, const CString& content, CString& error);
  // Gives the folder and everything made in it to the converter's account; FALSE with the error text.
  BOOL HandOver(CString& error);
  const CString& GetPath() const { return m_path; }
  // The path of `name` in the folder; GetSource() is the source's copy.
  CString Inside(const CString& name) const { return m_path + "/" + name; }
  CString GetSource() const { return Inside(m_source); }
  // Copies the converter's file `name` to `target` (a new file); FALSE when there is none to take or
  // it holds more than maxBytes.
  BOOL TakeBack(const CString& name, const CString& target, ULONGLONG maxBytes) const;

 private:
  BOOL MakeFile(const CString& relative, int from, const CString& content, CString& error);

  CConverterAccount m_account;
  CString m_path, m_source;
  int m_folder = -1;
  std::vector<CString> m_made;
};
