/*
 * Runs the standalone tray build, passing on the arguments without the program name.
 */
#include "client/tray/TrovanelTrayApp.h"

int main(int argc, char** argv) { return CTrovanelTrayApp("TrovanelTray", FALSE).Run(argc - 1, argv + 1); }
