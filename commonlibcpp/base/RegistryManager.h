// CRegistryManager: registry keys and their values written to a line-oriented text file and read back,
// with key paths and value names replaced by placeholders on the way out and restored on the way in.
// File: the tag line, then per key a blank line, "[ROOT\path]" and one line per value:
//   REG_DWORD|"name"|4294967295     REG_SZ|"name"|"escaped text"     REG_BINARY|"name"|"01,AB,FF"
// (other types as REG_BINARY under their own type name); ANSI text with CR LF line ends.
#pragma once

#include "commonlibcpp/base/FileText.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/Array.h"
#include "platform/File.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CRegistryManager {
 public:
  // Gets "*" per key, "." per value written or kept, "s", "b", "d", "m" per REG_SZ, REG_BINARY, REG_DWORD,
  // REG_MULTI_SZ line read and "_" per line of another type.
  typedef void (*PROGRESS_CALLBACK)(LONG_PTR userData, char progress);

  struct CMapValue {
    CString from;
    CString to;
  };

  explicit CRegistryManager(LONG_PTR userData = 0, PROGRESS_CALLBACK progress = nullptr);
  virtual ~CRegistryManager();

  void SetTag(const char* tag) { m_tag = tag; }
  // Each returns the former value.
  BOOL SetRecursive(BOOL recursive);
  BOOL SetAltSeparator(BOOL alternative);
  BOOL SetKeepExistingValues(BOOL keep);
  BOOL SetExpandEnvVars(BOOL expand);

  void AddKeyMapping(const char* from, const char* to);
  void ClearKeyMappings() { m_keyMappings.RemoveAll(); }
  void AddValueNameMapping(const char* from, const char* to);
  void ClearValueNameMappings() { m_valueNameMappings.RemoveAll(); }

  // keyText: root name, backslash, path ("HKEY_LOCAL_MACHINE\SOFTWARE\Brevok").
  BOOL Export(const char* machineName, const char* fileName, BOOL append, const char* keyText);
  // The root as "R", "C", "L", "U" or "G" (classes root, current user, local machine, users, current config).
  BOOL ExportKeyByCode(const char* machineName, const char* fileName, BOOL append, const char* rootCode,
                       const char* path);
  BOOL ExportKey(const char* machineName, HKEY rootKey, const char* parentPath, const char* subPath, CFile& file,
                 DWORD& keyCount, DWORD& valueCount);
  BOOL ExportValues(CRegistry& key, CFile& file, DWORD& valueCount);
  BOOL Import(const char* machineName, const char* fileName);

  // The reading rules of the import, for callers that check a file before importing it: every line of
  // the file whole (converted from ANSI), and a value line's three fields (FALSE when it is none).
  static BOOL ReadFileLines(const char* fileName, CStringArray& lines);
  static BOOL SplitValueLine(const CString& line, char separator, CString fields[3]);

  // Filters of the export: a key by its full text (root name, backslash, path), a value by its name.
  virtual BOOL AcceptKey(const char* fullKey);
  virtual BOOL AcceptValue(const char* valueName);
  // Filter of the import for the types written as hexadecimal bytes: a value of another type is skipped.
  virtual BOOL RestoresType(DWORD type) const;

 private:
  class CImport;

  BOOL ExportFrom(const char* machineName, const char* fileName, BOOL append, const CString& keyText, BOOL byCode);
  BOOL OpenExportFile(CFileText& file, const char* fileName, BOOL append);
  CString ValueLine(const char* name, DWORD type, const BYTE* data, DWORD size) const;
  CString MapKeyForExport(const CString& fullKey) const;
  CString MapKeyForImport(const CString& line) const;
  CString MapValueName(const CString& name, bool forExport) const;
  void Progress(char progress) const;
  char Separator() const { return m_altSeparator ? '!' : '|'; }

  LONG_PTR m_userData;
  PROGRESS_CALLBACK m_progress;
  BOOL m_expandEnvVars = FALSE;
  BOOL m_altSeparator = FALSE;
  BOOL m_keepExistingValues = FALSE;
  BOOL m_recursive = FALSE;
  CArray<CMapValue> m_keyMappings;
  CArray<CMapValue> m_valueNameMappings;
  CString m_tag = "{REGMNGR}";
};
