// One directory group, a value type; its groups are the distinguished names of "memberOf".
#pragma once

#include "commonlibcpp/ads/ADsObjectEntry.h"
#include "commonlibcpp/ads/ADsStringArray.h"
#include "platform/Array.h"

class CADsGroup {
 public:
  void Clear() { *this = CADsGroup(); }
  // From a search row; the description only when asked for.
  void SetFromRow(const CADsObjectEntry& row, BOOL withDescription);

  CString m_distinguishedName;
  CString m_commonName;
  CString m_description;
  CString m_created;
  CString m_changed;
  CString m_objectGUID;
  CString m_objectSid;
  CADsStringArray m_groups;
};

class CADsGroups : public CArray<CADsGroup> {};
