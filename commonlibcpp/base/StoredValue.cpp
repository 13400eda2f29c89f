/*
 * Turns secrets into prefixed hexadecimal text and back, and makes and reads the key file used
 * when the caller passes no key. CryptValue pads and encrypts through EncryptToHexText and adds
 * the prefix; DecryptValue decodes, decrypts in place and checks the padding before it hands out
 * the text. Without a caller's key both need the key file to exist, which CreateStoredValueKey
 * sees to. A key read from the file is held in a KeyBuffer for the length of one call.
 */
#include "commonlibcpp/base/StoredValue.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "commonlibcpp/base/Aes.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/CodePage.h"
#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.common.StoredValue");

// sizeof counts the literal's closing NUL, which is not part of the prefix.
const size_t kPrefixLength = sizeof(STORED_VALUE_PREFIX) - 1;

// Key material on the stack, wiped when it goes out of scope.
struct KeyBuffer {
  BYTE bytes[STORED_VALUE_KEY_LENGTH] = {};
  // A plain memset on memory about to die may be optimised away; OPENSSL_cleanse is not.
  ~KeyBuffer() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

bool HasPrefix(const std::string& ansi) {
  if (ansi.size() < kPrefixLength) return false;
  for (size_t i = 0; i < kPrefixLength; ++i) {
    char ch = ansi[i];
    // Only the text is raised to upper case, so the letters of STORED_VALUE_PREFIX must stay upper
    // case or nothing would match. Folding by hand keeps the locale out.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch != STORED_VALUE_PREFIX[i]) return false;
  }
  return true;
}

// The error text of a failed system call on path, with the system's text of errno.
CString SystemError(const char* what, const CString& path) {
  // Reads errno, so this function must be called straight after the failed call.
  DWORD code = SetLastErrorFromErrno();
  return FormatString("%s '%s': %s", what, path.GetString(), GetErrorText(code));
}

// The key given, or the installation's key read into own; null (logged) when that cannot be read.
const BYTE* KeyOrInstallationKey(const BYTE* key, KeyBuffer& own) {
  // The result may point into own, so the caller's KeyBuffer has to live as long as the pointer is
  // used.
  if (key) return key;
  CString error;
  if (LoadStoredValueKey(own.bytes, error)) return own.bytes;
  // Logging may change the thread's last error, so the code is saved before it and put back after.
  DWORD code = GetLastError();
  if (s_log && s_log->GetLevel() >= PRIORITY_ERROR) s_log->Error(error);
  SetLastError(code);
  return nullptr;
}

// The hexadecimal of whole cipher blocks (either case) as bytes; false for any other text.
bool DecodeHex(std::string_view hex, std::string& bytes) {
  if (hex.empty() || hex.size() % (2 * AES_BLOCK_LENGTH) != 0) return false;
  bytes.resize(hex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (HexDigitValue(hex[2 * i]) < 0 || HexDigitValue(hex[2 * i + 1]) < 0) return false;
    bytes[i] = static_cast<char>(HexPairToByte(hex[2 * i], hex[2 * i + 1]));
  }
  return true;
}

// Works in place and needs whole cipher blocks, which DecodeHex has ensured for both callers.
bool Decrypt(const BYTE* key, std::string& bytes) {
  return AesCbcDecrypt256(key, reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
}

}  // namespace

CString GetStoredValueKeyPath() { return TrovanelRootPath("etc/trovanel/stored-value.key"); }

BOOL CreateStoredValueKey(CString& error) {
  CString path = GetStoredValueKeyPath();
  struct stat info {};
  // Only a shortcut for the usual case; when two programs get past it together, the link below
  // decides.
  if (stat(path, &info) == 0) return TRUE;
  CString folder = path.Left(path.ReverseFind('/'));
  if (!CreateFolderTree(folder)) {
    error = SystemError("Cannot create the folder", folder);
    return FALSE;
  }
  KeyBuffer key;
  if (RAND_bytes(key.bytes, sizeof(key.bytes)) != 1) {
    SetLastError(ERROR_GEN_FAILURE);
    error = "The random source gave no stored-value key";
    return FALSE;
  }
  // Written under a temporary name and linked into place, so that no program ever reads half a key
  // and a key made meanwhile by another program is kept.
  CString temporary = path + ".XXXXXX";
  // mkstemp writes the chosen name over the six X, so link and unlink below use the real one. The
  // file lies in the key's own folder because a hard link cannot cross file systems.
  int fd = mkstemp(temporary.GetBuffer());
  if (fd < 0) {
    error = SystemError("Cannot create the stored-value key", path);
    return FALSE;
  }
  // Mode, content and sync must all be done before the key gets its final name; a short write
  // counts as failure.
  bool written = fchmod(fd, 0600) == 0 && write(fd, key.bytes, sizeof(key.bytes)) == sizeof(key.bytes) &&
                 fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  // link never replaces an existing file. EEXIST means that another program's key is in place,
  // which is success here.
  bool linked = written && (link(temporary, path) == 0 || errno == EEXIST);
  if (!linked) error = SystemError("Cannot write the stored-value key", path);
  unlink(temporary);
  return linked ? TRUE : FALSE;
}

BOOL LoadStoredValueKey(BYTE key[STORED_VALUE_KEY_LENGTH], CString& error) {
  CString path = GetStoredValueKeyPath();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError("Cannot read the stored-value key", path);
    return FALSE;
  }
  KeyBuffer read;
  BYTE extra = 0;
  ssize_t length = ::read(fd, read.bytes, sizeof(read.bytes));
  // Asking for one more byte shows that the file ends there, so 33 bytes are refused just as 31
  // are.
  bool exact = length == STORED_VALUE_KEY_LENGTH && ::read(fd, &extra, 1) == 0;
  close(fd);
  if (!exact) {
    SetLastError(ERROR_INVALID_DATA);
    error = FormatString("The stored-value key '%s' is not %d bytes long", path.GetString(), STORED_VALUE_KEY_LENGTH);
    return FALSE;
  }
  // The caller's buffer is written only now, so a failure leaves it as it was.
  std::copy(read.bytes, read.bytes + STORED_VALUE_KEY_LENGTH, key);
  return TRUE;
}

BOOL EncryptToHexText(const BYTE key[STORED_VALUE_KEY_LENGTH], LPCTSTR text, CString& out) {
  std::string plain = TextToAnsi(text ? text : "");
  // Adds at least one zero byte, so that decryption finds where the text ends: 5 bytes grow to 16,
  // and 16 grow to 32.
  plain.resize((plain.size() / AES_BLOCK_LENGTH + 1) * AES_BLOCK_LENGTH, '\0');
  BOOL done = AesCbcEncrypt256(key, reinterpret_cast<BYTE*>(plain.data()), static_cast<int>(plain.size()));
  if (done) {
    out.Empty();
    // Without the cast a negative char would be widened with its sign and print as eight digits.
    for (char byte : plain) out.AppendFormat("%02X", static_cast<BYTE>(byte));
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return done;
}

BOOL DecryptHexText(const BYTE key[STORED_VALUE_KEY_LENGTH], LPCTSTR hex, CString& out) {
  std::string bytes;
  if (!DecodeHex(hex ? hex : "", bytes) || !Decrypt(key, bytes)) return FALSE;
  // Unlike DecryptValue this does not look at what follows the first NUL; with no NUL the whole
  // plain text is taken.
  out = AnsiToText(bytes.substr(0, bytes.find('\0')));
  return TRUE;
}

BOOL CryptValue(LPCTSTR text, CString& out, const BYTE* key) {
  // Emptied first, so that each failure below leaves it empty.
  out.Empty();
  if (!text || !*text) return TRUE;
  KeyBuffer own;
  const BYTE* use = KeyOrInstallationKey(key, own);
  CString hex;
  if (!use || !EncryptToHexText(use, text, hex)) return FALSE;
  out = STORED_VALUE_PREFIX + hex;
  return TRUE;
}

BOOL DecryptValue(LPCTSTR text, CString& out, const BYTE* key) {
  std::string ansi = TextToAnsi(text ? text : "");
  // Lets callers pass any setting, stored form or not, without asking IsCryptedValue first.
  if (!HasPrefix(ansi)) {
    out = AnsiToText(ansi);
    return TRUE;
  }
  std::string bytes;
  // Checked before the key is fetched, so malformed text fails without reading the key file.
  if (!DecodeHex(std::string_view(ansi).substr(kPrefixLength), bytes)) return FALSE;
  KeyBuffer own;
  const BYTE* use = KeyOrInstallationKey(key, own);
  if (!use || !Decrypt(use, bytes)) return FALSE;
  // The plain text ends at a NUL followed by zero bytes only; anything else means another key.
  size_t end = bytes.find('\0');
  // The bytes A, B and then only zeros pass; A, 0, B fails, as does a block without any zero.
  bool padded = end != std::string::npos && bytes.find_first_not_of('\0', end) == std::string::npos;
  if (padded) out = AnsiToText(bytes.substr(0, end));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return padded ? TRUE : FALSE;
}

BOOL IsCryptedValue(LPCTSTR text) { return HasPrefix(TextToAnsi(text ? text : "")) ? TRUE : FALSE; }
