// The options of the XML text output.
#pragma once

#include "commonlibcpp/log/XmlEntityTable.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

struct CXmlDisplayOptions {
  bool newLine = true;               // line breaks and indentation
  bool references = true;            // encode texts and attribute values with the entity table
  char quote = '"';                  // quote mark around attribute values
  const CXmlEntityTable* entities = &CXmlEntityTable::Standard();
  CString indent = "\t";             // written once per level; up to 127 characters
  DWORD depth = 0;                   // current indentation level

  // The process-wide record with the default values.
  static CXmlDisplayOptions& Default() {
    static CXmlDisplayOptions options;
    return options;
  }
};
