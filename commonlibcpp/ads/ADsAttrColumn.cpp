/*
 * Turns the raw bytes of directory values into readable text once, at load time, and afterwards
 * serves only those texts. SetFromSearchColumn passes each value through ValueText, which picks a
 * converter by value type and, for octet strings, by attribute name as well. Neither the type nor
 * the raw bytes are kept, so the accessors can return nothing but the converted form.
 */
#include "commonlibcpp/ads/ADsAttrColumn.h"

#include <cstdio>
#include <cstdlib>

#include "commonlibcpp/ads/ADsHelpers.h"
#include "commonlibcpp/base/DateTime.h"
#include "platform/Security.h"

namespace {

// Counts bytes, not characters: a cut value shows 400 hex digits and then "...".
const size_t kOctetTextLimit = 200;

CString SidText(const std::string& bytes) {
  std::vector<BYTE> sid(bytes.begin(), bytes.end());
  // SidToString gets a bare pointer without a length, so the size has to be proved here: 8 bytes
  // of header plus 4 for each sub-authority counted in byte 1. A count of 5 needs exactly 28
  // bytes. The test for 8 comes first so that bytes 0 and 1 exist when they are read.
  if (sid.size() < 8 || sid[0] != 1 || sid.size() != 8u + 4u * sid[1]) return CString();
  return SidToString(sid.data());
}

// The registry form of a GUID: the first three fields little-endian, the last eight bytes in order.
CString GuidText(const std::string& bytes) {
  if (bytes.size() != 16) return CString();
  const BYTE* b = reinterpret_cast<const BYTE*>(bytes.data());
  return FormatString("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2], b[1],
                      b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

CString OctetText(const std::string& bytes) {
  CString text;
  size_t shown = bytes.size() < kOctetTextLimit ? bytes.size() : kOctetTextLimit;
  // Without the cast a byte such as 0xFF could be sign-extended and print as "ffffffff" instead of
  // "ff".
  for (size_t i = 0; i < shown; ++i) text.AppendFormat("%02x", static_cast<BYTE>(bytes[i]));
  if (bytes.size() > kOctetTextLimit) text += "...";
  return text;
}

// A generalized time (UTC) in local time; the UTC fields when the conversion fails.
CString TimeText(const std::string& text) {
  SYSTEMTIME time = {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The widths cut the digits apart: "20240131120000.0Z" gives 2024, 1, 31, 12, 0, 0 and the rest
  // is ignored. Fields a short text doesn't reach stay zero.
  std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second);
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  CDateTime value(time);
  if (value.ToLocal()) value.GetSystemTime(time);
  return FormatString("%02hu/%02hu/%04hu %02hu:%02hu:%02hu", time.wDay, time.wMonth, time.wYear, time.wHour,
                      time.wMinute, time.wSecond);
}

}  // namespace

CString CADsAttrColumn::ValueText(const CString& attribute, ADSTYPE type, std::string bytes) {
  switch (type) {
    case ADSTYPE_DN_STRING:
    case ADSTYPE_CASE_IGNORE_STRING: return CString(std::move(bytes));
    // Whatever is not "TRUE" in some letter case, an empty value included, reads as "False".
    case ADSTYPE_BOOLEAN: return CString(bytes).CompareNoCase("TRUE") == 0 ? "True" : "False";
    case ADSTYPE_INTEGER:
      // Narrowed to 32 signed bits, so "4294967295" comes out as "-1"; text without leading digits
      // gives 0.
      return FormatString("%d", static_cast<int>(static_cast<int32_t>(std::strtoll(bytes.c_str(), nullptr, 10))));
    case ADSTYPE_LARGE_INTEGER: return FormatString("%lld", std::strtoll(bytes.c_str(), nullptr, 10));
    case ADSTYPE_OCTET_STRING:
      // For these two names a value of the wrong size gives an empty text; it does not fall back
      // to hexadecimal.
      if (attribute.CompareNoCase("objectSid") == 0) return SidText(bytes);
      if (attribute.CompareNoCase("objectGUID") == 0) return GuidText(bytes);
      return OctetText(bytes);
    case ADSTYPE_UTC_TIME: return TimeText(bytes);
    default: return FormatString("[%s NotConverted]", GetADsTypeName(type));
  }
}

void CADsAttrColumn::SetFromSearchColumn(ADS_SEARCH_COLUMN column) {
  // The name has to be set before the loop, because ValueText uses it to recognise SIDs and GUIDs.
  m_name = std::move(column.pszAttrName);
  for (std::string& value : column.values) m_values.Add(ValueText(m_name, column.dwADsType, std::move(value)));
}

const CString& CADsAttrColumn::GetValue(INT_PTR index) const {
  // Static because the method returns a reference, which must stay valid after the call.
  static const CString empty;
  return index < 0 || index >= m_values.GetSize() ? empty : m_values[index];
}

CString CADsAttrColumn::GetValuesText() const {
  CString text;
  for (INT_PTR i = 0; i < m_values.GetSize(); ++i) text += (i ? "|" : "") + m_values[i];
  return text;
}

CStringArray& CADsAttrColumn::CopyValuesTo(CStringArray& target) const {
  // Appends to what the target already holds; a caller that wants only these values empties it
  // first.
  for (const CString& value : m_values) target.Add(value);
  return target;
}
