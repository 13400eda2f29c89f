// Until the machine registry store is in place, keys are folders and values are files (4-byte
// little-endian type, then the data) under $TROVANEL_ROOT/var/lib/trovanel/print; a value is
// replaced atomically through a temporary file and rename.
#include "platform/SpoolerStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

// A key or value name as one file name: '/', '%', '#', control bytes and a leading '.' escaped.
std::string Escape(const CString& name) {
  std::string out;
  for (size_t i = 0; i < name.str().size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name.str()[i]);
    if (c == '/' || c == '%' || c == '#' || c < 0x20 || (i == 0 && c == '.')) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

CString Unescape(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size()) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return CString(out);
}

std::string KeyPath(const CString& key) {
  std::string path = TrovanelRootPath("var/lib/trovanel/print").str();
  int pos = 0;
  for (CString part = key.Tokenize("\\", pos); pos >= 0; part = key.Tokenize("\\", pos)) path += "/" + Escape(part);
  return path;
}

std::string ValuePath(const CString& key, const CString& name) {
  return KeyPath(key) + "/v=" + Escape(name);
}

DWORD ErrnoCode() { return Win32ErrorFromErrno(errno); }

}  // namespace

CStringArray SpoolerStore::SubKeys(const CString& key) {
  std::vector<CString> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(KeyPath(key), ec)) {
    if (entry.is_directory(ec)) names.push_back(Unescape(entry.path().filename().string()));
  }
  std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
  CStringArray result;
  for (const CString& name : names) result.Add(name);
  return result;
}

CString SpoolerStore::FindSubKey(const CString& key, const CString& name) {
  for (const CString& sub : SubKeys(key)) {
    if (sub.CompareNoCase(name) == 0) return sub;
  }
  return CString();
}

bool SpoolerStore::KeyExists(const CString& key) {
  struct stat st{};
  return stat(KeyPath(key).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SpoolerStore::GetValue(const CString& key, const CString& name, DWORD& type, std::string& data) {
  FILE* file = std::fopen(ValuePath(key, name).c_str(), "rb");
  if (!file) return false;
  std::string bytes;
  char buffer[8192];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  if (bytes.size() < 4) return false;
  type = static_cast<BYTE>(bytes[0]) | (static_cast<BYTE>(bytes[1]) << 8) | (static_cast<BYTE>(bytes[2]) << 16) |
         (static_cast<DWORD>(static_cast<BYTE>(bytes[3])) << 24);
  data = bytes.substr(4);
  return true;
}

DWORD SpoolerStore::CreateKey(const CString& key) {
  return CreateFolderTree(KeyPath(key).c_str(), 0755) ? ERROR_SUCCESS : GetLastError();
}

DWORD SpoolerStore::SetValue(const CString& key, const CString& name, DWORD type, const std::string& data) {
  DWORD rc = CreateKey(key);
  if (rc != ERROR_SUCCESS) return rc;
  static std::atomic<unsigned> counter{0};
  std::string path = ValuePath(key, name);
  std::string temp = KeyPath(key) + "/#tmp" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoCode();
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(type >> (8 * i));
  bytes += data;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    DWORD code = ErrnoCode();
    unlink(temp.c_str());
    return code;
  }
  return ERROR_SUCCESS;
}

DWORD SpoolerStore::DeleteValue(const CString& key, const CString& name) {
  return unlink(ValuePath(key, name).c_str()) == 0 ? ERROR_SUCCESS : ErrnoCode();
}

DWORD SpoolerStore::DeleteKey(const CString& key) {
  if (!KeyExists(key)) return ERROR_FILE_NOT_FOUND;
  std::error_code ec;
  std::filesystem::remove_all(KeyPath(key), ec);
  return ec ? Win32ErrorFromErrno(ec.value()) : ERROR_SUCCESS;
}

CString SpoolerStore::GetString(const CString& key, const CString& name) {
  DWORD type = REG_NONE;
  std::string data;
  if (!GetValue(key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
  return CString(data.c_str());
}

DWORD SpoolerStore::GetDword(const CString& key, const CString& name, DWORD fallback) {
  DWORD type = REG_NONE;
  std::string data;
  if (!GetValue(key, name, type, data) || type != REG_DWORD || data.size() != 4) return fallback;
  DWORD value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<BYTE>(data[i]);
  return value;
}

DWORD SpoolerStore::SetString(const CString& key, const CString& name, const CString& value) {
  return SetValue(key, name, REG_SZ, std::string(value.GetString(), value.GetLength() + 1));
}

DWORD SpoolerStore::SetDword(const CString& key, const CString& name, DWORD value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(value >> (8 * i));
  return SetValue(key, name, REG_DWORD, data);
}
