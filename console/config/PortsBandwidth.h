// The port bandwidth table: the text of the setting TrovanelPortsBandwidthTable turned into entries
// and back. Text form: entries separated by ';', each "name=address/mask/bandwidth", with a dotted
// IPv4 address, a dotted mask or a prefix length, and Kb/s; mask and bandwidth may be left out from
// the right.
//
// An item whose address is not a dotted IPv4 address, or whose mask is neither a dotted one nor a
// prefix length of 0 to 32, is refused (skipped): read as 0 it would widen its entry to every address.
#pragma once

#include "console/config/PortBandwidth.h"
#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CPortsBandwidth : public CArray<CPortBandwidth> {
 public:
  // Appends the entries of the text; empty items, items without exactly one '=' and refused items are
  // skipped. TRUE when the text holds at least one item, even when every item was skipped.
  BOOL Parse(LPCTSTR text);
  // Replaces the text by the table's text form ("%s=%s/%s/%u" per entry, joined by ';'); always TRUE.
  BOOL Format(CString& text) const;
  // The first entry, in table order, whose range covers the address (host order): its bandwidth and,
  // when asked, its name. None: FALSE, the name (when asked) "[None]", the bandwidth unchanged.
  BOOL FindEntry(DWORD address, DWORD& bandwidth, CString* name) const;
};

// Looks the address up in the table of the machine setting; FALSE (bandwidth 0, name "[None]") also
// when the setting holds no entry.
BOOL GetPortBandwidthForAddress(DWORD address, DWORD& bandwidth, CString* name);
// The address, and the mask when its text is not empty (dotted when it holds '.', else a prefix
// length); an empty mask text leaves the mask as it was. FALSE when a text is refused.
BOOL ParseAddressAndMask(LPCTSTR addressText, LPCTSTR maskText, DWORD& address, DWORD& mask);
// The right-hand side of one entry ("address/mask/bandwidth"); mask 0xFFFFFFFF and bandwidth 0 when
// absent. FALSE when the address or mask is refused.
BOOL ParseBandwidthValue(LPCTSTR value, CString& addressText, DWORD& address, CString& maskText, DWORD& mask,
                         DWORD& bandwidth);
