/*
 * Serialises threads on a shared text array with one flag, which each member holds until it
 * returns or throws. The flag is not recursive, so HasItems only calls GetCount and takes nothing
 * itself.
 */
#include "commonlibcpp/base/StringFifo.h"

#include <utility>

#include "platform/Exception.h"
#include "platform/SystemTime.h"

// Holds the queue busy for its lifetime, also when the holder throws.
class CStringFifo::CBusy {
 public:
  explicit CBusy(std::atomic<LONG>& busy) : m_busy(busy) {
    while (m_busy.exchange(1, std::memory_order_acquire) != 0) Sleep(10);
  }
  ~CBusy() { m_busy.store(0, std::memory_order_release); }
  CBusy(const CBusy&) = delete;
  CBusy& operator=(const CBusy&) = delete;

 private:
  std::atomic<LONG>& m_busy;
};

INT_PTR CStringFifo::Push(const CString& text) {
  CBusy busy(m_busy);
  return Add(text);
}

CString CStringFifo::Pop(INT_PTR index) {
  CBusy busy(m_busy);
  // Checked with the flag held, so no other member can change the count before the removal.
  if (index < 0 || index >= CStringArray::GetCount()) AfxThrowInvalidArgException();
  CString text = std::move(GetAt(index));
  CStringArray::RemoveAt(index);
  return text;
}

INT_PTR CStringFifo::GetCount() {
  CBusy busy(m_busy);
  return CStringArray::GetCount();
}

BOOL CStringFifo::HasItems() { return GetCount() > 0; }
