// The print service program.
#include "service/program/ProgramMain.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
