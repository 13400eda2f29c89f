/*
 * Reads the kernel's mounts table, keeps the mount points whose type is a network file system and
 * offers them with the stored text. Parsing and model building take their input as arguments, so
 * only Fill touches the system.
 */
#include "console/ui/ComboBoxDrive.h"

#include <fstream>
#include <sstream>

namespace {

const char* const kNetworkTypes[] = {"cifs", "smb3", "nfs", "nfs4"};

BOOL IsNetworkType(const std::string& type) {
  for (const char* network : kNetworkTypes) {
    if (type == network) return TRUE;
  }
  return FALSE;
}

BOOL IsOctalEscape(const std::string& field, size_t at) {
  // At least three characters must follow the backslash. When the rest of the field is all octal
  // digits the search gives npos, which also passes the comparison.
  if (field[at] != '\\' || at + 4 > field.size()) return FALSE;
  return field.find_first_not_of("01234567", at + 1) >= at + 4;
}

// The table writes blanks, tabs, newlines and backslashes of a path as \ and three octal digits.
CString Unescape(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (IsOctalEscape(field, i)) {
      // For example \040 is octal 40, thus 32, a blank; i skips the three digits and the loop
      // steps past the backslash.
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return CString(text.c_str());
}

}  // namespace

std::vector<CString> CComboBoxDrive::NetworkDrives(const CString& mounts) {
  std::vector<CString> drives;
  std::istringstream lines(mounts.GetString());
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    // The line is split before unescaping, so a blank inside a mount point does not cut it in two.
    if (fields >> device >> point >> type && IsNetworkType(type)) drives.push_back(Unescape(point));
  }
  return drives;
}

CComboModel CComboBoxDrive::Entries(const std::vector<CString>& drives, const CString& current) {
  CComboModel model;
  for (const CString& drive : drives) model.Add(drive);
  int selection = model.FindTextNoCase(current);
  if (selection == -1 && !current.IsEmpty()) selection = model.Add(current);
  model.Select(selection);
  return model;
}

void CComboBoxDrive::Fill(const CString& current) {
  std::ifstream file("/proc/self/mounts");
  std::stringstream text;
  // If the table cannot be opened nothing is inserted, and the box offers just the stored text.
  text << file.rdbuf();
  Entries(NetworkDrives(CString(text.str().c_str())), current).ShowIn(*this);
}
