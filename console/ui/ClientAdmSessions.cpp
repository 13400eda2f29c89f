/*
 * Lists the machine's sessions as rows and fetches the client log of the selected one. Fill stores
 * the session id as the row's user value, and FetchClientLog takes it from there to open the
 * virtual channel, has the log copied to a local file, closes the channel and reads the file back
 * as text. Every step that can fail ends the fetch with a message in the error argument.
 */
#include "console/ui/ClientAdmSessions.h"

#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/FileText.h"
#include "commonlibcpp/base/WtsApi.h"
#include "commonlibcpp/log/LogFactory.h"
#include "console/config/ConsoleMessages.h"
#include "platform/Environment.h"
#include "productcommon/common/UserSessions.h"

namespace {

// The logger is looked up at the first call and kept, so nothing is asked of the log factory
// during static initialisation.
CLogger* Log() {
  static CLogger* logger = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelAdm.Main");
  return logger;
}

// The level is tested first, so the arguments are not evaluated for a message that would not be
// logged.
#define ADM_LOG(level, method, ...) \
  if (Log()->GetLevel() >= (level)) Log()->method(__VA_ARGS__)

const DWORD kLastSession = 32767;
const UINT kReadBuffer = 10000;

}  // namespace

// Message numbers in column order, which has to match the cell order in Fill: 88 heads the state
// in column 2, and 86 the session id in column 4.
const int CClientAdmSessions::kColumnTitles[5] = {84, 85, 88, 87, 86};
const int CClientAdmSessions::kColumnWidths[5] = {130, 120, 50, 50, 30};

void CClientAdmSessions::InitColumns(CListCells& cells, WORD language) {
  for (int column = 0; column < 5; ++column) {
    cells.InsertColumn(column, CConsoleMessages::GetConsoleMessageText(language, 0, kColumnTitles[column]), 0,
                       kColumnWidths[column]);
  }
}

void CClientAdmSessions::Fill(CListCells& cells) {
  cells.DeleteAllItems();
  std::vector<TUserSession> sessions;
  CUserSessions::List(sessions);
  DWORD own = CIndWtsCtxApi::QueryCurrentSessionId();
  for (const TUserSession& session : sessions) {
    // Session 0 and ids above 32767 get no row.
    if (session.id < 1 || session.id > kLastSession) continue;
    // The id goes in as user value because FetchClientLog reads it there; the mark after the user
    // name is for display only.
    int row = cells.InsertItem(cells.GetItemCount(), session.user + (session.id == own ? " (*)" : ""), session.id);
    cells.SetCellText(row, 1, session.client);
    cells.SetCellText(row, 2, session.state);
    cells.SetCellText(row, 3, GetClientProtocolTypeName(session.protocol));
    cells.SetCellText(row, 4, FormatString("%d", static_cast<int>(session.id)));
  }
}

CString CClientAdmSessions::GetLocalLogPath() { return GetPrivateTempFolder() + "/TrovanelClient.log"; }

// Title and text are set only once the local file is open, so on FALSE they are as the caller
// passed them and only the error is new.
BOOL CClientAdmSessions::FetchClientLog(const CListCells& cells, CString& title, CString& text, CString& error) {
  int row = cells.GetFirstSelectedItem();
  // With no row selected the id is the DWORD value of -1, 4294967295, and is passed on like any
  // other.
  DWORD session = row < 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(cells.GetItemUserData(row));
  ADM_LOG(PRIORITY_INFO, Info, "Getting client's log file for session id:%u...", session);
  ADM_LOG(PRIORITY_DEBUG, Debug, "%s", "Opening virtual channel...");
  if (!m_channel.ChannelOpen(session)) {
    error.Format("Unable to get client log file (%s)", m_channel.GetLastErrorText().GetString());
    return FALSE;
  }
  CString local = GetLocalLogPath();
  ADM_LOG(PRIORITY_DEBUG, Debug, "%s", "Get client log file...");
  CString reason;
  BOOL fetched = m_channel.GetClientLogFile(local, 0, reason);
  ADM_LOG(PRIORITY_DEBUG, Debug, "%s", "Closing virtual channel...");
  // Closed before the result is looked at, so that a failed fetch releases the channel too; its
  // reason is already held in a variable of its own.
  m_channel.ChannelClose();
  if (!fetched) {
    error.Format("Unable to get client log file (%s)", reason.GetString());
    return FALSE;
  }
  CFileText file;
  ADM_LOG(PRIORITY_DEBUG, Debug, "Opening local file '%s'...", local.GetString());
  if (!file.OpenEx(local, CFile::modeRead | CFile::shareDenyNone)) {
    // The system's error text is read right after the failed open, before another call can replace
    // it.
    error.Format("Unable to open file %s (%s)", local.GetString(), GetLastErrorText());
    return FALSE;
  }
  title.Format("Trovanel client log file display %s@%s", cells.GetCellText(row, 0).GetString(),
               cells.GetCellText(row, 1).GetString());
  ADM_LOG(PRIORITY_DEBUG, Debug, "Reading file (bufsize:%u)...", kReadBuffer);
  // Drops what the caller's string held, as the loop below only appends. Each line read gets
  // "\r\n", whatever ended it in the file.
  text.Empty();
  CString line;
  UINT length = 0;
  while (file.Gets(line, kReadBuffer, length)) text += line + "\r\n";
  file.Close();
  ADM_LOG(PRIORITY_DEBUG, Debug, "%s", "File closed.");
  return TRUE;
}
