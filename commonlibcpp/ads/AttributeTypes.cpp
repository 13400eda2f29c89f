/*
 * Answers which ADSI value type an attribute name has, from a built-in table and without asking
 * the directory. The first lookup sorts a copy of the table, and later lookups binary-search that
 * copy. The same case-blind comparison sorts and searches, so a name is found whatever its letter
 * case.
 */
#include "commonlibcpp/ads/AttributeTypes.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct AttributeType {
  const char* name;
  ADSTYPE type;
};

// The rows may stand in any order, since lookups use the sorted copy. A name must appear once,
// letter case ignored, or the type found would depend on how the sort left the duplicates.
const AttributeType kTypes[] = {
    {"distinguishedName", ADSTYPE_DN_STRING},   {"memberOf", ADSTYPE_DN_STRING},
    {"member", ADSTYPE_DN_STRING},              {"manager", ADSTYPE_DN_STRING},
    {"objectCategory", ADSTYPE_DN_STRING},      {"serverName", ADSTYPE_DN_STRING},
    {"objectSid", ADSTYPE_OCTET_STRING},        {"objectGUID", ADSTYPE_OCTET_STRING},
    {"nTSecurityDescriptor", ADSTYPE_NT_SECURITY_DESCRIPTOR}, {"userCertificate", ADSTYPE_OCTET_STRING},
    {"thumbnailPhoto", ADSTYPE_OCTET_STRING},   {"jpegPhoto", ADSTYPE_OCTET_STRING},
    {"logonHours", ADSTYPE_OCTET_STRING},       {"userPassword", ADSTYPE_OCTET_STRING},
    {"whenCreated", ADSTYPE_UTC_TIME},          {"whenChanged", ADSTYPE_UTC_TIME},
    {"createTimestamp", ADSTYPE_UTC_TIME},      {"modifyTimestamp", ADSTYPE_UTC_TIME},
    {"userAccountControl", ADSTYPE_INTEGER},    {"groupType", ADSTYPE_INTEGER},
    {"primaryGroupID", ADSTYPE_INTEGER},        {"sAMAccountType", ADSTYPE_INTEGER},
    {"instanceType", ADSTYPE_INTEGER},          {"badPwdCount", ADSTYPE_INTEGER},
    {"logonCount", ADSTYPE_INTEGER},            {"countryCode", ADSTYPE_INTEGER},
    {"lockoutTime", ADSTYPE_LARGE_INTEGER},     {"pwdLastSet", ADSTYPE_LARGE_INTEGER},
    {"accountExpires", ADSTYPE_LARGE_INTEGER},  {"lastLogon", ADSTYPE_LARGE_INTEGER},
    {"lastLogoff", ADSTYPE_LARGE_INTEGER},      {"lastLogonTimestamp", ADSTYPE_LARGE_INTEGER},
    {"badPasswordTime", ADSTYPE_LARGE_INTEGER}, {"uSNCreated", ADSTYPE_LARGE_INTEGER},
    {"uSNChanged", ADSTYPE_LARGE_INTEGER},      {"isCriticalSystemObject", ADSTYPE_BOOLEAN},
    {"showInAdvancedViewOnly", ADSTYPE_BOOLEAN},
};

bool NameBefore(const AttributeType& a, const AttributeType& b) { return strcasecmp(a.name, b.name) < 0; }

// The table sorted without case, searched by halves: every attribute of every search entry is looked up.
const std::vector<AttributeType>& SortedTypes() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, and is only read afterwards.
  static const std::vector<AttributeType> sorted = [] {
    std::vector<AttributeType> types(std::begin(kTypes), std::end(kTypes));
    std::sort(types.begin(), types.end(), NameBefore);
    return types;
  }();
  return sorted;
}

}  // namespace

ADSTYPE GetAttributeADsType(const char* name) {
  const std::vector<AttributeType>& types = SortedTypes();
  // Only the name takes part in the comparison, so the key's type is a filler. The name must not
  // be null, because strcasecmp reads it.
  AttributeType key{name, ADSTYPE_INVALID};
  auto found = std::lower_bound(types.begin(), types.end(), key, NameBefore);
  // lower_bound gives the first row not before the key, which may be a neighbour: "mail" lands on
  // "manager", fails the equality test and becomes a case-ignore string.
  return found != types.end() && strcasecmp(found->name, name) == 0 ? found->type : ADSTYPE_CASE_IGNORE_STRING;
}
