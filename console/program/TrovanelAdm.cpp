// The administration console: with options it runs the setup engine; without, the servers window.
#include "console/setup/TrovanelAdmApp.h"
#include "console/ui/ServersManagementDlg.h"

int main(int argc, char** argv) {
  CTrovanelAdmApp app;
  app.SetArguments(argc, argv);
  app.SetWindowedMode(RunServersManagementWindow);
  app.InitInstance();
  return app.GetExitCode();
}
