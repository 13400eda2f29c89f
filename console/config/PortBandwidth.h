// One entry of the port bandwidth table (setting TrovanelPortsBandwidthTable): a named IPv4 range and
// the bandwidth the product's ports may use towards it.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CPortBandwidth {
 public:
  CString Name;
  CString AddressText;  // dotted IPv4 address as written
  DWORD Address = 0;    // host byte order
  CString MaskText;     // dotted mask or prefix length as written; empty when none
  DWORD Mask = 0;       // host byte order; 0xFFFFFFFF when no mask is written
  DWORD Bandwidth = 0;  // Kb/s, 0 when not written
};
