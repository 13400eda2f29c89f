/*
 * Finds the size of the primary screen by reading small text files under the DRM folder. Each call
 * reads them afresh, and other metric indexes give 0 without touching the disk.
 */
#include "platform/SystemMetrics.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Module.h"

namespace {

// A file that can't be opened gives an empty line.
std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The first mode of the first connected connector; false when there is none.
bool PrimaryScreen(int& width, int& height) {
  std::error_code error;
  std::filesystem::path folder(TrovanelRootPath("sys/class/drm").GetString());
  std::vector<std::filesystem::path> connectors;
  // With error passed, a missing folder yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) connectors.push_back(entry.path());
  // Directory order is unspecified; sorting makes the choice repeatable.
  std::sort(connectors.begin(), connectors.end());
  for (const auto& connector : connectors) {
    if (FirstLine(connector / "status") != "connected") continue;
    // Both numbers must parse; the search ends here even if they don't.
    return std::sscanf(FirstLine(connector / "modes").c_str(), "%dx%d", &width, &height) == 2;
  }
  return false;
}

}  // namespace

int GetSystemMetrics(int index) {
  int width = 0, height = 0;
  if ((index != SM_CXSCREEN && index != SM_CYSCREEN) || !PrimaryScreen(width, height)) return 0;
  return index == SM_CXSCREEN ? width : height;
}
