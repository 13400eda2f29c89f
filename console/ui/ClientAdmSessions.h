// What the client administration page does, without a display: the remote-desktop sessions of the
// console's own machine as list rows, and the client log of a session's device fetched over the
// product's virtual channel into a folder of the user's own, read back as the display's text.
#pragma once

#include "console/channel/IndWtsCtxApiTrovanel.h"
#include "console/ui/ListCells.h"

#define IDC_CLIENTS_LIST 1146
#define IDC_CLIENTS_SHADOW 1147
#define IDC_CLIENTS_LOG 1148
#define IDC_CLIENTS_REFRESH 1166

class CClientAdmSessions {
 public:
  // Titles of the five columns in the language: user login, computer name, status, protocol, session id.
  static void InitColumns(CListCells& cells, WORD language);
  static const int kColumnTitles[5];
  static const int kColumnWidths[5];

  // The sessions with ids 1 to 32767 whose details read, the session id as user value; the console's
  // own session has " (*)" after its user.
  static void Fill(CListCells& cells);
  // The log of the selected row's device: the display's title ("Trovanel client log file display
  // %s@%s") and text, or FALSE with the message to show ("Unable to get client log file (%s)" ...).
  BOOL FetchClientLog(const CListCells& cells, CString& title, CString& text, CString& error);
  // The local copy: "<user's own temporary folder>/TrovanelClient.log".
  static CString GetLocalLogPath();

 private:
  CIndWtsCtxApiTrovanel m_channel;
};
