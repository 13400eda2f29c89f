// Who a confined conversion runs as. When the service runs as root: a uid (and group of that number) of
// the reserved range of its own while it lasts, taken on the conversion's thread by its CConverterFolder
// (a conversion runs on one thread: its folder's hand-over, its converters and the take-back). The
// thread id's own uid of the range comes first, else one from the range's top down (thread ids seldom
// reach it); never one that the account database names as a user's or a group's, that another
// conversion holds or that a process still has. Else the service's own account (switched FALSE).
#pragma once

#include <sys/types.h>

#include "platform/String.h"
#include "platform/Win32Types.h"
#include "productcommon/common/ConverterUidRange.h"

struct ConverterAccount {
  uid_t uid;  // 0 when the service is root and the thread's conversion has taken none
  gid_t gid;
  BOOL switched;
};

class CConverterAccount {
 public:
  CConverterAccount() = default;
  ~CConverterAccount();
  CConverterAccount(const CConverterAccount&) = delete;
  CConverterAccount& operator=(const CConverterAccount&) = delete;

  // Takes a uid for the calling thread's conversion (none when the thread's conversion has one); FALSE
  // with the error text when none is free.
  BOOL Take(CString& error);

 private:
  uid_t m_uid = 0;
};

// The account of the calling thread's conversion.
ConverterAccount GetConverterAccount();
