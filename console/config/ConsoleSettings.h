// The members of the console's own settings (ConsoleSettingsTable.h): the family of the product's
// settings (productcommon/settings/Settings.h: RegGetHKLM<K>, RegSetHKCU<K>, JSonGet<K> ...) and the
// remote getter and setter of productcommon/common/RemoteSettings.h (RemoteRegGetHKLM<K>,
// RemoteRegSetHKLM<K>), which read and write the value in a print service's machine settings.
// The position defaults are worked out from the screen size at each call.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "console/config/ConsoleSettingsTable.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"

#define CONSOLE_SETTING_DECLARE(K, location, name, kind, fallback, shape, flags)                         \
  SETTING_DECLARE_##shape(K, SETTING_TYPE_##kind)                                                         \
  SETTING_TYPE_##kind RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock);                          \
  BOOL RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, SETTING_TYPE_##kind& value);             \
  BOOL RemoteRegSetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, const SETTING_TYPE_##kind& value);

TROVANEL_CONSOLE_SETTINGS(CONSOLE_SETTING_DECLARE)

#undef CONSOLE_SETTING_DECLARE

// The print service's listen address (TrovanelSvcListenAddr) as host and port, "0.0.0.0" becoming
// "127.0.0.1"; the port is empty when the setting has none. Always TRUE.
BOOL GetLocalServiceAddress(CLogger* logger, CString& host, CString& port);
