// The remote members of the settings: a getter and a setter for every setting of SettingsTable.h
// but the name format of auto-created printers (SETTING_LOCAL), generated from the table. Each call
// is one JSON request on the caller's endpoint, already connected to a print service, which reads or
// writes the value in its own HKEY_LOCAL_MACHINE at the setting's sub-key and value name. The members
// keep no state and leave the connection open; an endpoint carries one call at a time.
//
// For a setting K of type T (CString, BOOL, int, DWORD or WORD):
//   T    RemoteRegGetHKLM<K>(CLogger*, CTrovanelSockZ*)            the service's value, or the default
//   BOOL RemoteRegGetHKLM<K>(CLogger*, CTrovanelSockZ*, T& value)  TRUE with the service's value; FALSE
//                                                                  with the default (nothing was read)
//   BOOL RemoteRegSetHKLM<K>(CLogger*, CTrovanelSockZ*, const T&)  TRUE when the service wrote it
// The default is RegGetHKLM<K>'s, worked out on this computer and only when the request fails. A
// failure is one Error line on the logger (which may be null) with the member's name and the sub-key;
// a null endpoint is one that is not connected.
#pragma once

#include "commonlibcpp/log/Logger.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/Settings.h"

#define REMOTE_SETTING_DECLARE_Plain(K, T)                                        \
  T RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock);                   \
  BOOL RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, T& value);      \
  BOOL RemoteRegSetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, const T& value);
// A second JSON key of a value has members of its own, on the same value.
#define REMOTE_SETTING_DECLARE_JSonAlias(K, T) REMOTE_SETTING_DECLARE_Plain(K, T)
// The one SETTING_LOCAL row (the check in RemoteSettings.cpp keeps the two in step).
#define REMOTE_SETTING_DECLARE_NameFormat(K, T)
#define REMOTE_SETTING_DECLARE(K, location, name, kind, fallback, shape, flags) \
  REMOTE_SETTING_DECLARE_##shape(K, SETTING_TYPE_##kind)

TROVANEL_SETTINGS(REMOTE_SETTING_DECLARE)

#undef REMOTE_SETTING_DECLARE
