/*
 * Parses the port bandwidth table, writes it back as text and looks addresses up in it. Parse
 * splits the text into items and hands the right side of each to ParseBandwidthValue, which splits
 * it again and leaves the checks to ParseAddressAndMask. Each entry keeps the texts as written for
 * Format and the numbers in host order for FindEntry. GetPortBandwidthForAddress joins these
 * steps, parsing the machine setting anew at each call.
 */
#include "console/config/PortsBandwidth.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/TextUtils.h"
#include "productcommon/settings/Settings.h"

namespace {

// A dotted IPv4 address in host byte order.
bool ParseDotted(LPCTSTR text, DWORD& value) {
  in_addr address;
  if (!text || inet_pton(AF_INET, text, &address) != 1) return false;
  value = ntohl(address.s_addr);
  return true;
}

// A prefix length: digits only, 0 to 32.
bool ParsePrefix(const CString& text, DWORD& mask) {
  if (text.IsEmpty() || text.GetLength() > 2 || text.SpanIncluding("0123456789") != text) return false;
  DWORD bits = TextToDword(text);
  if (bits > 32) return false;
  // A prefix of 24 shifts by 8 and gives 0xFFFFFF00. Zero is a case of its own, since shifting a
  // 32-bit value by 32 is undefined in C++.
  mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
  return true;
}

}  // namespace

BOOL ParseAddressAndMask(LPCTSTR addressText, LPCTSTR maskText, DWORD& address, DWORD& mask) {
  // Works on locals, so a refused text leaves the caller's address and mask as they were.
  DWORD parsedAddress = 0, parsedMask = mask;
  CString maskPart(maskText ? maskText : "");
  if (!ParseDotted(addressText, parsedAddress)) return FALSE;
  if (!maskPart.IsEmpty()) {
    bool valid = maskPart.Find('.') >= 0 ? ParseDotted(maskPart, parsedMask) : ParsePrefix(maskPart, parsedMask);
    if (!valid) return FALSE;
  }
  address = parsedAddress;
  mask = parsedMask;
  return TRUE;
}

BOOL ParseBandwidthValue(LPCTSTR value, CString& addressText, DWORD& address, CString& maskText, DWORD& mask,
                         DWORD& bandwidth) {
  CStringArrayEx parts(value, '/');
  addressText = parts.GetItem(0);
  maskText = parts.GetItem(1);
  // Has to be set before the parsing below, which leaves the mask alone when its text is empty.
  // The entry then covers a single address.
  mask = 0xFFFFFFFF;
  bandwidth = parts.GetSize() > 2 ? static_cast<DWORD>(std::atoi(parts.GetItem(2))) : 0;
  return ParseAddressAndMask(addressText, maskText, address, mask);
}

BOOL CPortsBandwidth::Parse(LPCTSTR text) {
  CStringArrayEx items(text, ';');
  for (INT_PTR i = 0; i < items.GetSize(); ++i) {
    if (items[i].IsEmpty()) continue;
    CStringArrayEx sides(items[i], '=');
    CPortBandwidth entry;
    if (sides.GetSize() != 2 || !ParseBandwidthValue(sides[1], entry.AddressText, entry.Address, entry.MaskText,
                                                     entry.Mask, entry.Bandwidth)) {
      // A refused item drops out alone; the items after it are still read.
      continue;
    }
    entry.Name = sides[0];
    Add(entry);
  }
  return items.GetSize() > 0;
}

BOOL CPortsBandwidth::Format(CString& text) const {
  text.Empty();
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    const CPortBandwidth& entry = GetAt(i);
    if (!text.IsEmpty()) text += ";";
    // The address and mask go out as they were written, so a prefix length stays one. The
    // bandwidth is written even when it was left out, as 0.
    text.AppendFormat("%s=%s/%s/%u", entry.Name.GetString(), entry.AddressText.GetString(), entry.MaskText.GetString(),
                      entry.Bandwidth);
  }
  return TRUE;
}

BOOL CPortsBandwidth::FindEntry(DWORD address, DWORD& bandwidth, CString* name) const {
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    const CPortBandwidth& entry = GetAt(i);
    if ((entry.Address & entry.Mask) != (address & entry.Mask)) continue;
    bandwidth = entry.Bandwidth;
    if (name) *name = entry.Name;
    return TRUE;
  }
  if (name) *name = "[None]";
  return FALSE;
}

BOOL GetPortBandwidthForAddress(DWORD address, DWORD& bandwidth, CString* name) {
  // Set first because FindEntry leaves the bandwidth alone when nothing matches, and is not called
  // at all for an empty table.
  bandwidth = 0;
  if (name) *name = "[None]";
  CPortsBandwidth table;
  table.Parse(RegGetHKLMTrovanelPortsBandwidthTable());
  return table.GetSize() > 0 && table.FindEntry(address, bandwidth, name);
}
