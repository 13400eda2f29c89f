/*
 * Adds one module to an ICA client's registry configuration and copies its files, or takes both
 * away again. Control runs from the engine's driver list to the module's value under the
 * VirtualDriver key, then to its own key, and last to the files. The first failure is reported
 * with the registry's error text and ends the run, and steps already done are not rolled back.
 * Registry entries already in the wanted state are passed over or rewritten alike, so a step can
 * be repeated.
 */
#include "client/installers/ModuleRegistry.h"

#include "client/installers/IcaClientLocation.h"
#include "client/installers/ModuleFiles.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"

namespace {

const char kVirtualDriverKey[] = ICA_MODULES_KEY "\\VirtualDriver";

// Cuts the list at its commas and compares whole trimmed pieces without regard to case. In
// "Thinwire3.0,TrovanelX" the pieces are "Thinwire3.0" and "TrovanelX", so "Trovanel" is not
// found, where a substring search would report it.
bool ListHasItem(const CString& list, const char* item) {
  for (int start = 0;;) {
    int comma = list.Find(',', start);
    CString piece = comma < 0 ? list.Mid(start) : list.Mid(start, comma - start);
    if (piece.Trim().CompareNoCase(item) == 0) return true;
    // Tested after the comparison, so the last item, which no comma follows, is compared too.
    if (comma < 0) return false;
    start = comma + 1;
  }
}

BOOL OpenKey(CRegistry& key, const char* path, CInstallerReport& report) {
  if (key.Open(TRUE)) return TRUE;
  report.Error("Unable to open registry key '%s' (%s)", path, key.GetLastErrorText().GetString());
  return FALSE;
}

BOOL UpdateDriverList(HKEY root, const char* module, BOOL remove, CInstallerReport& report) {
  CRegistry engine(root, ICA_ENGINE_KEY);
  if (!OpenKey(engine, ICA_ENGINE_KEY, report)) return FALSE;
  CString list;
  engine.QueryValue("VirtualDriver", list);
  bool contained = ListHasItem(list, module);
  // Nothing to do when the list is already as wanted: installing with the module present compares
  // true with true, removing with it absent false with false. Without this a second install could
  // list the module twice.
  if (contained == !remove) return TRUE;
  LOG_IF_ENABLED(report.Log(), PRIORITY_DEBUG, remove ? "Unregistering '%s' value in '%s'..." : "Registering '%s' value in '%s'...",
                 module, "VirtualDriver");
  if (engine.AddRemoveListItem(remove, "VirtualDriver", module, ",")) return TRUE;
  report.Error(remove ? "Unable to unregister '%s' value in '%s' (%s)" : "Unable to register '%s' value in '%s' (%s)",
               module, "VirtualDriver", engine.GetLastErrorText().GetString());
  return FALSE;
}

}  // namespace

BOOL RegisterVirtualDriverInRegistry(HKEY root, const char* moduleName, const char* driverFileName, BOOL remove,
                                     CInstallerReport& report) {
  CLogger* log = report.Log();
  LOG_IF_ENABLED(log, PRIORITY_INFO, "Updating registry variables (uninstall:%s)...", remove ? "Yes" : "No");
  if (!UpdateDriverList(root, moduleName, remove, report)) return FALSE;
  CRegistry drivers(root, kVirtualDriverKey);
  if (!OpenKey(drivers, kVirtualDriverKey, report)) return FALSE;
  if (remove) {
    // A missing value is no error, so a removal that stopped halfway can be run again and still
    // reach the module's key.
    if (drivers.ExistValue(moduleName)) {
      LOG_IF_ENABLED(log, PRIORITY_DEBUG, "Unregistering '%s'...", moduleName);
      if (!drivers.DeleteValue(moduleName)) {
        report.Error("Unable to unregister '%s' (%s)", moduleName, drivers.GetLastErrorText().GetString());
        return FALSE;
      }
    }
    CRegistry modules(root, ICA_MODULES_KEY);
    if (!OpenKey(modules, ICA_MODULES_KEY, report)) return FALSE;
    LOG_IF_ENABLED(log, PRIORITY_INFO, "removing key '%s' in '%s'...", moduleName, ICA_MODULES_KEY);
    // The lookup comes first so that a key already gone counts as removed; only a failed deletion
    // ends in an error.
    if (modules.FindSubKey(moduleName) && !modules.DeleteKeyAndSubKeys(moduleName)) {
      report.Error("Unable to delete key '%s' in '%s' (%s)", moduleName, ICA_MODULES_KEY,
                   modules.GetLastErrorText().GetString());
      return FALSE;
    }
    return TRUE;
  }
  // An existing value is left as it is, unlike the driver names below, which are written on each
  // install.
  if (!drivers.ExistValue(moduleName)) {
    LOG_IF_ENABLED(log, PRIORITY_DEBUG, "Registering '%s' value in '%s'...", "", moduleName);
    if (!drivers.SetValue(moduleName, "")) {
      report.Error("Unable to register '%s' value in '%s' (%s)", "", moduleName, drivers.GetLastErrorText().GetString());
      return FALSE;
    }
  }
  CString modulePath;
  modulePath.Format(ICA_MODULES_KEY "\\%s", moduleName);
  CRegistry module(root, modulePath);
  if (!OpenKey(module, modulePath, report)) return FALSE;
  const char* names[][2] = {{"DriverName", "Unsupported"}, {"DriverNameWin16", "Unsupported"},
                            {"DriverNameWin32", driverFileName}};
  // Stops at the first name that cannot be written; the names before it stay.
  for (const auto& name : names) {
    LOG_IF_ENABLED(log, PRIORITY_DEBUG, "Registering '%s' value in '%s'...", name[1], name[0]);
    if (!module.SetValue(name[0], name[1])) {
      report.Error("Unable to register '%s' valuename (%s)", name[0], module.GetLastErrorText().GetString());
      return FALSE;
    }
  }
  return TRUE;
}

BOOL InstallClientModuleRegistry(const CModuleStep& step, HKEY root, CInstallerReport& report, const char* channelName) {
  CLogger* log = report.Log();
  const char* module = step.moduleName;
  if (step.remove) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "Uninstalling %s client module...", module);
  } else if (channelName) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "Installing %s client module, VCName:'%s'...", module, channelName);
  } else {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "Installing %s client module...", module);
  }
  // The registry goes first: on removal the client's configuration stops naming the driver before
  // its file is deleted, and a registry failure leaves the files untouched.
  if (!RegisterVirtualDriverInRegistry(root, module, step.driverFileName, step.remove, report)) return FALSE;
  if (step.remove) {
    LOG_IF_ENABLED(log, PRIORITY_INFO, "Removing %s client files...", module);
    if (!RemoveModuleFiles(step, report)) return FALSE;
  } else {
    if (!CopyModuleFiles(step, report, "Updating file %s...", "Unable to update file '%s' to '%s' (%s).",
                         "Unable to update file '%s' to '%s' (%s)")) {
      return FALSE;
    }
    // Reached only when the copy succeeded, so a failed install leaves the channel names alone.
    if (channelName) WriteGatewayChannelNames(channelName);
  }
  LOG_IF_ENABLED(log, PRIORITY_INFO, "All actions for '%s' have been executed succesfully.", module);
  return TRUE;
}
