// The configuration of one port of the product's port monitor, and one port as listed.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CPortConfig {
 public:
  // The name in the port type table; "[Unknown port type]" for any other number.
  static CString GetPortTypeName(int portType);

  CString PortName;
  int PortType = 0;
  CString Description;
  BOOL NetPrinting = FALSE;
  BOOL Archived = FALSE;
  BOOL Leased = FALSE;
  BOOL UseLocalPrinterName = FALSE;
  BOOL NoCompression = FALSE;
  CString RemoteHost;
  CString RemotePrinter;
  int MaxBandwidth = 0;  // Kb/s
  BOOL DynamicHosting = FALSE;
  CString DynamicIdentifier;
  BOOL CreateSpoolFile = FALSE;
  CString DynamicHostsList;
};

struct TPort {
  CString PortName;
  CString Description;
  CString PortTypeName;
  int PortType = 0;
  CString RemoteHost;
  CString RemotePrinter;
  BOOL NetPrinting = FALSE;
  BOOL Archived = FALSE;
  BOOL UseLocalPrinterName = FALSE;
  BOOL DynamicHosting = FALSE;
  CString DynamicIdentifier;
  BOOL Leased = FALSE;
};

typedef CArray<TPort> CPortArray;
