// CMD5Context: an MD5 digest (RFC 1321) fed in pieces, over libcrypto.
#pragma once

#include <cstddef>

#include "platform/String.h"
#include "platform/Win32Types.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

class CMD5Context {
 public:
  CMD5Context();
  CMD5Context(const CMD5Context& other);
  CMD5Context& operator=(const CMD5Context& other);
  virtual ~CMD5Context();

  // Starts a new digest.
  void Init();
  void Update(const void* data, size_t length);
  // Writes the digest and starts a new one; FALSE when libcrypto failed.
  BOOL Final(BYTE digest[16]);
  // Final as 32 lower-case hexadecimal digits.
  BOOL GetHashText(CString& text);

 private:
  EVP_MD_CTX* m_context;
  BOOL m_failed = FALSE;
};
