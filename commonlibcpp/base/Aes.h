// AES (FIPS-197) in CBC and CTR mode over OpenSSL's libcrypto, working in place on whole blocks.
#pragma once

#include "platform/Win32Types.h"

#define AES_BLOCK_LENGTH 16

// The key schedule: libcrypto expands the round keys itself, so the schedule keeps the key, its
// round count and the chaining value (the initialisation vector in CBC, the counter in CTR).
struct AesSchedule {
  int keyLength = 0;  // bytes: 16, 24 or 32
  int rounds = 0;     // 10, 12 or 14
  BYTE key[32] = {};
  BYTE chain[AES_BLOCK_LENGTH] = {};
};

struct AesContext {
  int blockLength = 0;    // bytes
  int keyLengthBits = 0;  // 128, 192 or 256
  AesSchedule schedule;
};

// FALSE for a key length other than 16, 24 or 32 bytes. The chaining value becomes zero.
BOOL AesKeyExpansion(AesSchedule* schedule, const BYTE* key, int keyLength);
void AesSetChainingValue(AesSchedule* schedule, const BYTE value[AES_BLOCK_LENGTH]);
BOOL AesContextSetup(AesContext* context, const BYTE* key, int keyLength);

// CBC in place from the schedule's chaining value, which becomes the last cipher block, so that
// successive calls continue one chain. FALSE, with the buffer unchanged, unless length is a
// positive multiple of 16.
BOOL AesCbcEncrypt(BYTE* buffer, int length, AesSchedule* schedule);
BOOL AesCbcDecrypt(BYTE* buffer, int length, AesSchedule* schedule);

// CTR in place: the keystream is the encryption of the counter (a 128-bit big-endian number that
// grows by one per block); a short last block uses part of its keystream. FALSE for length <= 0.
BOOL AesCtrCrypt(BYTE* buffer, int length, AesSchedule* schedule);

// AES-256 CBC with a zero initialisation vector.
BOOL AesCbcEncrypt256(const BYTE key[32], BYTE* buffer, int length);
BOOL AesCbcDecrypt256(const BYTE key[32], BYTE* buffer, int length);

// AES-128 CBC decryption; the first 16 bytes of the 32-byte area iv are the initialisation vector.
BOOL AesCbcDecrypt128WithIv(const BYTE key[16], const BYTE iv[32], BYTE* buffer, int length);
