#include "client/tray/TrovanelTrayApp.h"

int main() { return CTrovanelTrayApp("TrovanelTray", FALSE).InitInstance(); }
