// Special printer rights: which clients a printer's rights lists let in.
#include <arpa/inet.h>

#include <cstdlib>

#include "commonlibcpp/ads/ADsError.h"
#include "commonlibcpp/ads/ActiveDirectoryServices.h"
#include "commonlibcpp/ads/LdapText.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "platform/Spooler.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/CommonLogger.h"

namespace {

CLogger* Log() { return CCommonLogger::Get(); }

CString Text(LPCTSTR text) { return CString(text ? text : ""); }

// A dotted IPv4 text in host byte order.
bool DottedToHost(const CString& text, DWORD& value) {
  in_addr address{};
  if (inet_pton(AF_INET, text, &address) != 1) return false;
  // Host order puts the first part of the address in the highest byte, which the shifted masks in
  // ParseSubnet rely on.
  value = ntohl(address.s_addr);
  return true;
}

// An empty list means no restriction. Once there is a list, a client whose address is missing or
// not dotted IPv4 is refused.
bool SubnetTest(const CStringArray& subnets, const CString& client) {
  if (subnets.IsEmpty()) return true;
  DWORD address = 0;
  if (client.IsEmpty() || !DottedToHost(client, address)) return false;
  for (const CString& entry : subnets) {
    DWORD subnet = 0, mask = 0;
    if (!CTrovanelCommon::ParseSubnet(entry, subnet, mask)) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Unable to parse subnet '%s'.", entry.GetString());
      // An entry that cannot be parsed is logged and passed over, so one typing error does not
      // disable the others.
      continue;
    }
    if (CTrovanelCommon::IsInSubnet(address, subnet, mask)) {
      LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "ClientIPAddress '%s' found in '%s'.", client.GetString(), entry.GetString());
      return true;
    }
  }
  return false;
}

bool UnitTest(const CStringArray& units, const CString& user) {
  if (units.IsEmpty()) return true;
  CActiveDirectoryServices directory("%", nullptr);
  // The user name is escaped before it goes into the filter, since characters such as '*' or '('
  // have a meaning of their own there.
  CString filter = "(&(objectClass=user)(objectCategory=person)(sAMAccountName=" + EscapeFilterValue(user) + "))";
  for (const CString& unit : units) {
    LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Searching user '%s' in ADOU '%s'...", user.GetString(), unit.GetString());
    CADsAttributeList attributes("userPrincipalName");
    CADsSearchResults rows;
    // One-level scope finds users directly in the unit, not in units nested below it. A failed
    // search counts as not found and the next unit is tried.
    if (!directory.SearchObjects(unit, filter, attributes, rows, ADS_SCOPE_ONELEVEL)) {
      LOG_IF_ENABLED(Log(), PRIORITY_ERROR, "Error while searching objects in AD (%s)",
                     GetADsErrorText(directory.GetLastResult()).GetString());
      continue;
    }
    if (rows.GetSize() > 0) {
      LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "User '%s' found in '%s'", user.GetString(), unit.GetString());
      return true;
    }
  }
  return false;
}

// Names must be equal apart from case; no wildcards are applied here.
bool WorkStationTest(const CStringArray& stations, const CString& device) {
  if (stations.IsEmpty()) return true;
  if (device.IsEmpty()) return false;
  for (const CString& station : stations) {
    if (station.CompareNoCase(device) == 0) {
      LOG_IF_ENABLED(Log(), PRIORITY_DEBUG, "Workstation '%s' found.", device.GetString());
      return true;
    }
  }
  return false;
}

}  // namespace

// Takes an address alone, with a prefix length or with a dotted mask. Address may already be
// changed when the result is FALSE, so use neither output then.
BOOL CTrovanelCommon::ParseSubnet(LPCTSTR entry, DWORD& address, DWORD& mask) {
  CStringArrayEx parts;
  parts.Split(Text(entry), "/");
  if (parts.GetSize() == 0 || !DottedToHost(parts.GetItem(0), address)) return FALSE;
  CString second = parts.GetSize() > 1 ? parts.GetItem(1) : CString();
  if (second.IsEmpty()) {
    // Without a mask the entry stands for exactly one client.
    mask = 0xFFFFFFFFu;
    return TRUE;
  }
  if (second.Find('.') >= 0) return DottedToHost(second, mask) ? TRUE : FALSE;
  // strtoul would accept signs and leading blanks, so anything but one or two digits is turned
  // away first.
  if (second.GetLength() > 2 || second.SpanIncluding("0123456789") != second) return FALSE;
  unsigned prefix = static_cast<unsigned>(std::strtoul(second, nullptr, 10));
  if (prefix > 32) return FALSE;
  // For /24 the shift is 8 and the mask 0xFFFFFF00. Prefix 0 needs its own case, because shifting
  // a 32-bit value by 32 is undefined in C++.
  mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
  return TRUE;
}

BOOL CTrovanelCommon::IsInSubnet(DWORD address, DWORD subnet, DWORD mask) {
  // Both sides are masked, so the entry may contain host bits: 0x0A010207 and 0x0A010263 agree
  // under 0xFFFFFF00.
  return (address & mask) == (subnet & mask) ? TRUE : FALSE;
}

BOOL CTrovanelCommon::CheckPrinterSpecialRights(LPCTSTR printerName, LPCTSTR clientAddress, LPCTSTR userName,
                                                LPCTSTR clientName) {
  CStringArray users, subnets, units, stations;
  CString error;
  // If the rights cannot be read, the client is refused; without this, the lists could be empty
  // and empty lists allow everyone.
  if (!CPrinterConfig::GetPrinterSpecialRights(printerName, users, subnets, units, stations, error)) return FALSE;
  // Every test runs, each also when an earlier one failed.
  bool subnet = SubnetTest(subnets, Text(clientAddress));
  bool unit = UnitTest(units, Text(userName));
  bool station = WorkStationTest(stations, Text(clientName));
  return subnet && unit && station ? TRUE : FALSE;
}

BOOL CTrovanelCommon::GetPrintersWithSpecialRightsForUser(LPCTSTR account, LPCTSTR monitorName,
                                                          CStringArray& printers) {
  printers.RemoveAll();
  CStringArray names;
  CPrinterConfig::EnumMonitorPrinterNames(names, monitorName, PRINTER_ENUM_LOCAL);
  for (const CString& name : names) {
    // Declared inside the loop so that each printer starts with empty lists and no user carries
    // over from the one before.
    CStringArray users, subnets, units, stations;
    CString error;
    CPrinterConfig::GetPrinterSpecialRights(name, users, subnets, units, stations, error);
    for (const CString& user : users) {
      // Only an explicit entry counts here: a printer with an empty user list is not returned.
      if (user.CompareNoCase(Text(account)) == 0) printers.Add(name);
    }
  }
  return TRUE;
}
