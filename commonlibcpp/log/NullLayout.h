// Writes nothing: an empty text for every event, no header and no footer.
#pragma once

#include "commonlibcpp/log/LayoutSkeleton.h"

class CNullLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "NullLayout"; }
  BOOL Format(const CLoggingEvent& event, CString& text) override;
};
