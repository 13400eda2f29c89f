// The value type of an attribute, by the syntax the directory's schema gives it. LDAP sends every
// value as bytes with no type, so the library carries the syntaxes of the attributes it reads (those
// of Active Directory's schema); every other attribute is a case-ignore string.
#pragma once

#include "commonlibcpp/ads/ADsTypes.h"

ADSTYPE GetAttributeADsType(const char* name);
