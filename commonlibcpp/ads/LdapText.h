// The escapes that keep outside names from changing what a filter or a DN says: RFC 4515 for
// assertion values in filters, RFC 4514 for attribute values in RDNs, and an RFC 4514-aware split
// of a DN into its RDNs (an escaped comma stays inside its RDN).
#pragma once

#include "platform/Array.h"
#include "platform/String.h"

// "*", "(", ")", "\" and NUL become \2a, \28, \29, \5c and \00.
CString EscapeFilterValue(const CString& value);
// ",", "+", """, "\", "<", ">", ";", a leading "#" or blank and a trailing blank take a backslash;
// NUL becomes \00.
CString EscapeDNValue(const CString& value);
// The value an RDN's escaped text stands for: "\," gives ",", "\2C" gives ",".
CString UnescapeDNValue(const CString& text);
// The RDNs of a DN as written (escapes kept), split at the commas that no backslash escapes.
CStringArray SplitDN(const CString& dn);
// Whether two DNs name the same object: the same RDNs in order, types and unescaped values compared
// without case, as the directory compares names ("cn=A\2C B" and "CN=a\, b" are one).
BOOL SameDN(const CString& a, const CString& b);
