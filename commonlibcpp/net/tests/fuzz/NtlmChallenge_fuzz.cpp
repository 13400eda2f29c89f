// Feeds arbitrary challenge messages to ProxyConnection::ReadNtlmChallenge, in base64 (first byte
// even) or as raw text for the decoder (first byte odd).
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/net/ProxyConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text;
  if (data[0] % 2 == 0) {
    text.assign(4 * ((size - 1 + 2) / 3) + 1, '\0');
    Base64Encode(data + 1, static_cast<int>(size - 1), text.data());
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  NtlmBuffer nt, lm;
  CString error;
  if (ProxyConnection::ReadNtlmChallenge(nt, lm, text.c_str(), "user", "dom", "password", error)) {
    char out[NTLM_BASE64_SIZE];
    ProxyConnection::MakeNtlmAuthenticate(out, sizeof(out), nt, lm, "user", "dom", "ws");
  }
  return 0;
}
