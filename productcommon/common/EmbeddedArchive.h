// The archive's embedded database: a SQLite file of the machine's root, which the archive module's
// installation registers as the unixODBC system data source of the archive setting's default name, so
// that the print service reaches it through that name whether the name is stored or not.
#pragma once

#include "platform/String.h"

class CEmbeddedArchive {
 public:
  // The setting's default data source name, "TrovanelArchive".
  static CString DataSourceName();
  // <root>/var/lib/trovanel/TrovanelArchive.sqlite
  static CString DatabasePath();
  // The SQLite ODBC driver's library (libsqliteodbc), named by its path: no driver to register.
  static CString DriverPath();
  // TRUE when a data source name (stored, or "" for none) means the embedded one.
  static BOOL IsEmbedded(const CString& dataSource);
};
