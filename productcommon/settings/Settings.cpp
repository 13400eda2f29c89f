#include "productcommon/settings/Settings.h"

#include "commonlibcpp/base/Registry.h"

int RegGetHKLMTrovanelCompressionLevel() {
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", nullptr, KEY_READ);
  DWORD type = REG_NONE, value = 0, size = sizeof(value);
  if (!key.Open() || !key.QueryValue("SockZCompressionLevel", &type, &value, &size) || type != REG_DWORD ||
      size != sizeof(value)) {
    return -1;
  }
  return static_cast<int>(value);
}
