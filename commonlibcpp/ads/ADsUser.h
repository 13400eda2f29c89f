// One user account, a value type. The groups stay a list of distinguished names (one "memberOf"
// value an item); the "|"-joined text is for display only.
#pragma once

#include "commonlibcpp/ads/ADsObjectEntry.h"
#include "commonlibcpp/ads/ADsStringArray.h"
#include "platform/Array.h"

#define ADS_USER_EXTENSIONS 5

class CADsUser {
 public:
  CADsUser() = default;
  CADsUser(const CADsUser& other) { *this = other; }
  // Copies everything but the spare text.
  CADsUser& operator=(const CADsUser& other);

  // Empties every text but the spare text and resets the flags.
  void Clear();
  // From a search row (the groups, the spare text and the unlock flag stay as they are).
  void SetFromRow(const CADsObjectEntry& row);
  CString GetGroupsText() const;

  // The attribute names of the extension values; process-wide, empty until a caller names them.
  static CString s_extensionNames[ADS_USER_EXTENSIONS];

  CString m_distinguishedName;
  CString m_commonName;
  CString m_displayName;
  CString m_lastName;
  CString m_initials;
  CString m_firstName;
  CString m_userPrincipalName;
  CString m_logonName;
  CString m_description;
  CString m_mail;
  CString m_employeeNumber;
  CString m_telephoneNumber;
  CString m_spare;
  CString m_logonScript;
  CString m_title;
  CString m_department;
  CString m_company;
  CString m_pager;
  CADsStringArray m_groups;
  CString m_extensions[ADS_USER_EXTENSIONS];
  int m_disabled = 0;
  int m_lockedOut = 0;
  CString m_created;
  CString m_changed;
  CString m_objectGUID;
  CString m_objectSid;
  int m_unlockOnWrite = 0;
};

class CADsUsers : public CArray<CADsUser> {};
