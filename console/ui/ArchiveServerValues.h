// What the archiving server page edits, without a display: the section "PPArchiveServer" (data source
// name, user, password, archive folder), the data sources the service listed, and the database test
// run from the console machine. The service sends a stored password only as "********" and keeps it
// when that mask comes back; any other text the administrator types goes back as typed and the service
// stores it encrypted. The test uses the user and password on the page. The service also says why its
// archive database cannot be reached, when it cannot.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Array.h"
#include "platform/String.h"

#define IDC_ARCHIVE_DSN 1157
#define IDC_ARCHIVE_USER 1152
#define IDC_ARCHIVE_PASSWORD 1154
#define IDC_ARCHIVE_DIR 1161
#define IDC_ARCHIVE_TEST_DB 1167
#define IDC_ARCHIVE_DB_ERROR 1168

class CArchiveServerValues {
 public:
  struct TDataSource {
    CString name;
    CString description;
  };

  CString m_dataSource;
  CString m_user;
  CString m_password;
  CString m_archiveDir;
  CArray<TDataSource> m_dataSources;
  // The service's last failed connection to its archive database ("" while connected); shown, never saved.
  CString m_connectionError;

  void Load(const CJSon& section);
  void Save(CJSon& section) const;
  // The test's outcome: "Successful DBMS connection. Version is '%s'", the same success for a database
  // without any archive table (the service creates them at its first connection), or "Unable to connect
  // to DBMS (%s)".
  BOOL TestDatabase(CString& result) const;
};
