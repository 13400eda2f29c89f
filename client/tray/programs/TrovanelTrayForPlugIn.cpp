#include "client/tray/TrovanelTrayApp.h"

// The plug-in build never ends by itself and hides its automatic-exit check box.
int main() { return CTrovanelTrayApp("TrovanelTrayForPlugIn", TRUE).InitInstance(); }
