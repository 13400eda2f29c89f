// The settings ./run.sh writes into a root at its first run, beside what the setup installs: the raw
// print port on loopback, feeding one printer whose port is a file (in a folder only root enters: the
// jobs of every account land there), so that a first try prints without a printer or a CUPS server.
// The printer has the product's default driver, installed from the support folder as the setup
// installs drivers. Its last line says whether the raw port listens now (its socket unit under systemd,
// or the run that holds the root, listens at that address) or from the service's next start.
// A root whose path another account may change is refused before anything is written in it, as the setup
// refuses it. Arguments: <support folder> <printer name> <file of its port> <raw port number>, or -h/--help.
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "console/setup/TrovanelAdmApp.h"
#include "platform/ListenerSockets.h"
#include "platform/Module.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/SocketUnits.h"
#include "platform/Spooler.h"
#include "platform/String.h"
#include "platform/WinError.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/settings/Settings.h"

namespace {

int Fail(const char* what, const char* name) {
  fprintf(stderr, "TrovanelFirstRun: %s '%s' (error %u)\n", what, name, GetLastError());
  return 1;
}

// A printer of the default driver on the file port; one already there is kept.
int AddFilePrinter(const char* supportDir, const char* name, const char* file) {
  HANDLE printer = nullptr;
  if (OpenPrinter(name, &printer, nullptr)) {
    ClosePrinter(printer);
    return 0;
  }
  CString path(file), folder = path.Left(path.ReverseFind('/'));
  if (!CreateFolderTree(folder, 0755) || chmod(folder, 0700) != 0) return Fail("unable to create the folder of", file);
  if (!CPortConfig::AddPortForceName(file, "Local Port")) return Fail("unable to add the port", file);
  CString driver = RegGetHKLMTrovanelMonDefaultPrinterDriverName();
  if (!CTrovanelAdmApp().InstallPrinterAndDriver(nullptr, nullptr, supportDir, driver, "")) {
    return Fail("unable to install the driver", driver);
  }
  PRINTER_INFO_2 info{};
  info.pPrinterName = const_cast<LPTSTR>(name);
  info.pPortName = const_cast<LPTSTR>(file);
  info.pDriverName = const_cast<LPTSTR>(driver.GetString());
  info.pComment = const_cast<LPTSTR>("jobs written to a file");
  printer = AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) return Fail("unable to add the printer", name);
  ClosePrinter(printer);
  return 0;
}

// Whether the run that holds the root listens at 127.0.0.1:<port> now: it is the process that holds the
// listening socket there, as /proc tells (a run takes its settings at its start, so the registry's
// address says nothing of it). A holder this process cannot name counts as not listening.
bool RunListensAt(int port) {
  long run = QueryServiceInstance("TrovanelSvc").pid;
  ListenerAddress wanted;
  wanted.address.sin_family = AF_INET;
  wanted.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  wanted.address.sin_port = htons(static_cast<uint16_t>(port));
  long pid = 0;
  unsigned uid = 0;
  return run > 0 && FindListenerHolder(wanted, pid, uid) && pid == run;
}

bool IsHelp(const char* argument) { return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0; }

// Why the line is refused, naming what it does not take; "" when it is taken.
CString Refusal(int argc, char** argv) {
  const char* const arguments[] = {"support folder", "printer name", "absolute file of its port", "raw port number"};
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) return FormatString("'%s' takes no other argument", argv[i]);
    if (argv[i][0] == '-') return FormatString("unknown option '%s'", argv[i]);
  }
  if (argc > 5) return FormatString("unexpected argument '%s'", argv[5]);
  if (argc < 5) return FormatString("missing argument <%s>", arguments[argc - 1]);
  if (argv[3][0] != '/') return FormatString("the port file '%s' is not an absolute path", argv[3]);
  if (atoi(argv[4]) <= 0 || atoi(argv[4]) > 65535) {
    return FormatString("the raw port '%s' is not a number from 1 to 65535", argv[4]);
  }
  return CString();
}

}  // namespace

int main(int argc, char** argv) {
  const char usage[] = "usage: TrovanelFirstRun <support folder> <printer name> <absolute file of its port> "
                       "<raw port number>\n";
  if (argc == 2 && IsHelp(argv[1])) {
    fputs(usage, stdout);
    return 0;
  }
  CString refusal = Refusal(argc, argv);
  if (!refusal.IsEmpty()) {
    fprintf(stderr, "TrovanelFirstRun: %s\n%s", refusal.GetString(), usage);
    return 2;
  }
  CString root = CTrovanelAdmApp::UseProtectedRoot();
  if (!root.IsEmpty()) {
    fprintf(stderr, "TrovanelFirstRun: %s\n", root.GetString());
    return 1;
  }
  if (AddFilePrinter(argv[1], argv[2], argv[3]) != 0) return 1;
  ServiceSocket raw{"raw", FALSE, CString("127.0.0.1:") + argv[4]};
  if (!RegSetHKLMTrovanelSvcLPDActivated(TRUE) || !RegSetHKLMTrovanelSvcLPDListenAddr(raw.address) ||
      !RegSetHKLMTrovanelSvcLPDRedirectPrinter(argv[2])) {
    return Fail("unable to write the raw port's settings for", argv[2]);
  }
  // Under systemd an added raw port is held by its socket units from now on, also over a boot before the
  // service's next start (a running service restarts once for it); a moved one waits for that start.
  if (!WriteAddedServiceSocket("TrovanelSvc", raw)) {
    fprintf(stderr, "TrovanelFirstRun: the raw port's socket units were not written (%s)\n", GetLastErrorText());
  }
  const char* when = IsSocketUnitListening("TrovanelSvc", raw) || RunListensAt(atoi(argv[4])) ? ""
                     : " from the service's next start";
  printf("Printer '%s' writes its jobs to '%s'; the raw port listens on %s%s.\n", argv[2], argv[3],
         raw.address.GetString(), when);
  return 0;
}
