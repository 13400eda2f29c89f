// Chooses an installed printer (local and connection printers, in the spooler's order) from a name
// filter: "*x" ends with x, "x*" begins with it, "*x*" contains it, anything else equals it; all
// without regard to case.
#pragma once

#include "client/agent/ClientContext.h"

class CPrinterNameFilter {
 public:
  explicit CPrinterNameFilter(const CClientContext& context) : m_context(context) {}

  // The first matching name; "" with an Error line when none matches. The filter is not empty.
  CString MatchPrinterName(LPCTSTR filter) const;

 private:
  const CClientContext& m_context;
};
