#include "client/tray/TrovanelTrayApp.h"

// The plug-in build never ends by itself and hides its automatic-exit check box.
int main(int argc, char** argv) { return CTrovanelTrayApp("TrovanelTrayForPlugIn", TRUE).Run(argc - 1, argv + 1); }
