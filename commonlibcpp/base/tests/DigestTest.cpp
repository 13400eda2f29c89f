/*
 * Checks the MD4, MD5 and HMAC-MD5 functions against published vectors, against each other and
 * against the openssl program. Small helpers turn a digest into hex text, so that results compare
 * as readable strings, and produce repeatable test data. The same input is hashed in one call, in
 * pieces and from a file, and the results must agree. Other tests cover reuse and copying of the
 * contexts and the rule that a failed file read leaves the caller's output untouched.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "commonlibcpp/base/Digest.h"
#include "commonlibcpp/base/MD4Context.h"
#include "commonlibcpp/base/MD5Context.h"
#include "commonlibcpp/base/MD5Hash.h"
#include "platform/tests/TempRoot.h"

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

CString Md4Text(const std::string& data) {
  BYTE digest[16];
  EXPECT_TRUE(MD4Digest(data.data(), data.size(), digest));
  return DigestToHex(digest);
}

// Key and data go in with explicit lengths, so zero bytes inside them would count like any other.
CString HmacText(const std::string& key, const std::string& data) {
  BYTE digest[16];
  EXPECT_TRUE(HmacMD5(key.data(), key.size(), data.data(), data.size(), digest));
  return DigestToHex(digest);
}

// Deterministic bytes that are not a repetition of a short pattern.
std::string Bytes(size_t n) {
  std::string data(n, '\0');
  // Unsigned arithmetic wraps around without error, so the fixed start value gives the same bytes
  // on each run.
  unsigned x = 12345;
  // The shift takes bits 16 to 23 of the state, since the lowest bits of such a generator repeat
  // after a few steps.
  for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return data;
}

void WriteFile(const std::string& path, const std::string& data) {
  // The unnamed stream is closed at the end of the statement, so the data is in the file before
  // the caller opens it.
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The inputs run from 0 to 80 bytes. A 64-byte block must also hold one padding byte and the
// 8-byte length, so at most 55 bytes fit into a single block: the 62-byte input spills into a
// second block through its padding, the 80-byte one through its data.
const struct SuiteCase {
  const char* input;
  const char* md4;
  const char* md5;
} kRfcSuite[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d", "9098b617171e5464c43a69093fed6963"},
    {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(Digest, RfcTestSuites) {
  for (const SuiteCase& c : kRfcSuite) {
    std::string input = c.input;
    EXPECT_STREQ(Md4Text(input), c.md4) << input;
    EXPECT_STREQ(MD5HashText(input.data(), input.size()), c.md5) << input;
  }
}

TEST(Digest, PiecewiseFeedingEqualsOneBuffer) {
  std::string data = Bytes(1000);
  // Sizes around the 64-byte block leave different amounts waiting between the calls: 64 ends on a
  // block boundary each time, 65 drifts by one byte per call, and 999 leaves a last piece of 1
  // byte.
  for (size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 999u}) {
    CMD4Context md4;
    CMD5Context md5;
    for (size_t at = 0; at < data.size(); at += piece) {
      // The last piece may be shorter: with 7, 142 pieces cover 994 bytes and 6 remain.
      size_t n = std::min(piece, data.size() - at);
      md4.Update(data.data() + at, n);
      md5.Update(data.data() + at, n);
    }
    BYTE digest[16];
    md4.Final(digest);
    EXPECT_EQ(DigestToHex(digest), Md4Text(data)) << piece;
    CString text;
    ASSERT_TRUE(md5.GetHashText(text));
    EXPECT_EQ(text, MD5HashText(data.data(), data.size())) << piece;
  }
}

TEST(Digest, ContextsStartOverAfterFinalAndCopiesAreIndependent) {
  CMD4Context md4;
  // These bytes must have no effect on the second digest: Final puts the context back to its start
  // state.
  md4.Update("junk", 4);
  BYTE digest[16];
  md4.Final(digest);
  md4.Update("abc", 3);
  md4.Final(digest);
  EXPECT_STREQ(DigestToHex(digest), "a448017aaf21d8525fc10ae87aa6729d");

  CMD5Context md5;
  md5.Update("ab", 2);
  // Copied while two bytes wait in an unfinished block. Each context then gets its own "c", and
  // both must reach the digest of "abc".
  CMD5Context copy(md5);
  md5.Update("c", 1);
  CString text;
  ASSERT_TRUE(md5.GetHashText(text));
  EXPECT_STREQ(text, "9098b617171e5464c43a69093fed6963");
  // The call before finished the digest and started over, so this one gives the MD5 of no data.
  ASSERT_TRUE(md5.GetHashText(text));
  EXPECT_STREQ(text, "d41d8cd98f00b204e9800998ecf8427e");
  copy.Update("c", 1);
  // The temporary is gone after this statement, so the assigned context must own its state and not
  // share it.
  copy = CMD5Context(copy);
  ASSERT_TRUE(copy.GetHashText(text));
  EXPECT_STREQ(text, "9098b617171e5464c43a69093fed6963");
}

TEST(Digest, HmacMd5Rfc2202Vectors) {
  std::string key4;
  // The bytes 0x01 to 0x19, a key of 25 bytes.
  for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<char>(i));
  // Keys of 80 bytes are longer than the 64-byte block and are hashed first, while the 64-byte key
  // is the longest one used as it is. The truncation row still expects the full 16-byte digest.
  struct Case {
    std::string key, data;
    const char* expected;
  } cases[] = {
      {Repeat('\x0b', 16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {Repeat('\xaa', 16), Repeat('\xdd', 50), "56be34521d144c88dbb8c733f0e8b3f6"},
      {key4, Repeat('\xcd', 50), "697eaf0aca3a3aea3a75164746ffaa79"},
      {Repeat('\x0c', 16), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {Repeat('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {Repeat('\xaa', 80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
      // Python's hmac module: an empty key and message, and a key of exactly one block.
      {"", "", "74e6f7298a9c2d168935f58c001bad88"},
      {Repeat('k', 64), "data", "e0525f930df7e5415f8beed9da4e1f3c"},
  };
  for (const Case& c : cases) EXPECT_STREQ(HmacText(c.key, c.data), c.expected) << c.data;
  BYTE digest[16];
  // Null pointers with length 0 must behave like the empty strings in the table.
  ASSERT_TRUE(HmacMD5(nullptr, 0, nullptr, 0, digest));
  EXPECT_STREQ(DigestToHex(digest), "74e6f7298a9c2d168935f58c001bad88");
}

TEST(Digest, HmacKeyLongerThanABlockIsItsMd5) {
  // One byte over the block size, the shortest key that HMAC replaces by its digest.
  std::string key = Bytes(65);
  BYTE keyDigest[16];
  ASSERT_TRUE(MD5Digest(key.data(), key.size(), keyDigest));
  // Built with its length, because a digest may contain zero bytes.
  std::string shortKey(reinterpret_cast<const char*>(keyDigest), 16);
  EXPECT_EQ(HmacText(key, "payload"), HmacText(shortKey, "payload"));
}

TEST(Digest, FileDigestsOfOneBlockAndMore) {
  TempRoot root;
  // An empty file, exactly 64 KiB, one byte more, and 200001 bytes, which is three times 64 KiB
  // plus 3393.
  for (size_t size : {0u, 65536u, 65537u, 200001u}) {
    std::string data = Bytes(size), path = root / "data.bin";
    WriteFile(path, data);
    BYTE fromFile[16], fromBuffer[16];
    ASSERT_TRUE(MD5FileDigest(path.c_str(), fromFile));
    ASSERT_TRUE(MD5Digest(data.data(), data.size(), fromBuffer));
    EXPECT_EQ(DigestToHex(fromFile), DigestToHex(fromBuffer)) << size;
    CMD5Hash hash;
    ASSERT_TRUE(hash.HashFile(path.c_str(), fromFile));
    EXPECT_EQ(DigestToHex(fromFile), DigestToHex(fromBuffer)) << size;
    ASSERT_TRUE(MD4FileDigest(path.c_str(), fromFile));
    EXPECT_EQ(DigestToHex(fromFile), Md4Text(data)) << size;
  }
}

TEST(Digest, UnreadableFilesLeaveTheOutValuesAlone) {
  TempRoot root;
  std::string missing = root / "missing.bin";
  // Known bytes, so that a failing call which writes to the buffer shows up in the checks after
  // the loop.
  BYTE digest[16] = {1, 2, 3};
  CString text("unchanged");
  CMD5Hash hash;
  // The two paths fail at different steps: the missing file cannot be opened, while Linux lets a
  // directory be opened for reading and refuses the read.
  for (const std::string& path : {missing, root.Path()}) {
    EXPECT_FALSE(MD5FileDigest(path.c_str(), digest)) << path;
    EXPECT_FALSE(MD4FileDigest(path.c_str(), digest)) << path;
    EXPECT_FALSE(MD5FileHashText(path.c_str(), text)) << path;
    EXPECT_FALSE(MD4FileHashText(path.c_str(), text)) << path;
    EXPECT_FALSE(hash.HashFile(path.c_str(), digest)) << path;
    EXPECT_FALSE(hash.HashFileText(path.c_str(), text)) << path;
  }
  EXPECT_EQ(digest[0], 1);
  EXPECT_EQ(digest[2], 3);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_FALSE(MD5FileDigest(nullptr, digest));

  // A failed read must not spoil the next digest of the same object.
  std::string present = root / "abc.txt";
  WriteFile(present, "abc");
  ASSERT_TRUE(hash.HashFileText(present.c_str(), text));
  EXPECT_STREQ(text, "9098b617171e5464c43a69093fed6963");
}

TEST(Digest, HashTextsAndTheirComparison) {
  CMD5Hash hash;
  CString text;
  ASSERT_TRUE(hash.HashText("", text));
  EXPECT_STREQ(text, "d41d8cd98f00b204e9800998ecf8427e");
  ASSERT_TRUE(hash.HashText("message digest", text));
  EXPECT_STREQ(text, "f96b697d7cb7938d525a2f31aaf161d0");
  ASSERT_TRUE(hash.HashBuffer("abc", 3, text));
  EXPECT_STREQ(text, "9098b617171e5464c43a69093fed6963");

  TempRoot root;
  std::string path = root / "abc.txt";
  WriteFile(path, "abc");
  ASSERT_TRUE(MD4FileHashText(path.c_str(), text));
  EXPECT_STREQ(text, "a448017aaf21d8525fc10ae87aa6729d");
  ASSERT_TRUE(MD5FileHashText(path.c_str(), text));
  EXPECT_STREQ(text, "9098b617171e5464c43a69093fed6963");

  EXPECT_TRUE(CompareHashText("900150983CD24FB0D6963F7D28E17F72", "9098b617171e5464c43a69093fed6963"));
  EXPECT_FALSE(CompareHashText("9098b617171e5464c43a69093fed6963", "90d3ec88cd651c2a7c2617215c4a0222"));
  // The shorter text is a true prefix of the longer one, and that is not enough for a match.
  EXPECT_FALSE(CompareHashText("90015098", "9098b617171e5464c43a69093fed6963"));
}

TEST(Digest, FileDigestsMatchTheOpensslProgram) {
  TempRoot root;
  std::string path = root / "peer.bin";
  WriteFile(path, Bytes(300007));
  struct Peer {
    const char* command;
    BOOL (*digest)(const char*, CString&);
  } peers[] = {
      {"openssl dgst -md5 -r ", MD5FileHashText},
      // MD4 lives in libcrypto's legacy provider; skipped where that cannot be loaded.
      {"openssl dgst -md4 -provider legacy -provider default -r ", MD4FileHashText},
  };
  for (const Peer& peer : peers) {
    // With -r the line starts with the digest, so its first 32 characters are the hex text. Error
    // messages are thrown away because a missing provider is expected on some machines.
    std::string command = peer.command + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    bool got = fgets(line, sizeof line, pipe) != nullptr;
    // Comes before the decision to skip, so that the pipe is closed on either path and the exit
    // status is known.
    int status = pclose(pipe);
    // Also covers a machine without openssl: the shell then gives no line and a nonzero status,
    // and the row is passed over instead of failing.
    if (!got || status != 0) {
      std::printf("skipped: %s\n", peer.command);
      continue;
    }
    CString text;
    ASSERT_TRUE(peer.digest(path.c_str(), text));
    EXPECT_EQ(std::string(line, 32), text.str()) << peer.command;
  }
}
