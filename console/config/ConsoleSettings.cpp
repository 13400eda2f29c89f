// The console's settings members, generated from ConsoleSettingsTable.h: the local family over the
// settings store's generic forms, and the remote getter and setter over the endpoint's registry
// requests (the same requests and log lines as the product's remote members).
#include "console/config/ConsoleSettings.h"

#include "commonlibcpp/base/StringArrayEx.h"
#include "productcommon/settings/SettingAccess.h"
#include "productcommon/settings/SettingDefaults.h"

// Each row of the table becomes the local members of one setting here. The remote getters further
// down name K##Default, which has to be declared before they are expanded, so this expansion stays
// ahead of theirs.
TROVANEL_CONSOLE_SETTINGS(SETTING_DEFINE)

namespace {

// What the shared remote functions need to know of one setting: the two member names go into the
// log lines, the other two say where the value lies. The pointers refer to string literals, so the
// rows can be constexpr and own nothing.
struct TRemoteSetting {
  LPCTSTR getter;
  LPCTSTR setter;
  LPCTSTR subKey;
  LPCTSTR valueName;
};

// The overload is picked by the type of the value, which lets RemoteSet stay one template for
// texts and numbers. A table kind with another value type needs its own overload here.
BOOL WriteRemote(CTrovanelSockZ& sock, const TRemoteSetting& setting, const CString& value) {
  return sock.SetRegistryValue(HKEY_LOCAL_MACHINE, setting.subKey, setting.valueName, KEY_ALL_ACCESS, value.GetString());
}

BOOL WriteRemote(CTrovanelSockZ& sock, const TRemoteSetting& setting, DWORD value) {
  return sock.SetRegistryValue(HKEY_LOCAL_MACHINE, setting.subKey, setting.valueName, KEY_ALL_ACCESS, value);
}

// Returns FALSE in all cases, so a caller can log and fail in one return statement. The ending of
// the message separates a request that failed from one that was not sent for want of a connection.
BOOL RemoteFailed(CLogger* logger, LPCTSTR member, LPCTSTR verb, LPCTSTR subKey, BOOL connected) {
  LOG_IF_ENABLED(logger, PRIORITY_ERROR, "%s: unable to %s HKLM\\%s%s", member, verb, subKey,
                 connected ? "" : ". Socket not connected");
  return FALSE;
}

// On failure the value is still set, to the setting's default. The getter that returns the value
// itself relies on this, as it drops the BOOL.
template <typename T, typename Default>
BOOL RemoteGet(CLogger* logger, CTrovanelSockZ* sock, const TRemoteSetting& setting, Default fallback, T& value) {
  // A null socket counts as not connected; the test order keeps it from being dereferenced.
  BOOL connected = sock && sock->IsConnected();
  // The answer goes to a local first, so a failed request cannot leave a partial result in the
  // caller's value.
  T read{};
  if (connected &&
      sock->GetRegistryValue(HKEY_LOCAL_MACHINE, setting.subKey, setting.valueName, KEY_READ, read)) {
    value = read;
    return TRUE;
  }
  // The default is a function called only on this path, so a default that depends on the screen is
  // worked out when it is needed.
  value = fallback();
  return RemoteFailed(logger, setting.getter, "get", setting.subKey, connected);
}

template <typename T>
BOOL RemoteSet(CLogger* logger, CTrovanelSockZ* sock, const TRemoteSetting& setting, const T& value) {
  BOOL connected = sock && sock->IsConnected();
  if (connected && WriteRemote(*sock, setting, value)) return TRUE;
  return RemoteFailed(logger, setting.setter, "set", setting.subKey, connected);
}

}  // namespace

// For the row TrovanelAdmPosLeft this makes the constant TrovanelAdmPosLeftRemote and the names
// RemoteRegGetHKLMTrovanelAdmPosLeft and RemoteRegSetHKLMTrovanelAdmPosLeft, in the log as in the
// code. A caller of the by-value getter cannot tell a stored value from the default. Name, kind
// and location come from the row; the last three parameters are unused here but keep the row's
// form.
#define CONSOLE_REMOTE_DEFINE(K, location, name, kind, fallback, shape, flags)                                 \
  namespace {                                                                                                  \
  constexpr TRemoteSetting K##Remote = {"RemoteRegGetHKLM" #K, "RemoteRegSetHKLM" #K, SETTING_PATH_##location, \
                                        name};                                                                 \
  }                                                                                                            \
  BOOL RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, SETTING_TYPE_##kind& value) {                \
    return RemoteGet(logger, sock, K##Remote, K##Default, value);                                              \
  }                                                                                                            \
  SETTING_TYPE_##kind RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock) {                             \
    SETTING_TYPE_##kind value{};                                                                               \
    RemoteRegGetHKLM##K(logger, sock, value);                                                                  \
    return value;                                                                                              \
  }                                                                                                            \
  BOOL RemoteRegSetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, const SETTING_TYPE_##kind& value) {          \
    return RemoteSet(logger, sock, K##Remote, value);                                                          \
  }

TROVANEL_CONSOLE_SETTINGS(CONSOLE_REMOTE_DEFINE)

BOOL GetLocalServiceAddress(CLogger* logger, CString& host, CString& port) {
  CString address = RegGetHKLMTrovanelSvcTVDListenAddr();
  LOG_IF_ENABLED(logger, PRIORITY_DEBUG, "Local TrovanelSvc listen address:%s", address.GetString());
  CStringArrayEx parts(address, ':');
  host = parts.GetItem(0);
  port = parts.GetItem(1);
  if (host == "0.0.0.0") host = "127.0.0.1";
  return TRUE;
}
