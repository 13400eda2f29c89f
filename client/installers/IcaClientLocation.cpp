/*
 * Finds the client folder by trying three places in turn and stopping at the first that yields a
 * non-empty one: the machine's installation record, the user's, and then the open command of the
 * ".ica" association. LocateIcaClient runs the whole search, and the place that answered decides
 * the registry flag, by which the caller picks its way of installing. The registry is opened for
 * reading only.
 */
#include "client/installers/IcaClientLocation.h"

#include "commonlibcpp/base/Registry.h"

namespace {

CString InstallLocationIn(HKEY root, const char* rootName, CLogger* log) {
  LOG_IF_ENABLED(log, PRIORITY_DEBUG, "Searching for InstallLocation in %s...", rootName);
  // The engine key is opened but no value is read from it: it has to exist for the installation
  // record below to count.
  CRegistry engine(root, ICA_ENGINE_KEY, nullptr, KEY_READ);
  if (!engine.Open(FALSE)) return CString();
  CRegistry record(root, ICA_INSTALL_RECORD_KEY, nullptr, KEY_READ);
  if (!record.Open(FALSE)) return CString();
  char location[261] = "";
  if (!record.QueryValue("InstallLocation", location, sizeof location)) {
    LOG_IF_ENABLED(log, PRIORITY_DEBUG, "InstallLocation not found in '%s'", rootName);
    return CString();
  }
  return CString(location);
}

BOOL ReadDefault(const char* subKey, char* buffer, DWORD size) {
  // Only read: the association belongs to the client.
  CRegistry key(HKEY_CLASSES_ROOT, subKey, nullptr, KEY_READ);
  return key.Open(FALSE) && key.QueryValue("", buffer, size);
}

}  // namespace

CString FindIcaClientInstallLocation(HKEY& root, CLogger* log) {
  CString location = InstallLocationIn(HKEY_LOCAL_MACHINE, "HKLM", log);
  if (!location.IsEmpty()) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "ICA Client is installed in HKEY_LOCAL_MACHINE");
    root = HKEY_LOCAL_MACHINE;
    return location;
  }
  // Set before the second search, so root is HKEY_CURRENT_USER whether or not that search finds
  // anything.
  root = HKEY_CURRENT_USER;
  location = InstallLocationIn(HKEY_CURRENT_USER, "HKCU", log);
  if (!location.IsEmpty()) LOG_IF_ENABLED(log, PRIORITY_INFO, "ICA Client is installed in HKEY_CURRENT_USER");
  return location;
}

CString FindIcaClientFromIcaAssociation(CLogger*) {
  char type[100] = "";
  if (!ReadDefault(".ica", type, sizeof type)) return CString();
  CString commandKey;
  commandKey.Format("%s\\Shell\\Open\\Command", type);
  char command[261] = "";
  if (!ReadDefault(commandKey, command, sizeof command)) return CString();
  // The command is "<folder>/<12-character program>" "%1" with or without quotes around the program.
  CString text(command);
  bool quoted = text.GetLength() > 0 && text[0] == '"';
  // The cut leaves the folder's closing slash in place. For the 8-character folder /opt/ica the
  // quoted command has 28 characters and Mid(1, 9) gives /opt/ica/; unquoted it has 26 and Left(9)
  // gives the same.
  int cut = quoted ? 18 : 17;
  if (text.GetLength() < cut + (quoted ? 1 : 0)) return CString();
  return quoted ? text.Mid(1, text.GetLength() - cut - 1) : text.Left(text.GetLength() - cut);
}

CString LocateIcaClient(HKEY& root, BOOL& registry, CLogger* log) {
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Checking if REG/ICA Client v10.0 or upper installed...");
  CString folder = FindIcaClientInstallLocation(root, log);
  registry = !folder.IsEmpty();
  if (registry) return folder;
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Checking if INI/ICA Client installed...");
  return FindIcaClientFromIcaAssociation(log);
}
