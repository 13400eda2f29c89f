// TrovanelGatewayICA: the gateway installer program.
#include "client/installers/GatewayInstaller.h"

int main(int argc, char** argv) { return GatewayInstallerMain(argc - 1, argv + 1); }
