// MD4, MD5 and HMAC-MD5 digests of buffers and files, and their text form.
#pragma once

#include <cstddef>

#include "platform/String.h"
#include "platform/Win32Types.h"

BOOL MD4Digest(const void* data, size_t length, BYTE digest[16]);
BOOL MD5Digest(const void* data, size_t length, BYTE digest[16]);
// 32 lower-case hexadecimal digits; "" when the digest failed.
CString MD5HashText(const void* data, size_t length);
// RFC 2104 with MD5: a key longer than 64 bytes is replaced by its MD5.
BOOL HmacMD5(const void* key, size_t keyLength, const void* data, size_t length, BYTE digest[16]);

// FALSE when the file cannot be opened or read; the out value is then left as it was.
BOOL MD4FileDigest(const char* path, BYTE digest[16]);
BOOL MD5FileDigest(const char* path, BYTE digest[16]);
BOOL MD4FileHashText(const char* path, CString& text);
BOOL MD5FileHashText(const char* path, CString& text);

// Two lower-case hexadecimal digits per byte, in digest byte order.
CString DigestToHex(const BYTE digest[16]);
// TRUE when the texts are equal without regard to case.
BOOL CompareHashText(const char* a, const char* b);

// Defined for CMD4Context and CMD5Context.
// The file's contents fed to context in blocks of 65,536 bytes, then its digest (read-only, so others
// may go on reading and writing it).
template <class Context>
BOOL DigestFile(Context& context, const char* path, BYTE digest[16]);
template <class Context>
BOOL DigestFileText(Context& context, const char* path, CString& text);
