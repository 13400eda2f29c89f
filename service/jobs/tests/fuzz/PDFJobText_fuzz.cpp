// Splits arbitrary job texts: no field may hold the separator, and a job without a user never parses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/jobs/PDFQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CString entry(reinterpret_cast<const char*>(data), static_cast<int>(size));
  CString file, printer, user;
  UINT copies = 0;
  BOOL parsed = CPDFQueue::ParseJobText(entry, file, printer, copies, user);
  for (const CString& field : {file, printer, user}) {
    if (field.Find('*') >= 0) std::abort();
  }
  if (parsed == user.IsEmpty()) std::abort();
  return 0;
}
