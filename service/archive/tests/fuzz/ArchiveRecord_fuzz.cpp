// Feeds arbitrary list lines and command 51 texts to the archive record reader. What it accepts must
// be one list line that reads back as the same record and names a file of the archive folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveThread.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    RegSetHKLMTrovanelArcArchiveDir((FuzzRootFolder() + "/archive").c_str());
    return true;
  }();
  (void)configured;
  CString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  CArchiveFileInfos record;
  CString error;
  if (!CArchiveThread::ReadRecord(text, record, error)) return 0;
  CString line = record.ToText();
  if (line.FindOneOf("\r\n") >= 0 || line.GetLength() + 2 > ARCHIVE_LIST_LINE_MAX) abort();
  if (!CArchiveThread::IsArchiveFileName(record.ArchiveFileName)) abort();
  CArchiveFileInfos again;
  if (!CArchiveThread::ReadRecord(line, again, error) || again.ToText() != line) abort();
  return 0;
}
