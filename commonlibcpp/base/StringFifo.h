// CStringFifo: a queue of texts shared by threads. A busy flag, taken by one atomic test-and-set and
// polled every 10 ms while another user holds it, serialises every member.
#pragma once

#include <atomic>

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CStringFifo : public CStringArray {
 public:
  CStringFifo() = default;
  CStringFifo(const CStringFifo&) = delete;
  CStringFifo& operator=(const CStringFifo&) = delete;

  // Appends the text; returns its index.
  INT_PTR Push(const CString& text);
  // Removes and returns the text at index; an index outside the queue throws CInvalidArgException and
  // leaves the queue as it was.
  CString Pop(INT_PTR index);
  INT_PTR GetCount();
  BOOL HasItems();

 private:
  class CBusy;

  std::atomic<LONG> m_busy{0};
};
