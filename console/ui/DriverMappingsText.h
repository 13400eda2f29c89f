// The driver mappings as one setting text: entries separated by '^', each the workstation's driver
// name, '!' and the server's driver name. A name holding either separator cannot travel in it (it
// would split or join entries), so the mapping dialog refuses such names.
#pragma once

#include "productcommon/common/TrovanelCommon.h"

class CDriverMappingsText {
 public:
  // Every piece between '^', an empty one too, is one mapping: its first '!' field and its second
  // (empty without a '!'); an empty text therefore gives one mapping with two empty names.
  static void Parse(const CString& text, CTrovanelCommon::CDriverMappings& mappings);
  static CString Build(const CTrovanelCommon::CDriverMappings& mappings);
  // FALSE for a name holding '!' or '^'.
  static BOOL IsValidName(const CString& name);
};
