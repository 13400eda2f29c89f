/*
 * Names the embedded archive's data source, file and driver, and tells whether a given name means
 * it.
 */
#include "productcommon/common/EmbeddedArchive.h"

#include "platform/Module.h"

// The default of TrovanelArchiveDBName in the settings table.
CString CEmbeddedArchive::DataSourceName() { return "TrovanelArchive"; }

CString CEmbeddedArchive::DatabasePath() { return TrovanelRootPath("var/lib/trovanel/TrovanelArchive.sqlite"); }

CString CEmbeddedArchive::DriverPath() { return "/usr/lib/" TROVANEL_LIBRARY_ARCHITECTURE "/odbc/libsqlite3odbc.so"; }

BOOL CEmbeddedArchive::IsEmbedded(const CString& dataSource) {
  // Case is ignored, so "trovanelarchive" is the embedded one too.
  return dataSource.IsEmpty() || dataSource.CompareNoCase(DataSourceName()) == 0;
}
