// Accepts events while open and writes nothing.
#pragma once

#include "commonlibcpp/log/AppenderSkeleton.h"

class CNullAppender : public CAppenderSkeleton {
 public:
  CNullAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold) {}

  const char* GetClassName() const override { return "NullAppender"; }
  CString GetAppenderParams() const override;
};
