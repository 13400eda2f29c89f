/*
 * Checks the AES, stored value, Base64 and hex helpers, using the openssl command as an
 * independent peer for the ciphers. OpenSsl() passes the input through files in a temporary root
 * and returns the raw result, which must equal ours byte for byte. Tests that rely on the
 * installation key create it under such a root; the others pass kOtherKey explicitly and need no
 * key file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "commonlibcpp/base/Aes.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/base/TextCoding.h"
#include "platform/tests/TempRoot.h"

namespace {

std::string Hex(const std::string& bytes, const char* format = "%02X") {
  std::string hex;
  char pair[3];
  for (char byte : bytes) {
    // The cast keeps a byte above 0x7F from being sign-extended, which would print more than two
    // digits. The buffer holds exactly two digits and the NUL.
    std::snprintf(pair, sizeof(pair), format, static_cast<unsigned char>(byte));
    hex += pair;
  }
  return hex;
}

std::string Bytes(const BYTE* data, size_t length) { return std::string(reinterpret_cast<const char*>(data), length); }

// `openssl enc <cipher> -nopad -K <key> -iv <iv>` over input, as the peer that checks our cipher.
std::string OpenSsl(const TempRoot& root, const std::string& cipher, const std::string& key, const std::string& iv,
                    const std::string& input, bool decrypt = false) {
  // The unnamed stream is closed at the end of this statement, so the input is completely on disk
  // before openssl reads it.
  std::ofstream(root / "in", std::ios::binary) << input;
  // -nopad turns off openssl's own padding, so for CBC the caller must pass whole blocks;
  // PlainBlocks makes them.
  std::string command = "openssl enc " + cipher + (decrypt ? " -d" : "") + " -nopad -K " + Hex(key) + " -iv " +
                        iv + " -in " + (root / "in") + " -out " + (root / "out");
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFileBytes(root / "out");
}

// The plain block sequence of a stored value: the text, its NUL and zero bytes to whole blocks.
std::string PlainBlocks(const std::string& text) {
  std::string plain = text;
  // The + 1 leaves room for the NUL: 15 characters fit one block of 16, but 16 characters need
  // two.
  plain.resize((text.size() / 16 + 1) * 16, '\0');
  return plain;
}

// The AES tests also use its first 16 or 24 bytes as the shorter keys.
const BYTE kOtherKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

}  // namespace

TEST(StoredValue, InstallationKeyIsMadeOnceWithOwnerOnlyMode) {
  TempRoot root;
  CString error;
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  std::string path = root / "etc/trovanel/stored-value.key";
  EXPECT_EQ(GetStoredValueKeyPath(), path.c_str());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string first = ReadFileBytes(path);
  EXPECT_EQ(first.size(), 32u);
  // A second creation succeeds but must leave the file alone; a new key would make the values
  // stored so far unreadable.
  ASSERT_TRUE(CreateStoredValueKey(error));
  EXPECT_EQ(ReadFileBytes(path), first);
  BYTE key[32];
  ASSERT_TRUE(LoadStoredValueKey(key, error));
  EXPECT_EQ(Bytes(key, 32), first);
  // One byte more makes the file 33 bytes long. The load must refuse it and not simply use the
  // first 32.
  std::ofstream(path, std::ios::binary | std::ios::app) << "x";
  EXPECT_FALSE(LoadStoredValueKey(key, error));
  EXPECT_NE(error.Find("is not 32 bytes long"), -1) << error.GetString();
}

TEST(StoredValue, CryptValueIsOpenSslAes256CbcOfTheTextAndItsZeroPadding) {
  TempRoot root;
  CString error;
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  BYTE key[32];
  ASSERT_TRUE(LoadStoredValueKey(key, error));
  struct Case {
    std::string text;
    // The digits follow from the blocks: "abc" fills one block, 16 bytes or 32 digits, while 16
    // characters and their NUL take two, 64 digits. The last text has 12 bytes in UTF-8 and again
    // fits one.
    int hexDigits;
  } cases[] = {{"abc", 32}, {std::string(15, 'x'), 32}, {std::string(16, 'y'), 64}, {"p\xC3\xA4ss w\xC3\xB6rd!", 32}};
  for (const Case& c : cases) {
    CString stored;
    ASSERT_TRUE(CryptValue(c.text.c_str(), stored));
    // openssl fills a short -iv with zero bytes, so "0" means an IV of 16 zero bytes.
    std::string cipher = OpenSsl(root, "-aes-256-cbc", Bytes(key, 32), "0", PlainBlocks(c.text));
    EXPECT_EQ(stored.str(), STORED_VALUE_PREFIX + Hex(cipher)) << c.text;
    // The 15 is the length of the prefix {CRYPTED_VALUE}, braces included.
    EXPECT_EQ(stored.GetLength(), 15 + c.hexDigits);
    CString plain;
    ASSERT_TRUE(DecryptValue(stored, plain)) << c.text;
    EXPECT_EQ(plain.str(), c.text);
    // Readers accept the prefix and the digits in either case.
    std::string lower = "{crypted_value}" + Hex(cipher, "%02x");
    ASSERT_TRUE(DecryptValue(lower.c_str(), plain));
    EXPECT_EQ(plain.str(), c.text);
  }
  CString empty("unchanged");
  // An empty text stays empty, without prefix or cipher text, and still counts as success.
  EXPECT_TRUE(CryptValue("", empty));
  EXPECT_EQ(empty, "");
}

TEST(StoredValue, MalformedOrForeignValuesAreRefused) {
  CString stored, plain;
  ASSERT_TRUE(CryptValue("secret", stored, kOtherKey));
  EXPECT_TRUE(DecryptValue(stored, plain, kOtherKey));
  EXPECT_EQ(plain, "secret");
  BYTE wrong[32] = {};
  // Set before the refusals and compared after them: a failed DecryptValue must not touch the
  // caller's output.
  plain = "kept";
  EXPECT_FALSE(DecryptValue(stored, plain, wrong));
  // 16 digits are 8 bytes, half a block. The next call has the prefix and no digits at all, which
  // is refused as well.
  EXPECT_FALSE(DecryptValue(STORED_VALUE_PREFIX "0123456789ABCDEF", plain, kOtherKey));
  EXPECT_FALSE(DecryptValue(STORED_VALUE_PREFIX, plain, kOtherKey));
  CString notHex = stored;
  // Position 20 lies behind the 15 characters of the prefix, so this spoils a digit and the value
  // is still recognized as a crypted one.
  notHex.SetAt(20, 'G');
  EXPECT_FALSE(DecryptValue(notHex, plain, kOtherKey));
  EXPECT_EQ(plain, "kept");
  // A text without the prefix is taken as not encrypted and handed back as it is.
  EXPECT_TRUE(DecryptValue("plain value", plain, kOtherKey));
  EXPECT_EQ(plain, "plain value");

  EXPECT_TRUE(IsCryptedValue(STORED_VALUE_PREFIX));
  EXPECT_TRUE(IsCryptedValue("{Crypted_Value}00"));
  EXPECT_FALSE(IsCryptedValue("{CRYPTED_VALUE"));
  EXPECT_FALSE(IsCryptedValue(nullptr));

  CString hex;
  ASSERT_TRUE(EncryptToHexText(kOtherKey, "secret", hex));
  // EncryptToHexText gives the digits alone, so the prefix is all that sets CryptValue's result
  // apart from it.
  EXPECT_EQ(STORED_VALUE_PREFIX + hex, stored);
  EXPECT_TRUE(DecryptHexText(kOtherKey, hex, plain));
  EXPECT_EQ(plain, "secret");
  EXPECT_FALSE(DecryptHexText(kOtherKey, hex.Left(16), plain));
}

TEST(StoredValue, WithoutTheInstallationKeyNothingIsEncryptedOrDecrypted) {
  TempRoot root;
  CString stored("old"), plain("old");
  // This root has no key file. A failed CryptValue empties its output, so the old text cannot pass
  // for an encrypted one, whereas a failed DecryptValue below keeps the output.
  EXPECT_FALSE(CryptValue("secret", stored));
  EXPECT_EQ(stored, "");
  ASSERT_TRUE(CryptValue("secret", stored, kOtherKey));
  EXPECT_FALSE(DecryptValue(stored, plain));
  EXPECT_EQ(plain, "old");
  // Plain text needs no decryption, so it passes even without a key.
  EXPECT_TRUE(DecryptValue("not stored", plain));
  BYTE key[32];
  CString error;
  EXPECT_FALSE(LoadStoredValueKey(key, error));
  EXPECT_NE(error.Find("stored-value.key"), -1) << error.GetString();
}

TEST(Aes, ChainedCallsAndCtrMatchOpenSsl) {
  TempRoot root;
  std::string plain;
  // 64 bytes are four blocks. The cast keeps the low 8 bits, so from i = 37 on (259 becomes 3) the
  // values wrap round.
  for (int i = 0; i < 64; ++i) plain += static_cast<char>(i * 7);
  for (int keyLength : {16, 24, 32}) {
    std::string key = Bytes(kOtherKey, keyLength);
    std::string cipher = "-aes-" + std::to_string(keyLength * 8);
    AesSchedule schedule;
    ASSERT_TRUE(AesKeyExpansion(&schedule, kOtherKey, keyLength));
    // Gives 10, 12 and 14 rounds for keys of 16, 24 and 32 bytes.
    EXPECT_EQ(schedule.rounds, keyLength / 4 + 6);
    std::string data = plain;
    BYTE* bytes = reinterpret_cast<BYTE*>(data.data());
    // The schedule carries the last cipher block from one call to the next. Two calls of 32 bytes
    // must therefore equal one openssl run over all 64.
    ASSERT_TRUE(AesCbcEncrypt(bytes, 32, &schedule));
    ASSERT_TRUE(AesCbcEncrypt(bytes + 32, 32, &schedule));
    EXPECT_EQ(data, OpenSsl(root, cipher + "-cbc", key, "0", plain)) << keyLength;
    // After encrypting, the chain holds the last cipher block. Expanding the key again sets it
    // back to the start value, without which the first block would decrypt wrongly. The split into
    // 16 and 48 bytes differs on purpose from the one used to encrypt.
    AesKeyExpansion(&schedule, kOtherKey, keyLength);
    ASSERT_TRUE(AesCbcDecrypt(bytes, 16, &schedule));
    ASSERT_TRUE(AesCbcDecrypt(bytes + 16, 48, &schedule));
    EXPECT_EQ(data, plain);

    // The counter is one 128-bit number: it carries over every byte.
    BYTE counter[16];
    std::fill(counter, counter + 16, 0xFF);
    AesSetChainingValue(&schedule, counter);
    data = plain.substr(0, 40);
    // 40 bytes take three counter values, the last for half a block: all FF, then 0 after the
    // carry, then 1. The chain is left at the next value, 2, as checked below.
    ASSERT_TRUE(AesCtrCrypt(reinterpret_cast<BYTE*>(data.data()), 40, &schedule));
    EXPECT_EQ(data, OpenSsl(root, cipher + "-ctr", key, std::string(32, 'F'), plain.substr(0, 40)));
    EXPECT_EQ(Bytes(schedule.chain, 16), std::string(15, '\0') + '\2');
  }
  AesSchedule schedule;
  // 20 bytes is no AES key length. Two lines down the same number is refused as a data length,
  // since CBC works on whole blocks of 16.
  EXPECT_FALSE(AesKeyExpansion(&schedule, kOtherKey, 20));
  AesKeyExpansion(&schedule, kOtherKey, 16);
  EXPECT_FALSE(AesCbcEncrypt(reinterpret_cast<BYTE*>(plain.data()), 20, &schedule));
  AesContext context;
  ASSERT_TRUE(AesContextSetup(&context, kOtherKey, 24));
  EXPECT_EQ(context.blockLength, 16);
  EXPECT_EQ(context.keyLengthBits, 192);

  BYTE iv[32] = {};
  iv[0] = 0xA5;
  // openssl fills "A5" up with zero bytes on the right, which matches iv with only its first byte
  // set.
  std::string data = OpenSsl(root, "-aes-128-cbc", Bytes(kOtherKey, 16), "A5", plain);
  ASSERT_TRUE(AesCbcDecrypt128WithIv(kOtherKey, iv, reinterpret_cast<BYTE*>(data.data()), 64));
  EXPECT_EQ(data, plain);
}

TEST(Base64, EncodeGroupsAndPadding) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="},
               {"\xFF\xFE\xFD", "//79"}};
  for (const Case& c : cases) {
    char out[16];
    Base64Encode(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<int>(c.bytes.size()), out);
    EXPECT_EQ(std::string(out), c.text);
  }
  char out[4] = {'x', 'x', 'x', 'x'};
  // With a negative length there is nothing to read, so the null input is allowed, and the result
  // is just the terminator.
  Base64Encode(nullptr, -1, out);
  EXPECT_EQ(out[0], '\0');
}

TEST(Base64, DecodeKeepsTheUnfinishedGroupForTheNextPiece) {
  char text[32] = "TWFuTW";
  BYTE out[16];
  int remainder = -1;
  // The input buffer is changed: "TWFu" decodes to "Man", and the left-over "TW" moves to the
  // front with remainder 2. The caller appends the next piece there; "E=" completes "TWE=", which
  // gives "Ma". The buffer must therefore be writable and have room for that piece.
  EXPECT_EQ(Base64Decode(text, out, &remainder), 3);
  EXPECT_EQ(Bytes(out, 3), "Man");
  EXPECT_EQ(remainder, 2);
  EXPECT_STREQ(text, "TW");
  std::strcat(text, "E=");
  EXPECT_EQ(Base64Decode(text, out, &remainder), 2);
  EXPECT_EQ(Bytes(out, 2), "Ma");
  EXPECT_EQ(remainder, 0);

  struct Case {
    const char* group;
    int bytes;
  } groups[] = {{"TQ==", 1}, {"TWE=", 2}, {"TWFu", 3}, {"=WFu", 0}, {"T=Fu", 0}, {"TW=u", 0}, {"TW\0u", 0},
                {"TW-u", 0}};
  for (const Case& c : groups) EXPECT_EQ(Base64DecodeGroup(c.group, out), c.bytes) << c.group;
  // An invalid group is skipped and decoding goes on.
  char mixed[] = "T*==TWFu";
  EXPECT_EQ(Base64Decode(mixed, out, &remainder), 3);
  EXPECT_EQ(Bytes(out, 3), "Man");
}

TEST(HexText, DumpLayoutAndDigitPairs) {
  BYTE bytes[18];
  for (int i = 0; i < 18; ++i) bytes[i] = static_cast<BYTE>(i);
  testing::internal::CaptureStdout();
  PrintHexDump(bytes, 18);
  // A second space follows the eighth byte and a line break the sixteenth. A short last row is not
  // filled up, and each row keeps the space after its last byte.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n10 11 \n");
  EXPECT_EQ(HexPairToByte('F', '0'), 0xF0);
  EXPECT_EQ(HexPairToByte('a', 'b'), 0xAB);
  EXPECT_EQ(HexDigitValue('g'), -1);
}
