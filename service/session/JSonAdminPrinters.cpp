/*
 * Answers JSON administration requests about ports, printers, printer rights and drivers by
 * turning request members into calls on the product layer or the spooler, and the outcome into
 * reply members. The handlers share no state; a request's data lives in locals. Failure text comes
 * by two ways: the special-rights calls hand back an error string of their own, while the other
 * handlers that report a failure take it from the last error, which must be read before another
 * system call replaces it. No handler here checks who is asking, so the dispatcher has to do that
 * before calling one.
 */
#include "service/session/JSonAdminPrinters.h"

#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "service/session/JSonAdminRequest.h"

namespace {

// "OK", or the failure text: the format's first "%s" is the name, the second the error text.
void Answer(CJSon& reply, BOOL done, const char* failure, const CString& name, const CString& error) {
  AddJSonAdminResult(reply, done, done ? CString("OK") : FormatString(failure, name.GetString(), error.GetString()));
}

// For calls that report through the last error. The text is fetched here, so nothing that may
// change the last error can stand between the failed call and this one; on success it is not
// fetched.
void Answer(CJSon& reply, BOOL done, const char* failure, const CString& name) {
  Answer(reply, done, failure, name, done ? CString() : CString(GetLastErrorText()));
}

struct TSpecialRights {
  CStringArray users, subnets, adOUs, workstations;
};

// Asks the spooler twice: the first call, without a buffer, normally fails with
// ERROR_INSUFFICIENT_BUFFER and gives the size, the second fills the buffer. If the list grows in
// between, the second call can fail as well, and the caller gets FALSE with the last error set by
// it.
BOOL ReadDriverNames(CStringArray& names) {
  DWORD needed = 0, count = 0;
  if (!EnumPrinterDrivers(nullptr, nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return FALSE;
  }
  // One byte more than needed, so that the buffer is not empty even when the reported size is 0.
  std::vector<BYTE> buffer(needed + 1);
  if (!EnumPrinterDrivers(nullptr, nullptr, 2, buffer.data(), needed, &needed, &count)) return FALSE;
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_2*>(buffer.data());
  // pName points into buffer, which is gone on return, so the names must leave as strings of their
  // own.
  for (DWORD i = 0; i < count; ++i) names.Add(drivers[i].pName);
  return TRUE;
}

}  // namespace

void ProcessGetPrinterSpecialRights(const CJSon& request, CJSon& reply) {
  CString printer = request.GetString("printerName"), error;
  TSpecialRights r;
  BOOL done = CPrinterConfig::GetPrinterSpecialRights(printer, r.users, r.subnets, r.adOUs, r.workstations, error);
  // The four lists are added before the outcome is looked at, so a failure reply has these members
  // too.
  reply.AddStringArray("users", r.users);
  reply.AddStringArray("subnets", r.subnets);
  reply.AddStringArray("adOUs", r.adOUs);
  reply.AddStringArray("workstations", r.workstations);
  Answer(reply, done, "Unable to get printer's special rights for '%s' (%s)", printer, error);
}

void ProcessSetPrinterSpecialRights(const CJSon& request, CJSon& reply) {
  CString printer = request.GetString("printerName"), error;
  TSpecialRights r;
  // Nothing here tests that the lists are present: a request lacking one still reaches
  // SetPrinterSpecialRights.
  request.GetStringArray("users", r.users);
  request.GetStringArray("subnets", r.subnets);
  request.GetStringArray("adOUs", r.adOUs);
  request.GetStringArray("workstations", r.workstations);
  BOOL done = CPrinterConfig::SetPrinterSpecialRights(printer, r.users, r.subnets, r.adOUs, r.workstations, error);
  Answer(reply, done, "Unable to set printer's special rights for '%s' (%s)", printer, error);
}

// The request is left unread: the caller cannot choose a name, and learns from "portName" which
// one AddPort filled in.
void ProcessAddPort(const CJSon&, CJSon& reply) {
  CString port;
  if (CPortConfig::AddPort(port, TROVANEL_MONITOR_NAME)) {
    reply.AddString("portName", port);
    return AddJSonAdminResult(reply, TRUE, "OK");
  }
  AddJSonAdminResult(reply, FALSE, FormatString("Unable to add port (%s)", GetLastErrorText()));
}

void ProcessDeletePort(const CJSon& request, CJSon& reply) {
  CString port = request.GetString("portName");
  Answer(reply, CPortConfig::DeletePort(port), "Unable to delete port '%s' (%s)", port);
}

void ProcessIsPortExist(const CJSon& request, CJSon& reply) {
  CString port = request.GetString("portName");
  CStringArray names;
  CPortConfig::EnumMonitorPortNames(names, nullptr);
  BOOL exists = FALSE;
  for (const CString& name : names) exists = exists || name == port;
  // "result" is TRUE for a port that was not found too; the finding itself is in "exist".
  AddJSonAdminResult(reply, TRUE, "OK");
  reply.AddBool("exist", exists);
}

void ProcessGetPortConfig(const CJSon& request, CJSon& reply) {
  CString port = request.GetString("portName");
  CPortConfig config;
  BOOL done = config.ReadFromRegistry(port, request.GetString("monitorName"));
  // Runs only after a successful read, so it cannot disturb the last error that Answer fetches for
  // a failed one.
  if (done) config.ToJson(reply);
  Answer(reply, done, "Unable to get port configuration for '%s' (%s)", port);
}

void ProcessSetPortConfig(const CJSon& request, CJSon& reply) {
  CString port = request.GetString("portName");
  if (port.IsEmpty()) {
    // No system call has failed at this point, so the last error is set by hand to give Answer a
    // text to report.
    SetLastError(ERROR_INVALID_PARAMETER);
    return Answer(reply, FALSE, "Unable to set port configuration for '%s' (%s)", port);
  }
  CPortConfig c;
  c.FromJson(request);
  // c only parses the request; its fields are then passed by position, so their order must follow
  // the parameters of WriteToRegistry.
  BOOL done = CPortConfig::WriteToRegistry(port, c.PortType, c.Description, c.NetPrinting, c.UseLocalPrinterName,
                                           c.NoCompression, c.RemoteHost, c.RemotePrinter, c.Archived, c.MaxBandwidth,
                                           c.DynamicHosting, c.DynamicIdentifier, c.CreateSpoolFile);
  Answer(reply, done, "Unable to set port configuration for '%s' (%s)", port);
}

void ProcessAddPrinter(const CJSon& request, CJSon& reply) {
  CString printer = request.GetString("printerName");
  CPrinterConfig c;
  c.FromJson(request);
  BOOL done = CPrinterConfig::CreatePrinter(printer, c.GetLocalPrinterName(), c.GetRemoteHost(), c.GetPortName(),
                                            c.GetDriverName(), request.GetString("substitutionDriverName"),
                                            c.IsDirectPrinting(), c.IsDirectNetUSB(), c.GetLocation(), c.GetComment());
  Answer(reply, done, "Unable to add printer '%s' (%s)", printer);
}

void ProcessDeletePrinter(const CJSon& request, CJSon& reply) {
  CString printer = request.GetString("printerName");
  int wait = request.GetInt("maxWaitTimeForCancelJob");
  // A negative wait becomes 0, because the cast alone would turn -1 into 4294967295, the longest
  // wait a DWORD can hold.
  BOOL done = CPrinterConfig::DeletePrinter(printer, wait < 0 ? 0 : static_cast<DWORD>(wait),
                                            request.GetBool("forcePrinterDeletion"));
  Answer(reply, done, "Unable to delete printer '%s' (%s)", printer);
}

void ProcessGetPrinterConfig(const CJSon& request, CJSon& reply) {
  CString printer = request.GetString("printerName");
  CPrinterConfig config;
  BOOL done = config.ReadPrinterConfig(printer);
  if (done) config.ToJson(reply);
  Answer(reply, done, "Unable to get printer configuration for '%s' (%s)", printer);
}

void ProcessSetPrinterConfig(const CJSon& request, CJSon& reply) {
  CPrinterConfig c;
  c.FromJson(request);
  // The current name is the one FromJson parsed, the new one is read from the request itself, and
  // a failure is reported under the current name. Comment stands before location here, the reverse
  // of the CreatePrinter call above.
  BOOL done = CPrinterConfig::SetPrinterConfig(c.GetPrinterName(), request.GetString("newPrinterName"),
                                               c.GetLocalPrinterName(), c.GetRemoteHost(), c.GetPortName(),
                                               c.GetDriverName(), c.IsDirectPrinting(), c.IsDirectNetUSB(),
                                               c.GetComment(), c.GetLocation());
  Answer(reply, done, "Unable to set printer configuration for '%s' (%s)", c.GetPrinterName());
}

void ProcessEnumPrinterDrivers(const CJSon&, CJSon& reply) {
  CStringArray drivers;
  if (ReadDriverNames(drivers)) {
    reply.AddStringArray("printerDrivers", drivers);
    return AddJSonAdminResult(reply, TRUE, "OK");
  }
  AddJSonAdminResult(reply, FALSE, FormatString("Unable to enum printer drivers (%s)", GetLastErrorText()));
}

void ProcessEnumPorts(const CJSon& request, CJSon& reply) {
  CPortArray ports;
  BOOL done = CPortConfig::GetMonitorPorts(ports, request.GetString("monitorName"));
  // Taken at once, because building the list below may change the last error before the failure
  // text is put together.
  CString error = done ? CString() : CString(GetLastErrorText());
  CJSon list;
  list.CreateArray();
  // Testing done here leaves the array empty after a failure; "ports" is added in both cases.
  for (int i = 0; done && i < ports.GetSize(); ++i) {
    const TPort& p = ports[i];
    CJSon item;
    item.CreateObject();
    item.AddString("PortName", p.PortName);
    item.AddString("RemotePrinter", p.RemotePrinter);
    item.AddBool("DynamicHosting", p.DynamicHosting);
    item.AddString("DynamicIdentifier", p.DynamicIdentifier);
    item.AddString("RemoteHost", p.RemoteHost);
    item.AddString("Description", p.Description);
    item.AddInt("PortType", p.PortType);
    item.AddBool("Archived", p.Archived);
    list.AppendJSon(item);
  }
  reply.AddJSon("ports", list);
  if (done) return AddJSonAdminResult(reply, TRUE, "OK");
  AddJSonAdminResult(reply, FALSE, FormatString("Unable to enum ports (%s)", error.GetString()));
}
