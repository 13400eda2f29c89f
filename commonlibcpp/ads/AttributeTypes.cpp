#include "commonlibcpp/ads/AttributeTypes.h"

#include <strings.h>

namespace {

struct AttributeType {
  const char* name;
  ADSTYPE type;
};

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

}  // namespace

ADSTYPE GetAttributeADsType(const char* name) {
  for (const AttributeType& entry : kTypes)
    if (strcasecmp(entry.name, name) == 0) return entry.type;
  return ADSTYPE_CASE_IGNORE_STRING;
}
