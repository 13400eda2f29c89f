// One search row: the attributes of one directory object in the order the directory returned them.
#pragma once

#include "commonlibcpp/ads/ADsAttrColumn.h"
#include "platform/Array.h"

class CADsObjectEntry : public CArray<CADsAttrColumn> {
 public:
  // The first column of that name (without case), or a shared column without values.
  const CADsAttrColumn& GetColumn(const char* name) const;
  // The first value of that column ("" when missing).
  const CString& GetFirst(const char* name) const { return GetColumn(name).GetValue(0); }
};
