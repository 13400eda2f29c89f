// TrovanelClientPackageForICA: the client package installer program.
#include "client/installers/ClientPackageInstaller.h"

int main(int argc, char** argv) {
  CString errorText;
  return RunClientPackageInstaller(errorText, argc - 1, argv + 1);
}
