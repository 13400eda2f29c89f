/*
 * Splits the service's list of data sources into names and descriptions, carries the database
 * settings between the section and the page, and tries them on a connection of its own. Save
 * writes back just the four settings; the source list and the connection error are only read.
 */
#include "console/ui/ArchiveServerValues.h"

#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveDBCon.h"

void CArchiveServerValues::Load(const CJSon& section) {
  m_dataSources.RemoveAll();
  CString sources = section.GetString("ODBCDatasSources");
  // "a!first^b" gives {a, first} and {b, ""}. Without a further '^' the entry runs to the end of
  // the text, and start = end + 1 then lies past the length and ends the loop.
  for (int start = 0; start < sources.GetLength();) {
    int end = sources.Find('^', start);
    if (end < 0) end = sources.GetLength();
    CString entry = sources.Mid(start, end - start);
    start = end + 1;
    // A doubled or leading '^' yields an empty entry, which is dropped.
    if (entry.IsEmpty()) continue;
    int bang = entry.Find('!');
    // Only the first '!' separates, so a description may contain more of them: "a!x!y" gives the
    // description "x!y".
    m_dataSources.Add(TDataSource{bang < 0 ? entry : entry.Left(bang), bang < 0 ? CString() : entry.Mid(bang + 1)});
  }
  m_connectionError = section.GetString("ArchiveDBConnectionError");
  m_dataSource = JSonGetTrovanelArcDBName(section);
  m_user = JSonGetTrovanelArcDBUserCrypted(section);
  m_password = JSonGetTrovanelArcDBPwdCrypted(section);
  m_archiveDir = JSonGetTrovanelArcArchiveDir(section);
}

void CArchiveServerValues::Save(CJSon& section) const {
  JSonSetTrovanelArcDBName(section, m_dataSource);
  JSonSetTrovanelArcDBUserCrypted(section, m_user);
  JSonSetTrovanelArcDBPwdCrypted(section, m_password);
  JSonSetTrovanelArcArchiveDir(section, m_archiveDir);
}

BOOL CArchiveServerValues::TestDatabase(CString& result) const {
  CArchiveDBCon connection;
  CString version;
  // FALSE does not yet mean that the database is out of reach; the connection's state is asked
  // next to tell a database without tables from a real failure.
  if (connection.TestConnection(m_dataSource, m_user, m_password, version)) {
    result.Format("Successful DBMS connection. Version is '%s'", version.GetString());
    return TRUE;
  }
  // A new empty database is ready: the service makes its tables, not an administrator.
  if (connection.IsConnected() && connection.IsSchemaMissing()) {
    result = "Successful DBMS connection. The database has no archive tables yet: the print service creates "
             "them when it first connects to it.";
    return TRUE;
  }
  result.Format("Unable to connect to DBMS (%s)", connection.GetLastError().GetString());
  return FALSE;
}
