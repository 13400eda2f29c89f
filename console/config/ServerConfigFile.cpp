/*
 * Wraps a service's configuration in an export object and moves that object to and from disk.
 * Building copies the configuration and masks the copy, so the caller's tree keeps its values and
 * saving does no masking of its own. Loading only parses; the header fields are judged by a
 * separate check, which a reader runs before using the content.
 */
#include "console/config/ServerConfigFile.h"

#include <memory>
#include <new>
#include <string>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/WinError.h"
#include "productcommon/settings/ConfigSections.h"
#include "productcommon/settings/SettingsList.h"

namespace {

// A service's whole configuration with its ports and printers is far below this.
constexpr size_t kMaxFileBytes = 32 * 1024 * 1024;

bool IsSecretKey(const char* key) {
  const TSettingInfo* info = key ? CSettingsList::Find(key) : nullptr;
  return info && (info->flags & SETTING_SECRET);
}

JSonNode* Checked(JSonNode* node) {
  if (!node) throw std::bad_alloc();
  return node;
}

// An item without a key is not a secret, nor is a secret key holding a number. An empty text stays
// empty, so the file still shows that no secret is stored.
bool IsSecretText(const JSonNode* node) {
  return (node->type & 0xFF) == JSonString && IsSecretKey(node->key) && node->valueString && *node->valueString &&
         std::string(node->valueString) != CONFIG_SECRET_MASK;
}

// A copy of the tree in which every secret text is the mask.
JSonNode* MaskedCopy(const JSonNode* node) {
  int type = node->type & 0xFF;
  if (type != JSonObject && type != JSonArray) return Checked(JSonDuplicate(node, FALSE));
  JSonNode* copy = Checked(type == JSonObject ? JSonCreateObject() : JSonCreateArray());
  for (const JSonNode* child = node->child; child; child = child->next) {
    JSonNode* item = IsSecretText(child) ? Checked(JSonCreateString(CONFIG_SECRET_MASK)) : MaskedCopy(child);
    BOOL added = type == JSonObject ? JSonAddItemToObject(copy, child->key ? child->key : "", item)
                                    : JSonAddItemToArray(copy, item);
    // An item that could not be attached still belongs to this function, so it is released
    // together with the partial copy.
    if (!added) {
      JSonDelete(item);
      JSonDelete(copy);
      throw std::bad_alloc();
    }
  }
  return copy;
}

}  // namespace

void CServerConfigFile::Build(const CJSon& serverConfig, CJSon& file) {
  file.CreateObject();
  file.AddInt("exportVersion", SERVER_CONFIG_FILE_VERSION);
  file.AddString("exportFrom", GetLocalComputerName());
  file.AddString("exportDate", GetCurrentTimeText(0));
  CJSon config;
  config.CopyFrom(serverConfig);
  MaskSecrets(config);
  file.AddJSon("serverConfig", config);
}

BOOL CServerConfigFile::Save(const CJSon& file, LPCTSTR path) {
  std::unique_ptr<char, decltype(&std::free)> text(JSonPrint(file.GetNode()), &std::free);
  if (!text) {
    // ExportServerConfig builds its message from the last error, so a failed print has to set one
    // itself.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return WriteFileReplacing(path, TextToAnsi(text.get()), 0600);
}

BOOL CServerConfigFile::Load(LPCTSTR path, CJSon& file) {
  std::string bytes;
  if (!ReadFileBounded(path, kMaxFileBytes, bytes)) return FALSE;
  // Save writes no byte-order mark, but a file starting with the three UTF-8 mark bytes is taken
  // as UTF-8 and loses them; other files are read as ANSI.
  bool utf8 = bytes.starts_with("\xEF\xBB\xBF");
  CString text = utf8 ? CString(bytes.substr(3)) : AnsiToText(bytes);
  JSonNode* node = JSonParseWithOptions(text, nullptr, TRUE);
  if (node && (node->type & 0xFF) != JSonObject) {
    JSonDelete(node);
    node = nullptr;
  }
  file.CreateObject();
  if (node) file.CopyFrom(node);
  JSonDelete(node);
  return TRUE;
}

BOOL CServerConfigFile::Check(const CJSon& file) {
  return file.GetInt("exportVersion") == SERVER_CONFIG_FILE_VERSION && !file.GetString("exportFrom").IsEmpty() &&
         !file.GetString("exportDate").IsEmpty() && file.IsObject("serverConfig");
}

void CServerConfigFile::MaskSecrets(CJSon& json) {
  if (!json.GetNode()) return;
  JSonNode* masked = MaskedCopy(json.GetNode());
  json.CopyFrom(masked);
  JSonDelete(masked);
}
