/*
 * Creates the archive database password at most once: a stored, non-empty value ends the step at
 * once, otherwise a random text is drawn, encrypted and only then written, so the plain text
 * exists in memory alone.
 */
#include "productcommon/settings/ArchivePassword.h"

#include <openssl/rand.h>

#include "commonlibcpp/base/StoredValue.h"
#include "productcommon/settings/Settings.h"

namespace {

const int kLength = 32;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const unsigned kLetters = sizeof kAlphabet - 1;

// Letters and digits drawn evenly: bytes from the last incomplete round of the alphabet are dropped.
BOOL RandomPassword(CString& password) {
  while (password.GetLength() < kLength) {
    unsigned char bytes[kLength];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return FALSE;
    for (unsigned char byte : bytes) {
      // With 62 characters, 256 / 62 * 62 is 248, so bytes 248 to 255 are skipped; kept, they
      // would make the first eight letters likelier than the rest. The length test ends the
      // password at 32 within a round.
      if (byte < 256 / kLetters * kLetters && password.GetLength() < kLength) password += kAlphabet[byte % kLetters];
    }
  }
  return TRUE;
}

}  // namespace

BOOL CreateArchiveDBPassword(CString& error) {
  CString stored;
  if (RegGetHKLMTrovanelArcDBPwdCrypted(stored) && !stored.IsEmpty()) return TRUE;
  CString password, crypted;
  if (!RandomPassword(password)) {
    error = "Unable to generate the archive database password (no random bytes)";
    return FALSE;
  }
  if (!CryptValue(password, crypted)) {
    error = "Unable to encrypt the archive database password (no installation key)";
    return FALSE;
  }
  if (!RegSetHKLMTrovanelArcDBPwdCrypted(crypted)) {
    error = "Unable to store the archive database password (" + CString(RegValuePathTrovanelArcDBPwdCrypted()) + ")";
    return FALSE;
  }
  return TRUE;
}
