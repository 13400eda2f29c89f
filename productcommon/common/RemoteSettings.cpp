// The remote members, generated from SettingsTable.h over one generic getter and setter.
#include "productcommon/common/RemoteSettings.h"

#include "productcommon/settings/SettingDefaults.h"
#include "productcommon/settings/SettingsList.h"
#include "productcommon/settings/SettingsPaths.h"

namespace {

// Where one setting lives in the service's registry, with the two names its failures are logged
// under. It holds pointers only, so the strings must last as long as the program, as literals do.
struct TRemotePlace {
  LPCTSTR getter;  // the members' own names, for their log lines
  LPCTSTR setter;
  LPCTSTR subKey;
  LPCTSTR valueName;
};

// The endpoint's form of each type: a BOOL is read and sent as the int it is.
template <typename T>
BOOL Read(CTrovanelSockZ& sock, const TRemotePlace& place, T& value) {
  return sock.GetRegistryValue(HKEY_LOCAL_MACHINE, place.subKey, place.valueName, KEY_READ, value);
}

BOOL Write(CTrovanelSockZ& sock, const TRemotePlace& place, const CString& value) {
  return sock.SetRegistryValue(HKEY_LOCAL_MACHINE, place.subKey, place.valueName, KEY_ALL_ACCESS, value.GetString());
}

BOOL Write(CTrovanelSockZ& sock, const TRemotePlace& place, DWORD value) {
  return sock.SetRegistryValue(HKEY_LOCAL_MACHINE, place.subKey, place.valueName, KEY_ALL_ACCESS, value);
}

// Signed values, BOOL among them, travel as a DWORD with the same bits: 1 goes out as 1, -1 as
// 4294967295.
BOOL Write(CTrovanelSockZ& sock, const TRemotePlace& place, int value) {
  return Write(sock, place, static_cast<DWORD>(value));
}

// Kept apart from the DWORD form because a WORD would otherwise promote to int, pick the overload
// above and be sent as a DWORD.
BOOL Write(CTrovanelSockZ& sock, const TRemotePlace& place, WORD value) {
  return sock.SetRegistryValue(HKEY_LOCAL_MACHINE, place.subKey, place.valueName, KEY_ALL_ACCESS, value);
}

// The line names the sub-key only, never the value name or the value.
BOOL LogFailure(CLogger* logger, LPCTSTR member, LPCTSTR verb, LPCTSTR subKey, BOOL connected) {
  if (logger && logger->GetLevel() >= PRIORITY_ERROR) {
    logger->Error("%s: unable to %s HKLM\\%s%s", member, verb, subKey, connected ? "" : ". Socket not connected");
  }
  // The constant FALSE lets RemoteGet and RemoteSet log and return in one statement.
  return FALSE;
}

BOOL IsConnected(const CTrovanelSockZ* sock) { return sock && sock->IsConnected(); }

// "Socket not connected" is for an endpoint that was not connected before the call: one that closes
// itself after a reply time-out logs the plain failure.
template <typename T, typename Default>
BOOL RemoteGet(CLogger* logger, CTrovanelSockZ* sock, const TRemotePlace& place, Default fallback, T& value) {
  const BOOL connected = IsConnected(sock);
  // Reading into a local keeps whatever a failed read leaves behind away from the caller, who gets
  // either the service's value or the default.
  T read{};
  // connected is tested first because sock may be null when it is FALSE.
  if (connected && Read(*sock, place, read)) {
    value = read;
    return TRUE;
  }
  // The default arrives as a function, so its expression runs on this path only and a successful
  // read does not evaluate it.
  value = fallback();
  return LogFailure(logger, place.getter, "get", place.subKey, connected);
}

template <typename T>
BOOL RemoteSet(CLogger* logger, CTrovanelSockZ* sock, const TRemotePlace& place, const T& value) {
  const BOOL connected = IsConnected(sock);
  // The setting's type picks the Write overload; a type without one of its own would convert to
  // one of those above or fail to compile.
  if (connected && Write(*sock, place, value)) return TRUE;
  return LogFailure(logger, place.setter, "set", place.subKey, connected);
}

}  // namespace

// One row becomes a place constant, a default function and three members. For K = Foo these are
// FooRemote, FooRemoteDefault, two overloads of RemoteRegGetHKLMFoo, and RemoteRegSetHKLMFoo. The
// getter that returns T drops the BOOL, which loses the success flag but not the value, since
// RemoteGet assigns value on both paths. The logged names are built from K, so they follow a
// renamed row.
#define REMOTE_SETTING_DEFINE_Plain(K, location, name, T, fallback)                                           \
  namespace {                                                                                                 \
  constexpr TRemotePlace K##Remote = {"RemoteRegGetHKLM" #K, "RemoteRegSetHKLM" #K, SETTING_PATH_##location,  \
                                      name};                                                                  \
  T K##RemoteDefault() { return fallback; }                                                                   \
  }                                                                                                           \
  BOOL RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, T& value) {                                 \
    return RemoteGet(logger, sock, K##Remote, K##RemoteDefault, value);                                       \
  }                                                                                                           \
  T RemoteRegGetHKLM##K(CLogger* logger, CTrovanelSockZ* sock) {                                              \
    T value{};                                                                                                \
    RemoteRegGetHKLM##K(logger, sock, value);                                                                 \
    return value;                                                                                             \
  }                                                                                                           \
  BOOL RemoteRegSetHKLM##K(CLogger* logger, CTrovanelSockZ* sock, const T& value) {                           \
    return RemoteSet(logger, sock, K##Remote, value);                                                         \
  }
// The same expansion under the alias's own K, so its log lines carry the alias's member names.
#define REMOTE_SETTING_DEFINE_JSonAlias(K, location, name, T, fallback) \
  REMOTE_SETTING_DEFINE_Plain(K, location, name, T, fallback)
// Expands to nothing, so a row of this shape gets no members; the static_assert below ties that to
// the SETTING_LOCAL flag.
#define REMOTE_SETTING_DEFINE_NameFormat(K, location, name, T, fallback)
// The members follow the shape; the flag column says which settings have none, and must agree.
#define REMOTE_SETTING_DEFINE(K, location, name, kind, fallback, shape, flags)                             \
  static_assert((((flags) & SETTING_LOCAL) != 0) == (SettingShape##shape == SettingShapeNameFormat),      \
                #K ": a setting has remote members unless it is SETTING_LOCAL");                           \
  REMOTE_SETTING_DEFINE_##shape(K, location, name, SETTING_TYPE_##kind, fallback)

// Gives each row of the table its check and its members. A new row of an existing shape needs no
// change here; a new shape needs a REMOTE_SETTING_DEFINE_ and a REMOTE_SETTING_DECLARE_ macro with
// its suffix.
TROVANEL_SETTINGS(REMOTE_SETTING_DEFINE)
