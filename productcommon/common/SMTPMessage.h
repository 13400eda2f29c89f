// A plain text mail: one sender, "To" recipients, a subject and a body.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "productcommon/common/SMTPAddress.h"

struct CSMTPMessage {
  CSMTPAddress From;
  CArray<CSMTPAddress> To;
  CString Subject;
  CString Body;
};
