// A driver folder's Driver.ini (and its dependent-files list, the same bytes) read by the setup's
// printer installation, which installs the driver and a printer into the spooler of a root of its own
// and removes them again.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "console/setup/MonitorManager.h"
#include "console/setup/TrovanelAdmApp.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir((FuzzRootFolder() + "/driver").c_str(), 0755);
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzInput("driver/Driver.ini", data, size);
  WriteFuzzInput("driver/deps.txt", data, size);
  std::string folder = FuzzRootFolder() + "/driver";
  CTrovanelAdmApp app;
  app.InstallPrinterAndDriver("Fuzz Printer", "Thin", FuzzRootFolder().c_str(), "Fuzz Driver", folder.c_str());
  MonitorManager manager;
  manager.RemovePrinter("Fuzz Printer");
  manager.RemovePrinterDriver("Fuzz Driver");
  return 0;
}
