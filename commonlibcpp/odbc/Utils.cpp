/*
 * Allocates and frees ODBC handles, turns diagnostic records and type codes into text, and lists
 * data sources and drivers. Work starts from an environment handle: before one is allocated, the
 * configuration variables are settled and the configuration library is pinned, because the driver
 * manager reads its files through them. Connection and statement handles are then made under it by
 * the same two helpers, which leave the caller's variable null after a failed allocation or a
 * successful release. The listings open an environment of their own and free it again. Shared
 * between calls are the logger, the once-flag of the library and the configuration values set
 * last, which a mutex guards.
 */
#include "commonlibcpp/odbc/Utils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ProtectedPath.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/odbc/WideText.h"
#include "platform/Module.h"

namespace ODBC {

namespace {

CLogger* UtilsLog() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.common.odbc.ODBCUtils");
  return log;
}

// The drivers load unixODBC's configuration library to read their data source (SQLite's does); unloaded
// with the driver at every disconnect, it would lose its caches each time and leak them. Loaded once,
// it stays for the process.
void KeepConfigurationLibrary() {
  // call_once makes concurrent first callers wait until the library is loaded. RTLD_NODELETE keeps
  // it mapped even when its reference count falls to zero. The result of dlopen is ignored, so a
  // machine without this library still goes on to allocate its handle.
  static std::once_flag once;
  std::call_once(once, [] { dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE); });
}

// The log lines print handles with %08X, which takes 32 bits, so a 64-bit pointer is cut to its
// lower half: 0x7f12a0001230 is logged as A0001230.
unsigned Low32(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

struct TypeName {
  int code;
  const char* name;
};

// Searched from the top in both directions, by code and by name. SQL_TIMESTAMP and the wrapper's
// own SQL_LONG_TEXT have no row, and the tests expect them to be reported as unknown.
const TypeName kTypeNames[] = {
    {SQL_UNKNOWN_TYPE, "SQL_UNKNOWN_TYPE"},
    {SQL_CHAR, "SQL_CHAR"},
    {SQL_NUMERIC, "SQL_NUMERIC"},
    {SQL_DECIMAL, "SQL_DECIMAL"},
    {SQL_INTEGER, "SQL_INTEGER"},
    {SQL_SMALLINT, "SQL_SMALLINT"},
    {SQL_FLOAT, "SQL_FLOAT"},
    {SQL_REAL, "SQL_REAL"},
    {SQL_DOUBLE, "SQL_DOUBLE"},
    {SQL_DATE, "SQL_DATE"},
    {SQL_TIME, "SQL_TIME"},
    {SQL_VARCHAR, "SQL_VARCHAR"},
    {SQL_TYPE_DATE, "SQL_TYPE_DATE"},
    {SQL_TYPE_TIME, "SQL_TYPE_TIME"},
    {SQL_TYPE_TIMESTAMP, "SQL_TYPE_TIMESTAMP"},
    {SQL_LONGVARCHAR, "SQL_LONGVARCHAR"},
    {SQL_BINARY, "SQL_BINARY"},
    {SQL_VARBINARY, "SQL_VARBINARY"},
    {SQL_LONGVARBINARY, "SQL_LONGVARBINARY"},
    {SQL_BIGINT, "SQL_BIGINT"},
    {SQL_TINYINT, "SQL_TINYINT"},
    {SQL_BIT, "SQL_BIT"},
    {SQL_WCHAR, "SQL_WCHAR"},
    {SQL_WVARCHAR, "SQL_WVARCHAR"},
    {SQL_WLONGVARCHAR, "SQL_WLONGVARCHAR"},
};

// Allocates one handle with its three log lines.
BOOL Alloc(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE& handle, const char* name, const char* failure) {
  CLogger* log = UtilsLog();
  if (log->GetLevel() >= PRIORITY_TRACE) log->Trace("Allocating %s handle...", name);
  SQLRETURN result = SQLAllocHandle(type, parent, &handle);
  if (!CUtils::Succeeded(result)) {
    // The null lets a caller pass the variable to Free after a failure without harm. The failure
    // text is used as the format string, so it must hold exactly one %d for the return code.
    handle = SQL_NULL_HANDLE;
    if (log->GetLevel() >= PRIORITY_ERROR) log->LogFormat(PRIORITY_ERROR, failure, static_cast<int>(result));
    return FALSE;
  }
  if (log->GetLevel() >= PRIORITY_TRACE) log->Trace("%s handle allocated:%08X", name, Low32(handle));
  return TRUE;
}

BOOL Free(SQLSMALLINT type, SQLHANDLE& handle, const char* name) {
  // A null handle counts as freed, so releasing twice, or releasing what was never allocated,
  // succeeds.
  if (handle == SQL_NULL_HANDLE) return TRUE;
  CLogger* log = UtilsLog();
  if (log->GetLevel() >= PRIORITY_TRACE) log->Trace("Freeing %s handle:%08X...", name, Low32(handle));
  SQLRETURN result = SQLFreeHandle(type, handle);
  if (!CUtils::Succeeded(result)) {
    if (log->GetLevel() >= PRIORITY_ERROR) {
      log->Error("Free. %s handle:%08X error:%d.", name, Low32(handle), static_cast<int>(result));
    }
    // The variable keeps its value here, so the handle is not lost to the caller when the driver
    // manager refuses to free it, for example while a child handle is still open.
    return FALSE;
  }
  if (log->GetLevel() >= PRIORITY_TRACE) log->Trace("%s handle freed:%08X.", name, Low32(handle));
  handle = SQL_NULL_HANDLE;
  return TRUE;
}

// The records of SQLDataSourcesW or SQLDriversW on an environment of their own.
template <class Next>
BOOL EnumPairs(CDataSources& list, const char* start, const char* failure, Next next) {
  CLogger* log = UtilsLog();
  if (log->GetLevel() >= PRIORITY_INFO) log->Info("%s", start);
  SQLHENV env = SQL_NULL_HANDLE;
  if (!CUtils::AllocEnvHandle(env)) return FALSE;
  BOOL result = TRUE;
  // The version has to be declared before the environment is used for anything else; without it
  // the driver manager rejects the listing calls as out of sequence.
  if (!CUtils::Succeeded(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    if (log->GetLevel() >= PRIORITY_ERROR) {
      log->Error("SQLSetEnvAttr msg:%s", CUtils::GetDiagText(DIAG_ENVIRONMENT, env).GetString());
    }
    result = FALSE;
  }
  // SQL_FETCH_NEXT on a fresh environment starts at the first record, so no separate first call is
  // needed. Records read before a failure stay in the list although the result is FALSE.
  while (result) {
    SQLWCHAR name[2048], description[2048];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLRETURN code = next(env, SQL_FETCH_NEXT, name, description, &nameLength, &descriptionLength);
    if (code == SQL_NO_DATA) break;
    if (!CUtils::Succeeded(code)) {
      if (log->GetLevel() >= PRIORITY_ERROR) {
        // The diagnostic belongs to the environment handle and must be read before FreeEnvHandle
        // below.
        log->LogFormat(PRIORITY_ERROR, failure, CUtils::GetDiagText(DIAG_ENVIRONMENT, env).GetString());
      }
      result = FALSE;
      break;
    }
    list.Add({FromWide(name), FromWide(description)});
  }
  CUtils::FreeEnvHandle(env);
  return result;
}

}  // namespace

CUtils::CUtils() { Log(); }

CLogger* CUtils::Log() { return UtilsLog(); }

namespace {

// A root process loads the drivers that the files name: it takes the caller's files only when they are
// root's own in folders no other account may change (an account's environment kept by sudo -E).
BOOL IsTrustedFolder(const CString& folder) {
  CString reason;
  // Only a process with root's effective user id checks the caller's files; for other accounts
  // every value is accepted as it stands.
  if (geteuid() != 0) return TRUE;
  if (!CProtectedPath::IsProtectedFolder(folder, reason)) return FALSE;
  for (LPCTSTR name : {"odbcinst.ini", "odbc.ini"}) {
    CString path = CombinePath(folder, name);
    // A missing file passes, because the folder itself has already been checked; an existing one
    // must pass on its own.
    if (FileExists(path) && !CProtectedPath::IsProtectedFile(path, reason)) return FALSE;
  }
  return TRUE;
}

BOOL IsTrustedFile(const CString& file) {
  CString reason;
  if (geteuid() != 0) return TRUE;
  // A file that does not exist yet is judged by the folder that would hold it.
  return FileExists(file) ? CProtectedPath::IsProtectedFile(file, reason)
                          : CProtectedPath::IsProtectedFolder(GetPathPart(file, 0), reason);
}

}  // namespace

void CUtils::UseRootConfiguration() {
  static std::mutex lock;
  // The values this function set last, empty before the first call. A variable equal to them is
  // its own work and is derived again, while a different, accepted value is the caller's and
  // stays. With nothing set and the root at /r1, the first call sets /r1/etc; once the root is
  // /r2, the next call recognises /r1/etc as its own and sets /r2/etc.
  static CString setFolder, setFile;
  std::lock_guard<std::mutex> hold(lock);
  CString folder = GetEnvVar("ODBCSYSINI"), file = GetEnvVar("ODBCINI");
  if (folder.IsEmpty() || folder == setFolder || !IsTrustedFolder(folder)) {
    folder = TrovanelRootPath("etc");
    if (folder != setFolder) SetEnvVar("ODBCSYSINI", folder);
    setFolder = folder;
  }
  if (file.IsEmpty() || file == setFile || !IsTrustedFile(file)) {
    // Built from the folder settled above, which may be the caller's: with only ODBCSYSINI=/x
    // given and accepted, ODBCINI becomes /x/odbc.ini.
    file = CombinePath(folder, "odbc.ini");
    if (file != setFile) SetEnvVar("ODBCINI", file);
    setFile = file;
  }
}

BOOL CUtils::AllocEnvHandle(SQLHENV& env) {
  // Runs for each environment and not just once, so a root that moved between two connections is
  // noticed.
  UseRootConfiguration();
  KeepConfigurationLibrary();
  return Alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env, "ENV", "Alloc. ENV handle error:%d");
}

BOOL CUtils::AllocDbcHandle(SQLHENV env, SQLHDBC& dbc) {
  return Alloc(SQL_HANDLE_DBC, env, dbc, "DBC", "DBC handle error:%d");
}

BOOL CUtils::AllocStmtHandle(SQLHDBC dbc, SQLHSTMT& stmt) {
  return Alloc(SQL_HANDLE_STMT, dbc, stmt, "STMT", "STMT handle error:%d");
}

BOOL CUtils::FreeEnvHandle(SQLHENV& env) { return Free(SQL_HANDLE_ENV, env, "ENV"); }
BOOL CUtils::FreeDbcHandle(SQLHDBC& dbc) { return Free(SQL_HANDLE_DBC, dbc, "DBC"); }
BOOL CUtils::FreeStmtHandle(SQLHSTMT& stmt) { return Free(SQL_HANDLE_STMT, stmt, "STMT"); }

CString CUtils::GetDiagText(DiagKind kind, SQLHANDLE handle) {
  // Any kind other than the first two is treated as a statement.
  SQLSMALLINT type = kind == DIAG_CONNECTION    ? SQL_HANDLE_DBC
                     : kind == DIAG_ENVIRONMENT ? SQL_HANDLE_ENV
                                                : SQL_HANDLE_STMT;
  // An SQLSTATE has five characters, the sixth element is its NUL. The length given for the
  // message counts characters, not bytes.
  SQLWCHAR state[6] = {}, message[255] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN result = SQLGetDiagRecW(type, handle, 1, state, &native, message, 255, &length);
  if (Log()->GetLevel() >= PRIORITY_TRACE) {
    Log()->Trace("SQLGetDiagRec Ret=%d (size(SQLTCHAR):%u)", static_cast<int>(result),
                 static_cast<unsigned>(sizeof(SQLWCHAR)));
  }
  // Only SQL_SUCCESS yields the record. With any other result, such as no record, a null handle or
  // a message too long for the buffer, the explanation of that return code is returned instead.
  if (result != SQL_SUCCESS) return FormatString("Get error diag [%s]", GetDiagReturnText(result).GetString());
  CString text = FormatString("%s (diag:%s,nativeErrorCode:%d)", FromWide(message).GetString(),
                              FromWide(state, 5).GetString(), static_cast<int>(native));
  if (Log()->GetLevel() >= PRIORITY_TRACE) Log()->Trace("SQLGetDiagRec returns : %s", text.GetString());
  return text;
}

// These texts explain the results of SQLGetDiagRec alone; the same codes from other ODBC functions
// mean other things.
CString CUtils::GetDiagReturnText(SQLRETURN code) {
  switch (code) {
    case SQL_SUCCESS: return "SQL_SUCCESS The function successfully returned diagnostic information.";
    case SQL_SUCCESS_WITH_INFO:
      return "SQL_SUCCESS_WITH_INFO The *MessageText buffer was too small to hold the requested diagnostic message. "
             "No diagnostic records were generated. To determine that a truncation occurred, the application must "
             "compare BufferLength to the actual number of bytes available, which is written to *StringLengthPtr.";
    case SQL_NO_DATA:
      return "SQL_NO_DATA RecNumber was greater than the number of diagnostic records that existed for the handle "
             "specified in Handle. The function also returns SQL_NO_DATA for any positive RecNumber if there are no "
             "diagnostic records for Handle.";
    case SQL_INVALID_HANDLE:
      return "SQL_INVALID_HANDLE The handle indicated by HandleType and Handle was not a valid handle.";
    case SQL_ERROR:
      return "SQL_ERROR One of the following occurred: RecNumber was negative or 0. BufferLength was less than zero.";
    default: return FormatString("DiagRecError %d", static_cast<int>(code));
  }
}

CString CUtils::EscapeText(const CString& text, BOOL doubleBackslashes) {
  CString escaped = text;
  escaped.Replace("'", "''");
  if (doubleBackslashes) escaped.Replace("\\", "\\\\");
  return escaped;
}

BOOL CUtils::EnumDataSources(CDataSources& sources) {
  return EnumPairs(sources, "Enumerating data sources...", "SQLDataSources msg:%s",
                   [](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLWCHAR* description,
                      SQLSMALLINT* nameLength, SQLSMALLINT* descriptionLength) {
                     // Both sizes count characters and repeat the array size in EnumPairs; they
                     // have to change together.
                     return SQLDataSourcesW(env, direction, name, 2048, nameLength, description, 2048,
                                            descriptionLength);
                   });
}

BOOL CUtils::EnumDrivers(CDataSources& drivers) {
  return EnumPairs(drivers, "Enumerating ODBC drivers...", "SQLDrivers msg:%s",
                   [](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLWCHAR* description,
                      SQLSMALLINT* nameLength, SQLSMALLINT* descriptionLength) {
                     // The driver's attributes arrive as a series of NUL-terminated pairs.
                     // FromWide stops at the first NUL, so the description holds no more than the
                     // first pair.
                     return SQLDriversW(env, direction, name, 2048, nameLength, description, 2048, descriptionLength);
                   });
}

CString CUtils::GetSQLTypeName(int code) {
  for (const TypeName& row : kTypeNames) {
    if (row.code == code) return row.name;
  }
  // The code is printed unsigned, so an unlisted negative one shows as a large number: -11 gives
  // 4294967285.
  return FormatString("Unknown SQL type %u", static_cast<unsigned>(code));
}

int CUtils::GetSQLTypeCode(const CString& name) {
  for (const TypeName& row : kTypeNames) {
    if (name.CompareNoCase(row.name) == 0) return row.code;
  }
  // Also the value of SQL_UNKNOWN_TYPE, so a caller cannot tell that name from one missing in the
  // table.
  return 0;
}

}  // namespace ODBC
