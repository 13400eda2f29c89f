/*
 * Runs AES through libcrypto on the caller's buffer, with a new cipher context for each pass.
 * AesKeyExpansion must fill a schedule before any mode uses it; CBC and CTR then read and advance
 * its chain field, which is how one call continues the previous one. The CBC entry points meet in
 * Cbc, which calls Run, while CTR uses Run in ECB mode to make its keystream. The calls that take
 * a raw key work on a local schedule and wipe it before returning.
 */
#include "commonlibcpp/base/Aes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Null for any other key length, which AesKeyExpansion uses as its length check.
const EVP_CIPHER* Cipher(int keyLength, bool cbc) {
  switch (keyLength) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
  }
}

bool WholeBlocks(int length) { return length > 0 && length % AES_BLOCK_LENGTH == 0; }

// One pass of libcrypto over the buffer without padding; the caller checked the length.
bool Run(const AesSchedule& schedule, bool cbc, bool encrypt, const BYTE* iv, BYTE* buffer, int length) {
  const EVP_CIPHER* cipher = Cipher(schedule.keyLength, cbc);
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!cipher || !context) return false;
  int written = 0;
  // Input and output are the same buffer. With padding off, whole blocks come out at the length
  // they went in, so nothing is left for a final call and written must equal length.
  return EVP_CipherInit_ex(context.get(), cipher, nullptr, schedule.key, iv, encrypt ? 1 : 0) == 1 &&
         EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
         EVP_CipherUpdate(context.get(), buffer, &written, buffer, length) == 1 && written == length;
}

bool Cbc(BYTE* buffer, int length, AesSchedule* schedule, bool encrypt) {
  if (!WholeBlocks(length)) return false;
  BYTE next[AES_BLOCK_LENGTH];
  // The next chaining value is the last cipher block. Decryption overwrites that block, so it is
  // saved beforehand; encryption produces it only during Run, so it is copied afterwards.
  if (!encrypt) std::memcpy(next, buffer + length - AES_BLOCK_LENGTH, AES_BLOCK_LENGTH);
  if (!Run(*schedule, true, encrypt, schedule->chain, buffer, length)) return false;
  if (encrypt) std::memcpy(next, buffer + length - AES_BLOCK_LENGTH, AES_BLOCK_LENGTH);
  std::memcpy(schedule->chain, next, AES_BLOCK_LENGTH);
  return true;
}

// Adds one from the last byte backwards and carries while a byte wraps to zero: an ending of 00 FF
// becomes 01 00. A counter of all FF bytes returns to zero.
void IncrementCounter(BYTE counter[AES_BLOCK_LENGTH]) {
  for (int i = AES_BLOCK_LENGTH - 1; i >= 0 && ++counter[i] == 0; --i) {
  }
}

// The schedule of a one-off call with a zero initialisation vector.
bool OneOff(const BYTE* key, int keyLength, BYTE* buffer, int length, bool encrypt) {
  AesSchedule schedule;
  bool done = AesKeyExpansion(&schedule, key, keyLength) && Cbc(buffer, length, &schedule, encrypt);
  // Wipes the key copy from the stack with a call the compiler does not drop, unlike a plain
  // memset on a dying variable.
  OPENSSL_cleanse(&schedule, sizeof(schedule));
  return done;
}

}  // namespace

BOOL AesKeyExpansion(AesSchedule* schedule, const BYTE* key, int keyLength) {
  if (!Cipher(keyLength, true)) return FALSE;
  schedule->keyLength = keyLength;
  // 16, 24 and 32 bytes give 10, 12 and 14 rounds.
  schedule->rounds = keyLength / 4 + 6;
  // Clears the full array first, so a shorter key leaves no bytes of a longer one used before.
  std::memset(schedule->key, 0, sizeof(schedule->key));
  std::memcpy(schedule->key, key, static_cast<size_t>(keyLength));
  std::memset(schedule->chain, 0, sizeof(schedule->chain));
  return TRUE;
}

void AesSetChainingValue(AesSchedule* schedule, const BYTE value[AES_BLOCK_LENGTH]) {
  std::memcpy(schedule->chain, value, AES_BLOCK_LENGTH);
}

BOOL AesContextSetup(AesContext* context, const BYTE* key, int keyLength) {
  if (!AesKeyExpansion(&context->schedule, key, keyLength)) return FALSE;
  context->blockLength = AES_BLOCK_LENGTH;
  context->keyLengthBits = keyLength * 8;
  return TRUE;
}

BOOL AesCbcEncrypt(BYTE* buffer, int length, AesSchedule* schedule) { return Cbc(buffer, length, schedule, true); }

BOOL AesCbcDecrypt(BYTE* buffer, int length, AesSchedule* schedule) { return Cbc(buffer, length, schedule, false); }

BOOL AesCtrCrypt(BYTE* buffer, int length, AesSchedule* schedule) {
  if (length <= 0) return FALSE;
  // For 20 bytes, the second block uses 4 keystream bytes and the counter still grows by two. The
  // unused 12 are dropped, so a stream split over several calls must be cut at multiples of 16.
  for (int offset = 0; offset < length; offset += AES_BLOCK_LENGTH) {
    BYTE keystream[AES_BLOCK_LENGTH];
    std::memcpy(keystream, schedule->chain, AES_BLOCK_LENGTH);
    if (!Run(*schedule, false, true, nullptr, keystream, AES_BLOCK_LENGTH)) return FALSE;
    for (int i = 0; i < AES_BLOCK_LENGTH && offset + i < length; ++i) buffer[offset + i] ^= keystream[i];
    IncrementCounter(schedule->chain);
  }
  return TRUE;
}

BOOL AesCbcEncrypt256(const BYTE key[32], BYTE* buffer, int length) { return OneOff(key, 32, buffer, length, true); }

BOOL AesCbcDecrypt256(const BYTE key[32], BYTE* buffer, int length) { return OneOff(key, 32, buffer, length, false); }

BOOL AesCbcDecrypt128WithIv(const BYTE key[16], const BYTE iv[32], BYTE* buffer, int length) {
  AesSchedule schedule;
  bool done = AesKeyExpansion(&schedule, key, 16);
  // Key expansion zeroes the chaining value, so the vector has to be set after it.
  if (done) AesSetChainingValue(&schedule, iv);
  done = done && Cbc(buffer, length, &schedule, false);
  OPENSSL_cleanse(&schedule, sizeof(schedule));
  return done;
}
