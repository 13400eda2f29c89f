// One organisational unit or container found under a path.
#pragma once

#include "platform/String.h"

#define ADS_CONTAINER_UNKNOWN (-1)
#define ADS_CONTAINER_CONTAINER 0
#define ADS_CONTAINER_OU 1

class CADsContainerEntry {
 public:
  CString m_name;
  int m_kind = ADS_CONTAINER_UNKNOWN;
};
