/*
 * Dispatches a JSON administration request to the answer for its command, and itself serves reads
 * and writes of single registry values. The two registry commands are routed directly, since their
 * answers must know whether the peer is an administrator; the others come from a table whose
 * writes flag tells whether one is required. A registry request is parsed, passed through Refusal,
 * then opened, type-checked and read or written. Refusal has to run before the key is opened,
 * because opening for a write may create the key. Secret settings are masked when read and
 * encrypted when written.
 */
#include "service/session/JSonAdminRequest.h"

#include <cstdint>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/base/TextUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "productcommon/settings/ConfigSections.h"
#include "productcommon/settings/SettingsList.h"
#include "productcommon/settings/SettingsPaths.h"
#include "service/session/JSonAdminPrinters.h"
#include "service/session/JSonAdminServerConfig.h"

namespace {

CLogger* Log() {
  static CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc");
  return log;
}

// The members of a registry request.
struct TRegistryRequest {
  // Copies the members once, so that the checks in Refusal and the later registry access work on
  // the same values.
  explicit TRegistryRequest(const CJSon& request)
      : key(request.GetInt("key")),
        subKey(request.GetString("subKey")),
        valueType(static_cast<DWORD>(request.GetInt("valueType"))),
        valueName(request.GetString("valueName")),
        value(request.GetString("value")) {}

  int key;
  CString subKey;
  DWORD valueType;
  CString valueName;
  CString value;
};

// Software\Brevok\Trovanel or a key below it, each part a real name.
BOOL IsServedSubKey(const CString& subKey) {
  // The path is walked part by part, and the first three parts must match these whole:
  // "Software\Brevok\TrovanelX" fails on its third part. A trailing or doubled backslash yields an
  // empty part and is refused.
  static const char* const kServed[] = {"Software", "Brevok", "Trovanel"};
  int index = 0;
  for (int start = 0;; ++index) {
    int end = subKey.Find('\\', start);
    CString part = subKey.Mid(start, (end < 0 ? subKey.GetLength() : end) - start);
    if (part.IsEmpty() || part == "." || part == "..") return FALSE;
    if (index < 3 && part.CompareNoCase(kServed[index]) != 0) return FALSE;
    if (end < 0) break;
    start = end + 1;
  }
  // index is that of the last part: "Software\Brevok" ends at 1 and is refused,
  // "software\brevok\trovanel" ends at 2 and is served.
  return index >= 2;
}

// A value is secret when both its key and its name match a setting flagged so, without regard to
// case, as the registry itself treats them. The path is compared as one string, which relies on
// IsServedSubKey having turned down spellings with extra backslashes.
BOOL IsSecret(const TRegistryRequest& r) {
  for (int id = 0; id < SettingCount; ++id) {
    const TSettingInfo& info = CSettingsList::Get(static_cast<ESettingId>(id));
    if ((info.flags & SETTING_SECRET) && r.subKey.CompareNoCase(info.subKey) == 0 &&
        r.valueName.CompareNoCase(info.valueName) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// Why the request is not answered; null when it is.
const char* Refusal(const TRegistryRequest& r, BOOL write, BOOL administrator) {
  // The request carries the key as a signed int: the Windows value 0x80000002 has to arrive as
  // -2147483646.
  if (r.key != static_cast<int>(reinterpret_cast<intptr_t>(HKEY_LOCAL_MACHINE))) {
    return "Access denied: only HKEY_LOCAL_MACHINE is served";
  }
  if (!IsServedSubKey(r.subKey)) return "Access denied: only keys under " SETTING_PATH_Root " are served";
  if (write && !administrator) return "Access denied: settings are written for administrators only";
  if (!IsSecret(r)) return nullptr;
  if (!administrator) return "Access denied: secret settings are read for administrators only";
  // Secrets must be text even for an administrator, because a REG_DWORD write does not pass
  // through WriteText and so would skip the encryption.
  return r.valueType == REG_SZ ? nullptr : "Access denied: secret settings are text values";
}

void Finish(CJSon& reply, BOOL result, const CString& msg) { AddJSonAdminResult(reply, result, msg); }

BOOL ReadValue(CRegistry& key, const TRegistryRequest& r, BOOL secret, CJSon& reply) {
  CString text;
  DWORD number = 0;
  if (r.valueType == REG_DWORD) {
    if (!key.QueryValue(r.valueName, number)) return FALSE;
    // Numbers travel as unsigned decimal text: 0xFFFFFFFF is sent as "4294967295".
    text.Format("%u", number);
  } else if (!key.QueryValue(r.valueName, text)) {
    return FALSE;
  }
  // A stored secret is told apart from none, never shown.
  reply.AddString("value", secret && !text.IsEmpty() ? CString(CONFIG_SECRET_MASK) : text);
  return TRUE;
}

// A secret is stored encrypted; a text already in that form as it is.
BOOL WriteText(CRegistry& key, const TRegistryRequest& r, BOOL secret) {
  CString stored = r.value;
  // An empty secret stays empty, so that ReadValue can show it as not stored. If encryption fails,
  // the function returns before SetValue and the old value stays in place.
  if (secret && !stored.IsEmpty() && !IsCryptedValue(stored) && !CryptValue(r.value, stored)) return FALSE;
  return key.SetValue(r.valueName, stored);
}

BOOL IsSupportedType(DWORD type) { return type == REG_SZ || type == REG_DWORD; }

typedef void (*TAnswer)(const CJSon& request, CJSon& reply);

// The handlers of this type are not told who the peer is, so writes is the one check made for
// them: a new command that changes anything must have it TRUE.
struct TJSonCommand {
  const char* name;
  TAnswer answer;
  BOOL writes;
};

// In the order of the command table; the registry answers, which decide for themselves, are apart.
const TJSonCommand kCommands[] = {
    {"getServerConfig", ProcessGetServerConfig, FALSE},
    {"setServerConfig", ProcessSetServerConfig, TRUE},
    {"getPortsPrintersConfig", ProcessGetPortsPrintersConfig, FALSE},
    {"getPrinterSpecialRights", ProcessGetPrinterSpecialRights, FALSE},
    {"setPrinterSpecialRights", ProcessSetPrinterSpecialRights, TRUE},
    {"addPort", ProcessAddPort, TRUE},
    {"deletePort", ProcessDeletePort, TRUE},
    {"isPortExist", ProcessIsPortExist, FALSE},
    {"getPortConfig", ProcessGetPortConfig, FALSE},
    {"setPortConfig", ProcessSetPortConfig, TRUE},
    {"addPrinter", ProcessAddPrinter, TRUE},
    {"deletePrinter", ProcessDeletePrinter, TRUE},
    {"getPrinterConfig", ProcessGetPrinterConfig, FALSE},
    {"setPrinterConfig", ProcessSetPrinterConfig, TRUE},
    {"enumPrinterDrivers", ProcessEnumPrinterDrivers, FALSE},
    {"enumPorts", ProcessEnumPorts, FALSE},
};

}  // namespace

void AddJSonAdminResult(CJSon& reply, BOOL result, const CString& msg) {
  reply.AddBool("result", result);
  reply.AddString("msg", msg);
}

void ProcessJSonAdminRequest(const CJSon& request, CJSon& reply, BOOL peerIsAdministrator) {
  CString command = request.GetString("command");
  // The level is tested first to spare the formatting when the line would not be logged.
  if (Log()->GetLevel() >= PRIORITY_INFO) {
    Log()->Info("Processing JSon request with command '%s'...", command.GetString());
  }
  if (command == "getRegistryValue") return ProcessGetRegistryValue(request, reply, peerIsAdministrator);
  if (command == "setRegistryValue") return ProcessSetRegistryValue(request, reply, peerIsAdministrator);
  for (const TJSonCommand& c : kCommands) {
    if (command != c.name) continue;
    if (c.writes && !peerIsAdministrator) {
      return Finish(reply, FALSE, FormatString("Access denied: '%s' is answered for administrators only", c.name));
    }
    return c.answer(request, reply);
  }
  Finish(reply, FALSE, FormatString("Unknown command: '%s'", command.GetString()));
}

void ProcessGetRegistryValue(const CJSon& request, CJSon& reply, BOOL peerIsAdministrator) {
  TRegistryRequest r(request);
  if (const char* refusal = Refusal(r, FALSE, peerIsAdministrator)) return Finish(reply, FALSE, refusal);
  // Opens HKEY_LOCAL_MACHINE itself; r.key has served only for the comparison in Refusal.
  CRegistry key(HKEY_LOCAL_MACHINE, r.subKey, nullptr, KEY_READ);
  if (!key.Open()) {
    return Finish(reply, FALSE,
                  FormatString("Unable to open registry entry '%s' (%s)", r.subKey.GetString(),
                               key.GetLastErrorText().GetString()));
  }
  if (!IsSupportedType(r.valueType)) {
    return Finish(reply, FALSE, FormatString("REG_TYPE format:%u not supported", r.valueType));
  }
  // ReadValue is an argument, so it runs before Finish does, and "value" is added ahead of
  // "result" and "msg".
  Finish(reply, ReadValue(key, r, IsSecret(r), reply), "OK");
}

void ProcessSetRegistryValue(const CJSon& request, CJSon& reply, BOOL peerIsAdministrator) {
  TRegistryRequest r(request);
  if (const char* refusal = Refusal(r, TRUE, peerIsAdministrator)) return Finish(reply, FALSE, refusal);
  BOOL secret = IsSecret(r);
  // The mask a console read stands for the stored secret: written back, it changes nothing.
  if (secret && r.value == CONFIG_SECRET_MASK) return Finish(reply, TRUE, "OK");
  // Comes after the mask test, so a mask sent back neither opens nor creates a key.
  CRegistry key(HKEY_LOCAL_MACHINE, r.subKey, nullptr, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
  if (!key.Open(TRUE)) {
    return Finish(reply, FALSE,
                  FormatString("Unable to create registry entry '%s' (%s)", r.subKey.GetString(),
                               key.GetLastErrorText().GetString()));
  }
  if (!IsSupportedType(r.valueType)) {
    return Finish(reply, FALSE, FormatString("REG_TYPE format:%u not supported", r.valueType));
  }
  // The value arrives as text for both types. A secret cannot take the number branch, since
  // Refusal lets it through only as REG_SZ.
  BOOL written = r.valueType == REG_DWORD ? key.SetValue(r.valueName, TextToDword(r.value)) : WriteText(key, r, secret);
  Finish(reply, written, "OK");
}
