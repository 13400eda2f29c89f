/*
 * Computes digests of memory and of files by feeding a context object and then calling Final. The
 * file functions for both algorithms go through one template, which reads block by block, so the
 * memory used doesn't grow with the file. The HMAC comes from libcrypto in a single call instead.
 */
#include "commonlibcpp/base/Digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commonlibcpp/base/MD4Context.h"
#include "commonlibcpp/base/MD5Context.h"
#include "platform/WinError.h"

namespace {

constexpr size_t kFileBlock = 65536;

// Reads up to size bytes, retrying after signals; -1 on a read error.
ssize_t ReadBlock(int fd, BYTE* buffer, size_t size) {
  // A short read is passed on as it is; the caller loops until 0 marks the end of the file.
  ssize_t got;
  do {
    got = read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

// Init runs before the first block, so a context that has already taken data can be passed in.
template <class Context>
BOOL DigestFile(Context& context, const char* path, BYTE digest[16]) {
  int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    SetLastError(path ? Win32ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<BYTE> block(kFileBlock);
  context.Init();
  ssize_t got;
  while ((got = ReadBlock(fd, block.data(), block.size())) > 0) context.Update(block.data(), static_cast<size_t>(got));
  // The error is taken before close, which may change errno.
  DWORD readError = got < 0 ? Win32ErrorFromErrno(errno) : ERROR_SUCCESS;
  close(fd);
  BYTE result[16];
  // Final stands first in the && below, so it runs even after a read error.
  BOOL ok = readError == ERROR_SUCCESS;
  // Final also leaves the context ready for its next digest.
  ok = context.Final(result) && ok;
  if (!ok) {
    // A read error takes precedence over the general code, which is left for a failed Final.
    SetLastError(readError != ERROR_SUCCESS ? readError : ERROR_GEN_FAILURE);
    return FALSE;
  }
  // The digest goes through a local buffer, so the caller's array changes only on success.
  std::memcpy(digest, result, sizeof result);
  return TRUE;
}

template <class Context>
BOOL DigestFileText(Context& context, const char* path, CString& text) {
  BYTE digest[16];
  if (!DigestFile(context, path, digest)) return FALSE;
  text = DigestToHex(digest);
  return TRUE;
}

// The template bodies are visible only here, so other sources can link just to these instances. A
// further context type needs its own lines.
template BOOL DigestFile<CMD4Context>(CMD4Context&, const char*, BYTE[16]);
template BOOL DigestFile<CMD5Context>(CMD5Context&, const char*, BYTE[16]);
template BOOL DigestFileText<CMD4Context>(CMD4Context&, const char*, CString&);
template BOOL DigestFileText<CMD5Context>(CMD5Context&, const char*, CString&);

// Update follows construction directly: a new context needs no Init.
BOOL MD4Digest(const void* data, size_t length, BYTE digest[16]) {
  CMD4Context context;
  context.Update(data, length);
  return context.Final(digest);
}

BOOL MD5Digest(const void* data, size_t length, BYTE digest[16]) {
  CMD5Context context;
  context.Update(data, length);
  return context.Final(digest);
}

CString MD5HashText(const void* data, size_t length) {
  BYTE digest[16];
  return MD5Digest(data, length, digest) ? DigestToHex(digest) : CString();
}

BOOL HmacMD5(const void* key, size_t keyLength, const void* data, size_t length, BYTE digest[16]) {
  // libcrypto refuses a null key or data pointer even for zero bytes.
  static const BYTE empty[1] = {0};
  size_t written = 0;
  // The call returns null on failure; the length check also rejects a result that isn't a full 16
  // bytes.
  return EVP_Q_mac(nullptr, "HMAC", nullptr, "MD5", nullptr, keyLength ? key : empty, keyLength,
                   static_cast<const BYTE*>(length ? data : empty), length, digest, 16, &written) != nullptr &&
         written == 16;
}

BOOL MD4FileDigest(const char* path, BYTE digest[16]) {
  CMD4Context context;
  return DigestFile(context, path, digest);
}

BOOL MD5FileDigest(const char* path, BYTE digest[16]) {
  CMD5Context context;
  return DigestFile(context, path, digest);
}

BOOL MD4FileHashText(const char* path, CString& text) {
  CMD4Context context;
  return DigestFileText(context, path, text);
}

BOOL MD5FileHashText(const char* path, CString& text) {
  CMD5Context context;
  return DigestFileText(context, path, text);
}

// The width of two keeps leading zeros: bytes 0x0A and 0xFF become "0aff", so the text has 32
// digits.
CString DigestToHex(const BYTE digest[16]) {
  CString text;
  for (int i = 0; i < 16; ++i) text.AppendFormat("%02x", digest[i]);
  return text;
}

BOOL CompareHashText(const char* a, const char* b) { return CString(a).CompareNoCase(b) == 0; }
