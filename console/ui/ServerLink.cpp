/*
 * Builds a TServerLink whose connect callback keeps a reference to the sheet and whose box keeps
 * the owner pointer, so both must outlive the link.
 */
#include "console/ui/ServerLink.h"

#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/WindowHelpers.h"

TServerLink SheetLink(CPSTrovanelAdm& sheet, wxWindow* owner) {
  TServerLink link;
  link.language = sheet.GetLanguage();
  link.localHost = sheet.GetServerConfig().IsLocalServer();
  link.connect = [&sheet](CTrovanelSockZ& sock) { return sheet.ConnectToServer(sock); };
  link.box = [owner, language = link.language](const CString& text, long style) {
    return ConsoleMessageBox(owner, text, style, language);
  };
  return link;
}
