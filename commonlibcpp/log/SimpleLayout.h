// The priority name, " - ", the message and CR LF.
#pragma once

#include "commonlibcpp/log/LayoutSkeleton.h"

class CSimpleLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "SimpleLayout"; }
  BOOL Format(const CLoggingEvent& event, CString& text) override;
};
