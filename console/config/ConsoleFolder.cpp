/*
 * Picks the console's folder by the user the process runs as.
 */
#include "console/config/ConsoleFolder.h"

#include <unistd.h>

#include "platform/Environment.h"
#include "platform/Module.h"

CString GetConsoleFolder() {
  // The effective user id decides, since that is the identity under which the files will be
  // created.
  return geteuid() == 0 ? TrovanelRootPath("var/log/trovanel") : GetPrivateTempFolder();
}
