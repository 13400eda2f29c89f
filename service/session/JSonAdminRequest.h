// The print service's JSON administration requests (frame command 501): the dispatcher, and the
// answers that read or write one registry value (the others: JSonAdminServerConfig.h,
// JSonAdminPrinters.h). Every request that changes the service's configuration, ports or printers is
// refused to a peer that is not an administrator. The registry answers They are confined whatever the request asks: only values under
// HKEY_LOCAL_MACHINE\Software\Brevok\Trovanel (whole path parts, compared without case; empty, "."
// and ".." parts refused), opened with the service's own access (KEY_READ for a read, set-value and
// create-sub-key for a write). Only a peer the session holds for an administrator writes, and reads
// a secret setting (masked "********" when stored). A refusal opens and creates nothing.
// Each answer opens and closes its key; any thread may call them.
#pragma once

#include "commonlibcpp/base/JSon.h"
#include "platform/Win32Types.h"

// Hands the request to the answer its "command" names (compared with regard to case); the reply
// gets "result" false and "msg" "Unknown command: '...'" for a command that none answers, and
// "Access denied: ..." for a write asked by a peer that is no administrator.
void ProcessJSonAdminRequest(const CJSon& request, CJSon& reply, BOOL peerIsAdministrator);
// "value" (when read), "result" and "msg" ("OK" unless a failure text replaces it).
void ProcessGetRegistryValue(const CJSon& request, CJSon& reply, BOOL peerIsAdministrator);
// "result" and "msg"; a secret sent as "********" keeps the stored value, any other text is stored
// encrypted (as the configuration command stores it).
void ProcessSetRegistryValue(const CJSon& request, CJSon& reply, BOOL peerIsAdministrator);
// The members every answer ends with.
void AddJSonAdminResult(CJSon& reply, BOOL result, const CString& msg);
