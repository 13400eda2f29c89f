/*
 * Wraps a libcrypto digest context with a failure flag that persists until the next start. Updates
 * after a failure are skipped and the error surfaces once, in Final, so callers need not check
 * each piece.
 */
#include "commonlibcpp/base/MD5Context.h"

#include <openssl/evp.h>

#include <new>

#include "commonlibcpp/base/Digest.h"

namespace {

// Fetched once: an implicit fetch on every Init would search the providers each time.
const EVP_MD* Md5() {
  // The fetched method is kept for the life of the process, and so is a null from a failed fetch.
  static EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md5;
}

EVP_MD_CTX* NewContext() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) throw std::bad_alloc();
  return context;
}

}  // namespace

CMD5Context::CMD5Context() : m_context(NewContext()) { Init(); }

CMD5Context::CMD5Context(const CMD5Context& other) : m_context(NewContext()) { *this = other; }

CMD5Context& CMD5Context::operator=(const CMD5Context& other) {
  // A failed source makes this object failed too, without touching its context.
  if (this != &other) m_failed = other.m_failed || !EVP_MD_CTX_copy_ex(m_context, other.m_context);
  return *this;
}

CMD5Context::~CMD5Context() { EVP_MD_CTX_free(m_context); }

void CMD5Context::Init() { m_failed = !Md5() || !EVP_DigestInit_ex(m_context, Md5(), nullptr); }

void CMD5Context::Update(const void* data, size_t length) {
  if (!m_failed && length > 0) m_failed = !EVP_DigestUpdate(m_context, data, length);
}

BOOL CMD5Context::Final(BYTE digest[16]) {
  BOOL ok = !m_failed && EVP_DigestFinal_ex(m_context, digest, nullptr);
  // Restarts even after a failure, so the object is usable again.
  Init();
  return ok;
}

BOOL CMD5Context::GetHashText(CString& text) {
  BYTE digest[16];
  if (!Final(digest)) return FALSE;
  text = DigestToHex(digest);
  return TRUE;
}
