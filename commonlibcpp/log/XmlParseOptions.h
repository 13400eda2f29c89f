// The options of one XML parse and the error state it leaves behind.
#pragma once

#include "commonlibcpp/log/XmlEntityTable.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

struct CXmlParseOptions {
  bool trim = false;                 // cut wide white space from both ends of texts and attribute values
  bool decodeEntities = true;        // decode texts and attribute values with the entity table
  const CXmlEntityTable* entities = &CXmlEntityTable::Standard();
  char escape = '\\';                // dropped from texts and values; hides the next character from end marks
  bool force = false;                // skip an end tag that names another element instead of failing
  bool errorOccurred = false;        // set by the first error of a parse
  const char* errorPosition = nullptr;
  DWORD errorCode = 0;
  CString errorText;

  // The process-wide record with the default values.
  static CXmlParseOptions& Default() {
    static CXmlParseOptions options;
    return options;
  }
};
