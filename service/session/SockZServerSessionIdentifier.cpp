// The direct-print identifiers' entry: the port that takes an identifier (201, identifier; host; port).
// The command table lets only administrators and print peers ask it: anyone else could attach an
// address of its own to a direct-print port and receive a user's print stream. Identifiers and hosts
// holding the unknown list's separators or control characters are refused.
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/HalqordEntries.h"
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeIdentifier() {
  CString identifier = Field(0), address = Field(1);
  if (FieldCount() > 2) address += ":" + Field(2);
  Log(PRIORITY_INFO, "Server/Halqord identifier '%s/%s'...", identifier.GetString(), address.GetString());
  CString port, error;
  if (!HalqordIdentify(identifier, address, port, error)) {
    Log(PRIORITY_ERROR, "Server/Halqord identifier '%s/%s' Error:%s.", identifier.GetString(), address.GetString(),
        error.GetString());
    ReplyKO("[%u] %s", error);
    return;
  }
  Log(PRIORITY_DEBUG, "Server/Halqord identifier '%s/%s' Port:'%s'", identifier.GetString(), address.GetString(),
      port.GetString());
  ReplyOK(port, TRUE);
}

BOOL CSockZServerSession::HalqordIdentify(const CString& identifier, const CString& address, CString& port,
                                          CString& error) {
  if (!IsHalqordText(identifier) || !IsHalqordText(address)) {
    error = "Halqord identifier refused: the identifier and the host must be texts without '!', '?' or control "
            "characters";
    return FALSE;
  }
  Log(PRIORITY_INFO, "Setting Halqord address '%s' to identifier '%s'...", address.GetString(), identifier.GetString());
  CString attachError;
  if (CPortConfig::AddDynamicHost(identifier, address, port, attachError)) return TRUE;
  error.Format("Unable to add host to HalqordIdentifier '%s' (%s)", identifier.GetString(), attachError.GetString());
  Log(PRIORITY_WARN, "%s", error.GetString());
  AddUnknownHalqordIdent(identifier, address);
  return FALSE;
}
