// A pattern layout with a header line ("Date;Level;Message") written when its appender opens; the
// columns are whatever the conversion pattern writes.
#pragma once

#include "commonlibcpp/log/PatternLayout.h"

class CCSVLayout : public CPatternLayout {
 public:
  const char* GetClassName() const override { return "CSVLayout"; }
  // "ConversionPattern" and "Header".
  BOOL SetParam(const char* name, const char* value) override;
  CString GetParam(const char* name) const override;
  // The Header text and CR LF; FALSE when it is empty.
  BOOL Header(CString& text, const char* appenderClass, const char* appenderName) override;

 private:
  CString m_header;
};
