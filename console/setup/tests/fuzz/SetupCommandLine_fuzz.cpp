// The setup command line, one argument a line, run by the setup engine in a machine of its own: every
// argument that is not an option becomes a path inside the fuzz root, and options are written with '-',
// so no step reaches the machine's own folders (XDG, ODBC and CUPS point into the root as well).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/setup/TrovanelAdmApp.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = FuzzRootFolder();
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "ODBCSYSINI", "HOME"}) {
    setenv(name, (root + "/" + name).c_str(), 1);
  }
  setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  // An option's value that looks like an option stays a relative path: it resolves inside the root.
  return chdir(root.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = FuzzRootFolder() + "/f/";
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"TrovanelAdm"};
  for (size_t start = 0; start <= text.size() && arguments.size() < 32;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string argument = text.substr(start, end - start);
    if (argument.find('\0') != std::string::npos) argument.erase(argument.find('\0'));
    if (!argument.empty() && argument[0] == '/') argument[0] = '-';
    if (argument.empty() || argument[0] != '-' || argument.find('/') != std::string::npos) {
      for (char& c : argument) c = c == '/' ? '_' : c;
      argument = root + argument;
    }
    arguments.push_back(argument);
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  CTrovanelAdmApp app;
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  app.RunCommandLine();
  return 0;
}
