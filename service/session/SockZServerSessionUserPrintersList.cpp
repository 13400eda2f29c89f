// The entry of the user's printers list (38): user; printersOnly; client address; domain; printer
// enumeration flags (2, PRINTER_ENUM_LOCAL, when absent); workstation. There is no KO reply.
#include "service/printers/UserPrintersList.h"
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeUserPrintersList() {
  CString user = Field(0), address = Field(2), domain = Field(3), workstation = Field(5);
  BOOL printersOnly = atoi(Field(1)) != 0;
  DWORD flags = FieldCount() > 4 ? static_cast<DWORD>(atoi(Field(4))) : 2;
  Log(PRIORITY_INFO, "Server/get user's printers list for '%s\\%s[workstation:%s]'...", domain.GetString(),
      user.GetString(), workstation.GetString());
  CString list;
  UINT count = 0;
  CUserPrintersList::GetUserPrintersList(GetConnectionNumber(), user, domain, list, count, printersOnly, address,
                                         workstation, flags);
  if (list.GetLength() >= SOCKZ_MAX_DATA_SIZE) list = list.Left(SOCKZ_MAX_DATA_SIZE - 1);
  Log(PRIORITY_DEBUG, "UserPrintersList:'%s'", list.GetString());
  Log(PRIORITY_INFO, "Server/get user's printers list for '%s\\%s[workstation:%s]': %u printer(s).",
      domain.GetString(), user.GetString(), workstation.GetString(), count);
  ReplyOK(list, FALSE);
}
