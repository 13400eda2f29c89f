// One module to install into, or remove from, an ICA client: its name, its driver and an optional second
// file (the tray program) copied beside it, the client folder and whether it is a removal.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

struct CModuleStep {
  CString moduleName;
  CString driverSource;
  CString driverFileName;
  CString secondSource;
  CString secondFileName;
  CString clientFolder;
  BOOL remove = FALSE;
};
