// The message and CR LF.
#pragma once

#include "commonlibcpp/log/LayoutSkeleton.h"

class CBasicLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "BasicLayout"; }
  BOOL Format(const CLoggingEvent& event, CString& text) override;
};
