// One address of a mail: display name and address.
#pragma once

#include "platform/String.h"

struct CSMTPAddress {
  CString Name;
  CString Address;
};
