// The attribute names a search asks for ("*" for all of them).
#pragma once

#include "platform/Array.h"
#include "platform/String.h"

class CADsAttributeList : public CStringArray {
 public:
  CADsAttributeList() = default;
  explicit CADsAttributeList(const char* name) { Add(name); }
};
