// The JSON administration requests (command 501), client side.
#include <cstdlib>
#include <string>
#include <vector>

#include "commonlibcpp/base/TextUtils.h"
#include "commonlibcpp/net/HTTPLogMask.h"
#include "commonlibcpp/net/SockZ.h"
#include "commonlibcpp/net/SockZRequestLog.h"
#include "platform/CodePage.h"

namespace {

// The root is sent as a number because a predefined registry key is a fixed constant rather than a
// handle that belongs to this process. Only the low 32 bits are kept, so 0x80000002 goes out as
// -2147483646 and the peer has to read it back as the same 32 bits.
int RootKeyNumber(HKEY root) { return static_cast<int>(reinterpret_cast<intptr_t>(root)); }

}  // namespace

// Starts a request object holding the command's name; the callers add their parameters beside it,
// at the same level, before JsonRequest prints the whole object.
CJSon CSockZ::Command(LPCTSTR name) {
  CJSon request;
  request.AddString("command", name);
  return request;
}

// Sends one request as JSON text and waits for its answer, which the other methods here then read
// from reply. TRUE needs both an OK frame and a true "result" in the reply. When the peer refuses
// the command, reply still holds the parsed answer and m_error takes its "msg".
BOOL CSockZ::JsonRequest(const CJSon& request, CJSon& reply) {
  // The printed text is owned here and goes back through free() once it has been converted into a
  // string of its own. A request without a node is sent as an empty text.
  char* printed = request.GetNode() ? JSonPrint(request.GetNode()) : nullptr;
  std::string text = TextToAnsi(printed ? printed : "");
  free(printed);
  if (sockz::Admits(PRIORITY_DEBUG)) sockz::Log()->Debug("JSon request:%s", MaskedJSonText(request, TRUE).GetString());
  // The terminating NUL travels with the text, so the two characters "{}" go out as three bytes.
  if (!SendFrame(SOCKZ_CMD_JSON, text.c_str(), static_cast<DWORD>(text.size() + 1), nullptr, 0)) return FALSE;
  int closed = FALSE;
  if (!WaitFrame(static_cast<int>(m_timeout), 0, &closed)) return FALSE;
  // WaitFrame can succeed without a complete frame having arrived; that is reported as the peer
  // having closed the connection.
  if (!IsFrameReady()) {
    m_error = "Connection closed by remote host";
    return FALSE;
  }
  // One byte more than RecvFrame may fill, so that the NUL written below has room even after a
  // reply of the largest size.
  std::vector<char> data(SOCKZ_MAX_DATA_SIZE + 1);
  int command = SOCKZ_CMD_NONE;
  int count = RecvFrame(&command, data.data(), SOCKZ_MAX_DATA_SIZE, nullptr);
  // The receive state is reset before the answer is judged, so the refusals below also leave the
  // endpoint ready for the next request.
  InitRecvFrame();
  data[static_cast<size_t>(count)] = '\0';
  CString answer = AnsiToText(data.data());
  // Any other command means the request was not processed, and the data is then a plain text for
  // the error message, not JSON to parse.
  if (command != SOCKZ_CMD_OK) {
    m_error.Format("Error while processing JSon command (%s)", answer.GetString());
    return FALSE;
  }
  reply.Parse(answer);
  if (sockz::Admits(PRIORITY_DEBUG)) sockz::Log()->Debug("JSon response:%s", MaskedJSonText(reply, TRUE).GetString());
  if (reply.GetBool("result")) return TRUE;
  m_error = reply.GetString("msg");
  if (sockz::Admits(PRIORITY_ERROR)) sockz::Log()->Error(m_error);
  return FALSE;
}

// The peer picks the new port's name and returns it; portName keeps its old value when the request
// fails. The two pointer parameters are not used.
BOOL CSockZ::AddPort(CString& portName, LPVOID, LPVOID) {
  RLOG(PRIORITY_INFO, "Adding port...");
  CJSon reply;
  if (!JsonRequest(Command("addPort"), reply)) return FALSE;
  portName = reply.GetString("portName");
  RLOG(PRIORITY_INFO, " Add port '%s' OK", portName.GetString());
  return TRUE;
}

BOOL CSockZ::DeletePort(LPCTSTR portName) {
  RLOG(PRIORITY_INFO, "Deleting port '%s'...", portName);
  CJSon request = Command("deletePort"), reply;
  request.AddString("portName", portName);
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Delete port '%s' OK", portName);
  return TRUE;
}

// The return value tells whether the peer answered, and exists holds the answer. It is cleared
// first, so a failed request never leaves an old TRUE in it.
BOOL CSockZ::IsPortExist(LPCTSTR portName, BOOL& exists) {
  RLOG(PRIORITY_INFO, "Cheking port existence for '%s'...", portName);
  exists = FALSE;
  CJSon request = Command("isPortExist"), reply;
  request.AddString("portName", portName);
  if (!JsonRequest(request, reply)) return FALSE;
  exists = reply.GetBool("exist");
  RLOG(PRIORITY_INFO, " Is port exist '%s' : %d", portName, exists);
  return TRUE;
}

// The three filters are applied by the peer. On success config receives the "ConfigPortsPrinters"
// member of the reply, without the "result" that surrounds it; on failure it is not touched.
BOOL CSockZ::GetPortsPrintersConfig(BOOL wantAllPrinters, BOOL excludeSharedPorts, int printersCount, CJSon& config) {
  RLOG(PRIORITY_INFO, "Getting ports and printers configuration...");
  CJSon request = Command("getPortsPrintersConfig"), reply;
  request.AddBool("wantAllPrinters", wantAllPrinters);
  request.AddBool("excludeSharedPorts", excludeSharedPorts);
  request.AddInt("printersCount", printersCount);
  if (!JsonRequest(request, reply)) return FALSE;
  config.CopyFrom(reply, "ConfigPortsPrinters");
  RLOG(PRIORITY_INFO, " Get ports and printers config OK");
  return TRUE;
}

// maxWaitTimeForCancelJob is only passed on to the peer. The wait for the reply still runs on
// m_timeout, so the two values have to be chosen together.
BOOL CSockZ::DeletePrinter(LPCTSTR printerName, int maxWaitTimeForCancelJob, BOOL forcePrinterDeletion) {
  RLOG(PRIORITY_INFO, "Deleting printer '%s'...", printerName);
  CJSon request = Command("deletePrinter"), reply;
  request.AddString("printerName", printerName);
  request.AddInt("maxWaitTimeForCancelJob", maxWaitTimeForCancelJob);
  request.AddBool("forcePrinterDeletion", forcePrinterDeletion);
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Delete printer '%s' OK", printerName);
  return TRUE;
}

// The list is emptied before the request, so a failure returns no drivers rather than those of an
// earlier call.
BOOL CSockZ::EnumPrinterDrivers(CStringArray& drivers) {
  RLOG(PRIORITY_INFO, "Enumerating printer drivers...");
  drivers.RemoveAll();
  CJSon reply;
  if (!JsonRequest(Command("enumPrinterDrivers"), reply)) return FALSE;
  reply.GetStringArray("printerDrivers", drivers);
  RLOG(PRIORITY_INFO, " Enum printer drivers OK");
  return TRUE;
}

BOOL CSockZ::GetPrinterSpecialRights(LPCTSTR printerName, CStringArray& users, CStringArray& subnets,
                                     CStringArray& adOUs, CStringArray& workstations) {
  RLOG(PRIORITY_INFO, "Getting printer special rights for '%s'...", printerName);
  CJSon request = Command("getPrinterSpecialRights"), reply;
  request.AddString("printerName", printerName);
  if (!JsonRequest(request, reply)) return FALSE;
  reply.GetStringArray("users", users);
  reply.GetStringArray("subnets", subnets);
  reply.GetStringArray("adOUs", adOUs);
  reply.GetStringArray("workstations", workstations);
  RLOG(PRIORITY_INFO, " Get printer special rights for '%s' OK", printerName);
  return TRUE;
}

// Sends the four lists together, under the keys that GetPrinterSpecialRights reads; a key renamed
// in one method must be renamed in the other.
BOOL CSockZ::SetPrinterSpecialRights(LPCTSTR printerName, const CStringArray& users, const CStringArray& subnets,
                                     const CStringArray& adOUs, const CStringArray& workstations) {
  RLOG(PRIORITY_INFO, "Setting printer special rights for '%s'...", printerName);
  CJSon request = Command("setPrinterSpecialRights"), reply;
  request.AddString("printerName", printerName);
  request.AddStringArray("users", users);
  request.AddStringArray("subnets", subnets);
  request.AddStringArray("adOUs", adOUs);
  request.AddStringArray("workstations", workstations);
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Set printer special rights for '%s' OK", printerName);
  return TRUE;
}

BOOL CSockZ::GetServerConfig(BOOL withODBCSources, CJSon& config) {
  RLOG(PRIORITY_INFO, "Getting server's configuration...");
  CJSon request = Command("getServerConfig"), reply;
  request.AddBool("withODBCSources", withODBCSources);
  if (!JsonRequest(request, reply)) return FALSE;
  config.CopyFrom(reply, "ConfigServer");
  RLOG(PRIORITY_INFO, " Get server's config OK");
  return TRUE;
}

// The configuration is nested under "ConfigServer", the member GetServerConfig copies out, so an
// object obtained there can be changed and passed back here.
BOOL CSockZ::SetServerConfig(const CJSon& config) {
  RLOG(PRIORITY_INFO, "Setting server's configuration...");
  CJSon request = Command("setServerConfig"), reply;
  request.AddJSon("ConfigServer", config);
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Set server's config OK");
  return TRUE;
}

// The other read overloads end up here. The value comes back as text whatever its type, and
// valueType tells the peer which type to read. value is assigned only on success.
BOOL CSockZ::GetRegistryValue(HKEY root, LPCTSTR subKey, DWORD valueType, LPCTSTR valueName, REGSAM access,
                              CString& value) {
  RLOG(PRIORITY_INFO, "Getting registry entry for type:%u [%s/%s]...", valueType, subKey, valueName);
  CJSon request = Command("getRegistryValue"), reply;
  request.AddInt("key", RootKeyNumber(root));
  request.AddString("subKey", subKey);
  request.AddInt("valueType", static_cast<int>(valueType));
  request.AddString("valueName", valueName);
  request.AddInt("desiredAccess", static_cast<int>(access));
  if (!JsonRequest(request, reply)) return FALSE;
  value = reply.GetString("value");
  RLOG(PRIORITY_INFO, " Registry value: '%s'", value.GetString());
  return TRUE;
}

BOOL CSockZ::GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, CString& value) {
  return GetRegistryValue(root, subKey, REG_SZ, valueName, access, value);
}

BOOL CSockZ::GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, DWORD& value) {
  CString text;
  if (!GetRegistryValue(root, subKey, REG_DWORD, valueName, access, text)) return FALSE;
  value = TextToDword(text);
  return TRUE;
}

// Reads the value as unsigned and then reinterprets it, so a stored 4294967295 comes back as -1.
BOOL CSockZ::GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, int& value) {
  CString text;
  if (!GetRegistryValue(root, subKey, REG_DWORD, valueName, access, text)) return FALSE;
  value = static_cast<int>(TextToDword(text));
  return TRUE;
}

// The int variable selects the int overload above. Only the low 16 bits are kept: 65537 becomes 1.
BOOL CSockZ::GetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, WORD& value) {
  int number = 0;
  if (!GetRegistryValue(root, subKey, valueName, access, number)) return FALSE;
  value = static_cast<WORD>(number);
  return TRUE;
}

// The other write overloads end up here, with the value already turned into text; valueType tells
// the peer how to store it.
BOOL CSockZ::SetRegistryValue(HKEY root, LPCTSTR subKey, DWORD valueType, LPCTSTR valueName, REGSAM access,
                              LPCTSTR value) {
  RLOG(PRIORITY_INFO, "Setting registry entry for type:%u [%s/%s]...", valueType, subKey, valueName);
  CJSon request = Command("setRegistryValue"), reply;
  request.AddInt("key", RootKeyNumber(root));
  request.AddString("subKey", subKey);
  request.AddInt("valueType", static_cast<int>(valueType));
  request.AddString("valueName", valueName);
  request.AddString("value", value);
  request.AddInt("desiredAccess", static_cast<int>(access));
  if (!JsonRequest(request, reply)) return FALSE;
  RLOG(PRIORITY_INFO, " Registry value set for '%s'", valueName);
  return TRUE;
}

BOOL CSockZ::SetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, LPCTSTR value) {
  return SetRegistryValue(root, subKey, REG_SZ, valueName, access, value);
}

// Numbers travel in decimal, so 0xFFFFFFFF is sent as "4294967295". The formatted temporary lives
// until the call returns, which keeps its pointer valid.
BOOL CSockZ::SetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, DWORD value) {
  return SetRegistryValue(root, subKey, REG_DWORD, valueName, access, FormatString("%u", value).GetString());
}

// The cast selects the DWORD overload; without it the call would choose this same method again and
// recurse without end.
BOOL CSockZ::SetRegistryValue(HKEY root, LPCTSTR subKey, LPCTSTR valueName, REGSAM access, WORD value) {
  return SetRegistryValue(root, subKey, valueName, access, static_cast<DWORD>(value));
}
