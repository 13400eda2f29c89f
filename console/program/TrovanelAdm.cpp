// The administration console: with options it runs the setup engine; without, the windows.
#include "console/setup/TrovanelAdmApp.h"

int main(int argc, char** argv) {
  CTrovanelAdmApp app;
  app.SetArguments(argc, argv);
  app.InitInstance();
  return app.GetExitCode();
}
