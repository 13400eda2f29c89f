// What the ports and printers logic needs of its window: a connection to the administered service (the
// sheet's ConnectToServer, which shows its own box on failure), the console's message box, the language
// and whether the service is the console's own host. The windows pass the sheet's; tests pass a
// service of their own and record the boxes.
#pragma once

#include "productcommon/common/TrovanelSockZ.h"

#include <functional>

struct TServerLink {
  std::function<BOOL(CTrovanelSockZ&)> connect;
  // Returns the button's id (wxID_OK, wxID_YES, wxID_NO); style as wxMessageBox's.
  std::function<int(const CString& text, long style)> box;
  WORD language = 9;
  BOOL localHost = FALSE;

  // A new endpoint with the 60 s reply time-out, connected; FALSE when the connection failed.
  BOOL Connect(CTrovanelSockZ& sock) const {
    sock.SetTimeout(60);
    return connect(sock);
  }
  int Box(const CString& text, long style) const { return box ? box(text, style) : 0; }
};

class CPSTrovanelAdm;
class wxWindow;

// The sheet's connection, language and host, the boxes owned by the window.
TServerLink SheetLink(CPSTrovanelAdm& sheet, wxWindow* owner);
