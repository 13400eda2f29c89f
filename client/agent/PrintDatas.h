// The queue of print requests between the thread that delivers channel data (it appends) and the print
// worker (it takes the first). One lock guards the records; the queue holds at most kMaxRequests, and a
// request past that is refused, never dropped. A record's path and printer that do not fit their fields
// are refused whole: a path cut short could name another file.
#pragma once

#include <deque>
#include <mutex>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define PRINT_DATA_PATH_MAX 260
#define PRINT_DATA_PRINTER_MAX 512

class CPrintDatas {
 public:
  // One queued print request; the default record prints on the default printer through reader 89.
  class CPrintData {
   public:
    // FALSE, and the record unchanged, when the path or the printer is longer than its field.
    BOOL Set(LPCTSTR path, LPCTSTR printer, int preview, int action, int reader, int direct, int readerDelay);

    char m_path[PRINT_DATA_PATH_MAX + 1] = "";
    char m_printer[PRINT_DATA_PRINTER_MAX + 1] = "";
    int m_preview = 0;
    int m_action = 1;
    int m_reader = 89;
    int m_direct = 0;
    int m_readerDelay = 0;
  };

  static constexpr size_t kMaxRequests = 256;

  // FALSE when the queue is full.
  BOOL Append(const CPrintData& request);
  // Takes the first record; FALSE when there is none.
  BOOL TakeFirst(CPrintData& request);
  size_t GetCount() const;

 private:
  mutable std::mutex m_lock;
  std::deque<CPrintData> m_requests;
};
