/*
 * Copies, resets and fills one user record, and joins its groups for display. Assignment is the
 * centre: the copy constructor and Clear both go through it, so its member list decides what they
 * carry over. SetFromRow takes the first value of each attribute and does not touch the groups,
 * which callers copy from "memberOf" themselves.
 */
#include "commonlibcpp/ads/ADsUser.h"

#include <cstdlib>

CString CADsUser::s_extensionNames[ADS_USER_EXTENSIONS];

// Members are copied by hand: a new field must be added here too, or copies and Clear will miss
// it.
CADsUser& CADsUser::operator=(const CADsUser& other) {
  if (this == &other) return *this;
  CString spare = m_spare;
  m_distinguishedName = other.m_distinguishedName;
  m_commonName = other.m_commonName;
  m_displayName = other.m_displayName;
  m_lastName = other.m_lastName;
  m_initials = other.m_initials;
  m_firstName = other.m_firstName;
  m_userPrincipalName = other.m_userPrincipalName;
  m_logonName = other.m_logonName;
  m_description = other.m_description;
  m_mail = other.m_mail;
  m_employeeNumber = other.m_employeeNumber;
  m_telephoneNumber = other.m_telephoneNumber;
  m_logonScript = other.m_logonScript;
  m_title = other.m_title;
  m_department = other.m_department;
  m_company = other.m_company;
  m_pager = other.m_pager;
  m_groups = other.m_groups;
  for (int i = 0; i < ADS_USER_EXTENSIONS; ++i) m_extensions[i] = other.m_extensions[i];
  m_disabled = other.m_disabled;
  m_lockedOut = other.m_lockedOut;
  m_created = other.m_created;
  m_changed = other.m_changed;
  m_objectGUID = other.m_objectGUID;
  m_objectSid = other.m_objectSid;
  m_unlockOnWrite = other.m_unlockOnWrite;
  m_spare = spare;
  return *this;
}

void CADsUser::Clear() {
  CADsUser empty;
  *this = empty;
}

void CADsUser::SetFromRow(const CADsObjectEntry& row) {
  m_distinguishedName = row.GetFirst("distinguishedName");
  m_commonName = row.GetFirst("name");
  m_displayName = row.GetFirst("displayName");
  m_lastName = row.GetFirst("sn");
  m_initials = row.GetFirst("initials");
  m_firstName = row.GetFirst("givenName");
  m_userPrincipalName = row.GetFirst("userPrincipalName");
  m_logonName = row.GetFirst("sAMAccountName");
  m_description = row.GetFirst("description");
  m_mail = row.GetFirst("mail");
  m_employeeNumber = row.GetFirst("employeeNumber");
  m_telephoneNumber = row.GetFirst("telephoneNumber");
  m_logonScript = row.GetFirst("scriptPath");
  m_title = row.GetFirst("title");
  m_department = row.GetFirst("department");
  m_company = row.GetFirst("company");
  m_pager = row.GetFirst("pager");
  // An extension without a configured name is emptied rather than looked up.
  for (int i = 0; i < ADS_USER_EXTENSIONS; ++i)
    m_extensions[i] = s_extensionNames[i].IsEmpty() ? CString() : row.GetFirst(s_extensionNames[i]);
  m_created = row.GetFirst("whenCreated");
  m_changed = row.GetFirst("whenChanged");
  m_objectGUID = row.GetFirst("objectGUID");
  m_objectSid = row.GetFirst("objectSid");
  // Keeps the bit itself, so the flag is 2 or 0, not 1: 514 & 2 gives 2, 512 & 2 gives 0. A
  // missing attribute parses as 0.
  m_disabled = static_cast<int>(std::strtol(row.GetFirst("userAccountControl"), nullptr, 10)) & 2;
  const CString& lockout = row.GetFirst("lockoutTime");
  m_lockedOut = lockout.IsEmpty() || lockout == "0" ? 0 : 1;
}

CString CADsUser::GetGroupsText() const {
  CString text;
  // The bar goes before each item but the first: two groups A and B give "A|B".
  for (INT_PTR i = 0; i < m_groups.GetSize(); ++i) text += (i ? "|" : "") + m_groups[i];
  return text;
}
