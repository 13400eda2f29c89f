/*
 * Opens, uses and closes one ODBC connection, holding its environment handle, its connection
 * handle and the statements prepared on it. Connect and ConnectString both start from fresh
 * handles through AllocHandles and end in Connected, which runs PostConnect before success is
 * reported. m_connected decides whether Disconnect has work to do. A failed connect, disconnect,
 * query or transaction call returns FALSE with the reason in m_lastError. m_description, which the
 * log shows, is built without the password or with it masked.
 */
#include "commonlibcpp/odbc/Connection.h"

#include <cctype>
#include <cstdint>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/odbc/WideText.h"

namespace ODBC {

namespace {

unsigned Low32(const void* handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

CLogger* CConnection::ConnectionLog() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.common.odbc.Connection");
  return log;
}

bool CConnection::Admits(int priority) { return ConnectionLog()->GetLevel() >= priority; }

CConnection::CConnection() {
  if (Admits(PRIORITY_TRACE)) ConnectionLog()->Trace("CConnection::CConnection");
  CStatement::CreateLock();
}

CConnection::~CConnection() {
  if (Admits(PRIORITY_TRACE)) ConnectionLog()->Trace("CConnection::~CConnection");
  CConnection::Disconnect();
  FreeHandles();
  CStatement::DeleteLock();
}

// Frees from the inside out: statements belong to the connection, and ODBC does not free an
// environment while a connection handle remains in it.
void CConnection::FreeHandles() {
  m_prepared.Clear();
  FreeDbcHandle(m_dbc);
  FreeEnvHandle(m_env);
}

BOOL CConnection::AllocHandles(BOOL logVersion) {
  FreeHandles();
  if (!AllocEnvHandle(m_env)) {
    m_lastError = "Unable to allocate environment handle";
    return FALSE;
  }
  if (logVersion) {
    if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("Set env. attr ODBC version to %u...", 3u);
  } else if (Admits(PRIORITY_INFO)) {
    ConnectionLog()->Info("Setting ODBC env. attributes...");
  }
  // The version must be set before a connection handle is allocated from the environment, and the
  // short circuit keeps that order. A failed allocation leaves its diagnostics on the environment
  // handle.
  if (!Succeeded(SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
      !AllocDbcHandle(m_env, m_dbc)) {
    m_lastError = GetDiagText(DIAG_ENVIRONMENT, m_env);
    return FALSE;
  }
  return TRUE;
}

BOOL CConnection::Connected(const char* successFormat) {
  // Set before PostConnect runs, because Disconnect does nothing while it is FALSE.
  m_connected = TRUE;
  if (!PostConnect()) {
    // Disconnect may overwrite m_lastError, so the reason from PostConnect is saved and put back.
    CString reason = m_lastError;
    Disconnect();
    m_lastError = reason;
    return FALSE;
  }
  if (successFormat && Admits(PRIORITY_INFO))
    ConnectionLog()->LogFormat(PRIORITY_INFO, successFormat, m_description.GetString());
  return TRUE;
}

BOOL CConnection::Connect(const CString& dataSource, const CString& user, const CString& password) {
  m_description.Format("%s@%s", user.GetString(), dataSource.GetString());
  if (!AllocHandles(FALSE)) return FALSE;
  if (!Succeeded(SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0))) {
    m_lastError.Format("Unable to set connect option SQL_LOGIN_TIMEOUT (%s)",
                       GetDiagText(DIAG_ENVIRONMENT, m_env).GetString());
    return FALSE;
  }
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Connecting to %s...", m_description.GetString());
  CWideText source(dataSource), name(user), secret(password);
  if (!Succeeded(SQLConnectW(m_dbc, source.Get(), source.ShortLength(), name.Get(), name.ShortLength(), secret.Get(),
                             secret.ShortLength()))) {
    m_lastError = GetDiagText(DIAG_CONNECTION, m_dbc);
    return FALSE;
  }
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Connected to %s.", m_description.GetString());
  return Connected(nullptr);
}

BOOL CConnection::ConnectString(const CString& connectionString) {
  m_description = MaskPassword(connectionString);
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Connecting to %s...", m_description.GetString());
  if (!AllocHandles(TRUE)) return FALSE;
  CWideText text(connectionString);
  SQLWCHAR out[2048];
  SQLSMALLINT outLength = 0;
  // SQL_DRIVER_NOPROMPT makes the driver fail on missing details instead of opening a dialog.
  if (!Succeeded(SQLDriverConnectW(m_dbc, nullptr, text.Get(), text.ShortLength(), out, 2048, &outLength,
                                   SQL_DRIVER_NOPROMPT))) {
    m_lastError = GetDiagText(DIAG_CONNECTION, m_dbc);
    return FALSE;
  }
  return Connected("Connected at %s.");
}

BOOL CConnection::Disconnect() {
  if (!m_connected) return TRUE;
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Disconnecting from %s...", m_description.GetString());
  // SQLDisconnect frees the connection's statement handles itself, so m_prepared lets go of them
  // first. If the call then fails, m_connected stays TRUE but the prepared statements are gone.
  m_prepared.Clear();
  if (!Succeeded(SQLDisconnect(m_dbc))) {
    m_lastError = GetDiagText(DIAG_CONNECTION, m_dbc);
    return FALSE;
  }
  m_connected = FALSE;
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Disconnected from %s.", m_description.GetString());
  return TRUE;
}

// FALSE does not prove a live connection: it is also the answer when nothing is connected or the
// driver cannot tell.
BOOL CConnection::IsConnectionDead() {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return m_connected && Succeeded(SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

BOOL CConnection::ExecuteQuery(const CString& sql) {
  if (Admits(PRIORITY_DEBUG)) ConnectionLog()->Debug("Executing query '%s'...", sql.GetString());
  // The statement lives for this call alone, so rows it returns are dropped and its error text is
  // copied out before it goes.
  CStatement statement(m_dbc);
  if (statement.Execute(sql)) return TRUE;
  m_lastError.Format("execute query msg:%s", statement.GetLastError().GetString());
  return FALSE;
}

BOOL CConnection::Commit() {
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Commiting for %08X...", Low32(m_dbc));
  if (Succeeded(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT))) return TRUE;
  m_lastError = GetDiagText(DIAG_CONNECTION, m_dbc);
  return FALSE;
}

BOOL CConnection::Rollback() {
  if (Admits(PRIORITY_INFO)) ConnectionLog()->Info("Rolling back for %08X...", Low32(m_dbc));
  if (Succeeded(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK))) return TRUE;
  m_lastError = GetDiagText(DIAG_CONNECTION, m_dbc);
  return FALSE;
}

BOOL CConnection::SetAutoCommit(BOOL on) {
  SQLPOINTER mode = reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
  if (Succeeded(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, mode, 0))) return TRUE;
  m_lastError = GetDiagText(DIAG_CONNECTION, m_dbc);
  return FALSE;
}

// Replaces the values of PWD and PASSWORD, in upper or lower case, with a mask of fixed length,
// which hides the password's length too. "DSN=a;PWD={x;y}}z};UID=b" becomes
// "DSN=a;PWD=********;UID=b": the ';' inside the braces and the doubled '}' do not end the value.
CString CConnection::MaskPassword(const CString& connectionString) {
  // Attributes are "name=value" separated by ';'; a value in braces may hold ';' and "}}" for '}'.
  std::string text = connectionString.str(), masked;
  size_t at = 0;
  while (at < text.size()) {
    size_t equals = text.find('=', at);
    size_t end = text.find(';', at);
    // A piece without '=' before its ';' is copied as it stands.
    if (equals == std::string::npos || (end != std::string::npos && end < equals)) {
      size_t stop = end == std::string::npos ? text.size() : end + 1;
      masked += text.substr(at, stop - at);
      at = stop;
      continue;
    }
    CString name = CString(text.substr(at, equals - at).c_str()).Trim();
    size_t value = equals + 1;
    size_t stop = value;
    if (value < text.size() && text[value] == '{') {
      for (stop = value + 1; stop < text.size(); ++stop) {
        if (text[stop] != '}') continue;
        if (stop + 1 < text.size() && text[stop + 1] == '}') {
          ++stop;
          continue;
        }
        ++stop;
        break;
      }
    }
    // Text between a closing brace and the next ';' counts as part of the value, so it is masked
    // too. A value whose brace is not closed runs to the end of the string.
    stop = text.find(';', stop);
    if (stop == std::string::npos) stop = text.size();
    masked += text.substr(at, value - at);
    masked += name.CompareNoCase("PWD") == 0 || name.CompareNoCase("PASSWORD") == 0 ? "********"
                                                                                    : text.substr(value, stop - value);
    if (stop < text.size()) masked += ';';
    at = stop + 1;
  }
  return masked.c_str();
}

}  // namespace ODBC
