// The attribute changes of one create or modify. An update with an empty text is a removal: LDAP
// refuses empty values, so an empty optional field is left out of a create and removed on update.
#pragma once

#include "commonlibcpp/ads/ADsTypes.h"
#include "platform/Array.h"

class CADsAttrInfo {
 public:
  explicit CADsAttrInfo(int capacity = 30) : m_capacity(capacity) {}

  // FALSE when the list is full.
  BOOL Add(const char* name, const CString& value);
  BOOL AddClear(const char* name);
  BOOL AddInteger(const char* name, int value);

  int GetCount() const { return static_cast<int>(m_entries.GetSize()); }
  const ADS_ATTR_INFO& GetEntry(int index) const { return m_entries[index]; }
  const CArray<ADS_ATTR_INFO>& GetEntries() const { return m_entries; }

 private:
  BOOL Push(ADS_ATTR_INFO&& entry);

  int m_capacity;
  CArray<ADS_ATTR_INFO> m_entries;
};
