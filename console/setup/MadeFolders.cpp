#include "console/setup/MadeFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/Module.h"
#include "platform/Systemctl.h"

namespace {

CString RecordPath() { return TrovanelRootPath("var/lib/trovanel/TrovanelAdmMadeFolders"); }

bool IsFolder(const CString& path) {
  struct stat st{};
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<CString> ReadRecord() {
  std::vector<CString> folders;
  std::istringstream lines(ReadTextFile(RecordPath()).GetString());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) folders.emplace_back(line.c_str());
  }
  return folders;
}

}  // namespace

std::vector<CString> MissingFolders(const CString& folder) {
  std::vector<CString> missing;
  for (CString path = folder; path.GetLength() > 1 && !IsFolder(path); path = path.Left(path.ReverseFind('/'))) {
    missing.push_back(path);
  }
  return missing;
}

void RecordMadeFolders(const std::vector<CString>& missing) {
  std::vector<CString> folders = ReadRecord();
  size_t known = folders.size();
  for (const CString& folder : missing) {
    if (IsFolder(folder) && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  if (folders.size() == known) return;
  CString text;
  for (const CString& folder : folders) text += folder + "\n";
  CreateFolderTree(TrovanelRootPath("var/lib/trovanel"));
  WriteTextFile(RecordPath(), text);
}

void RemoveMadeFolders() {
  std::vector<CString> folders = ReadRecord();
  // A deeper folder has the longer path: it goes before the one that holds it.
  std::sort(folders.begin(), folders.end(), [](const CString& a, const CString& b) { return a.GetLength() > b.GetLength(); });
  for (const CString& folder : folders) rmdir(folder);
  unlink(RecordPath());
}
