// The client settings: one registry value each under Software\Brevok\Trovanel\TrovanelClient, per user
// (HKEY_CURRENT_USER, the user's own hive) and machine-wide (HKEY_LOCAL_MACHINE) at the same value
// name. Every member opens, reads or writes one value and closes the key; nothing is cached. Linux has
// one registry view, so every build reads the same keys. For each key text K of the table:
//   T RegGetHKCU<K>(), RegGetHKLM<K>()        the stored value, or the default
//   BOOL RegQueryHKCU<K>(T&), RegQueryHKLM<K>(T&)   TRUE when read; the default otherwise
//   T RegGet<K>()                             the per-user value when it can be read, else RegGetHKLM<K>
//   BOOL RegSetHKCU<K>(const T&), RegSetHKLM<K>(const T&)   the key created when missing
//   BOOL RegDeleteHKCU<K>(), RegDeleteHKLM<K>()
//   CString RegValuePath<K>()                 sub-key, '\' and value name
//   const char* JSonKey<K>()                  K
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define TROVANEL_CLIENT_SUBKEY "Software\\Brevok\\Trovanel\\TrovanelClient"

// X(K, value name, type, default)
#define TROVANEL_CLIENT_SETTINGS(X)                                                                              \
  X(TrovanelClientAutoClose, "AutoClose", BOOL, 1)                                                               \
  X(TrovanelClientDebugMode, "TrovanelClientDebugMode", BOOL, 0)                                                 \
  X(TrovanelClientDisableHideFoxit, "DisableHideFoxit", BOOL, 0)                                                 \
  X(TrovanelClientForceDDEPrint, "ForceDDEPrint", BOOL, 0)                                                       \
  X(TrovanelClientHideFoxit, "AutoHideFoxit", BOOL, 0)                                                           \
  /* The WM_CLASS of the ICA client's session windows where it is none of the tray's known classes. */        \
  X(TrovanelClientIcaWindowClass, "IcaClientWindowClass", CString, "")                                           \
  X(TrovanelClientLanguage, "TrovanelClientLanguage", WORD, 0xFFFF)                                              \
  X(TrovanelClientLaunchReaderAtStartup, "LaunchReaderAtStartup", BOOL, 0)                                       \
  X(TrovanelClientPreview, "Preview", BOOL, 1)                                                                   \
  X(TrovanelClientPrinterTo, "PrintTo", CString, "")                                                             \
  X(TrovanelClientPrintingMode, "Print", int, 2)                                                                 \
  X(TrovanelClientReader, "Reader", int, 89)                                                                     \
  X(TrovanelClientSaveAsDir, "SaveAsDir", CString, "")                                                           \
  X(TrovanelClientSpecificReader, "AnotherReader", CString, "")                                                  \
  X(TrovanelClientWait, "Wait", int, 2000)                                                                       \
  X(TrovanelClientWindowLeft, "Left", int, 0)                                                                    \
  X(TrovanelClientWindowTop, "Top", int, 0)                                                                      \
  X(TrovanelGatewayICAClientVirtualChannelName, "TrovanelGatewayICAClientVirtualChannelName", CString, "TROVNL") \
  X(TrovanelGatewayICAServerVirtualChannelName, "TrovanelGatewayICAServerVirtualChannelName", CString, "TROVNL") \
  X(TrovanelGatewayRDPClientVirtualChannelName, "TrovanelGatewayRDPClientVirtualChannelName", CString, "TROVNL") \
  X(TrovanelGatewayRDPServerVirtualChannelName, "TrovanelGatewayRDPServerVirtualChannelName", CString, "TROVNL") \
  /* Machine switch of the administrator: the host may start programs (FileExecute); off by default. */          \
  X(TrovanelClientAllowFileExecute, "AllowFileExecute", BOOL, 0)

#define TROVANEL_CLIENT_DECLARE(K, name, T, def) \
  T RegGetHKCU##K();                             \
  T RegGetHKLM##K();                             \
  BOOL RegQueryHKCU##K(T& value);                \
  BOOL RegQueryHKLM##K(T& value);                \
  T RegGet##K();                                 \
  BOOL RegSetHKCU##K(const T& value);            \
  BOOL RegSetHKLM##K(const T& value);            \
  BOOL RegDeleteHKCU##K();                       \
  BOOL RegDeleteHKLM##K();                       \
  CString RegValuePath##K();                     \
  const char* JSonKey##K();
TROVANEL_CLIENT_SETTINGS(TROVANEL_CLIENT_DECLARE)
#undef TROVANEL_CLIENT_DECLARE
