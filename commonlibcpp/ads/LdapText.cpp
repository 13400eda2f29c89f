/*
 * Escapes values for filters and RDNs, undoes the RDN escapes, and splits and compares DNs. SameDN
 * builds on the others: SplitDN leaves the escapes in place and each value is unescaped only after
 * the split, so a comma inside a value is not taken for a separator. The functions read their
 * input byte by byte and share no state.
 */
#include "commonlibcpp/ads/LdapText.h"

#include <cctype>
#include <cstring>

CString EscapeFilterValue(const CString& value) {
  CString out;
  for (char ch : value.str()) {
    switch (ch) {
      case '*': out += "\\2a"; break;
      case '(': out += "\\28"; break;
      case ')': out += "\\29"; break;
      case '\\': out += "\\5c"; break;
      case '\0': out += "\\00"; break;
      default: out += ch;
    }
  }
  return out;
}

CString EscapeDNValue(const CString& value) {
  const std::string& text = value.str();
  CString out;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '\0') {
      out += "\\00";
      continue;
    }
    bool special = std::strchr(",+\"\\<>;", ch) != nullptr;
    bool edge = (i == 0 && (ch == ' ' || ch == '#')) || (i + 1 == text.size() && ch == ' ');
    if (special || edge) out += '\\';
    out += ch;
  }
  return out;
}

static int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

CString UnescapeDNValue(const CString& text) {
  const std::string& in = text.str();
  CString out;
  for (size_t i = 0; i < in.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (in[i] != '\\' || i + 1 == in.size()) {
      out += in[i];
      continue;
    }
    // Two hex digits win over a plain escape: "\2C" gives 2 * 16 + 12 = 44, a comma. "\," has no
    // digits and yields the character itself.
    int high = HexDigit(in[i + 1]);
    int low = i + 2 < in.size() ? HexDigit(in[i + 2]) : -1;
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += in[++i];
    }
  }
  return out;
}

CStringArray SplitDN(const CString& dn) {
  CStringArray rdns;
  const std::string& in = dn.str();
  if (in.empty()) return rdns;
  CString current;
  bool quoted = false;
  for (size_t i = 0; i < in.size(); ++i) {
    char ch = in[i];
    // Both characters of an escape are copied at once, so an escaped comma cannot split and an
    // escaped quote cannot toggle the quoted state.
    if (ch == '\\' && i + 1 < in.size()) {
      current += ch;
      current += in[++i];
    } else if (ch == '"') {
      quoted = !quoted;
      current += ch;
    } else if (ch == ',' && !quoted) {
      rdns.Add(current);
      current.Empty();
    } else {
      current += ch;
    }
  }
  rdns.Add(current);
  return rdns;
}

BOOL SameDN(const CString& a, const CString& b) {
  CStringArray left = SplitDN(a), right = SplitDN(b);
  // Two empty DNs count as different, since SplitDN returns no RDNs for either.
  if (left.IsEmpty() || left.GetSize() != right.GetSize()) return FALSE;
  for (INT_PTR i = 0; i < left.GetSize(); ++i) {
    int l = left[i].Find('='), r = right[i].Find('=');
    if (l < 0 || r < 0 || left[i].Left(l).CompareNoCase(right[i].Left(r)) != 0) return FALSE;
    if (UnescapeDNValue(left[i].Mid(l + 1)).CompareNoCase(UnescapeDNValue(right[i].Mid(r + 1))) != 0) return FALSE;
  }
  return TRUE;
}
