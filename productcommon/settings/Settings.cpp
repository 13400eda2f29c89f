#include "productcommon/settings/Settings.h"

#include "commonlibcpp/base/Registry.h"
#include "platform/Process.h"

int RegGetHKLMTrovanelCompressionLevel() {
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", nullptr, KEY_READ);
  DWORD type = REG_NONE, value = 0, size = sizeof(value);
  if (!key.Open() || !key.QueryValue("SockZCompressionLevel", &type, &value, &size) || type != REG_DWORD ||
      size != sizeof(value)) {
    return -1;
  }
  return static_cast<int>(value);
}

CString GetReaderPathFromHKeyClassesRoot(CString& error) {
  CString fileClass, command;
  CRegistry extension(HKEY_CLASSES_ROOT, ".pdf", nullptr, KEY_READ);
  if (!extension.Open() || !extension.QueryValue("", fileClass) || fileClass.IsEmpty()) {
    error = "No file class registered for '.pdf' files";
    return "";
  }
  CRegistry open(HKEY_CLASSES_ROOT, fileClass + "\\Shell\\Open\\Command", nullptr, KEY_READ);
  if (!open.Open() || !open.QueryValue("", command)) {
    error.Format("No open command registered for the file class '%s' (%s)", fileClass.GetString(),
                 open.GetLastErrorText().GetString());
    return "";
  }
  std::vector<CString> arguments = CommandLineToArgv(command);
  if (arguments.empty() || arguments[0].IsEmpty()) {
    error.Format("Empty open command for the file class '%s'", fileClass.GetString());
    return "";
  }
  return arguments[0];
}
