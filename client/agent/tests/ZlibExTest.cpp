// The codec against its pinned bytes, and against zlib as the independent decoder and encoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <cstdio>
#include <string>
#include <vector>

#include "client/agent/ZlibEx.h"
#include "client/agent/tests/PrintLikeStream.h"
#include "client/agent/tests/ReferenceDeflater.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Of(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

Bytes Deflated(CZlibEx& codec, const Bytes& chunk) {
  Bytes out;
  EXPECT_TRUE(codec.Deflate(chunk.data(), static_cast<DWORD>(chunk.size()), out));
  return out;
}

// zlib inflating a stream that never ends: everything it carries must come out.
Bytes ZlibInflate(const Bytes& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  Bytes out;
  z.next_in = const_cast<BYTE*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  BYTE buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof(buffer);
    status = inflate(&z, Z_SYNC_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
    if (z.avail_in == 0 && z.avail_out != 0) break;
  }
  EXPECT_TRUE(status == Z_OK || status == Z_BUF_ERROR) << status;
  inflateEnd(&z);
  return out;
}

Bytes ZlibDeflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<BYTE*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes Text(size_t size) {
  static const char* words[] = {"%!PS-Adobe-3.0 ", "/Helvetica ",     "findfont ",  "12 scalefont ",     "setfont ",
                                "72 720 moveto ",  "(Invoice) show ", "showpage\n", "0 0 1 setrgbcolor "};
  Bytes bytes;
  std::mt19937 random(7);
  while (bytes.size() < size) {
    const char* word = words[random() % 9];
    bytes.insert(bytes.end(), word, word + strlen(word));
  }
  bytes.resize(size);
  return bytes;
}

Bytes Random(size_t size, unsigned seed) {
  Bytes bytes(size);
  std::mt19937 random(seed);
  for (BYTE& b : bytes) b = static_cast<BYTE>(random());
  return bytes;
}

// The data cut into chunks of the given size, compressed one by one into one stream.
Bytes CompressInChunks(const Bytes& data, size_t chunkSize) {
  CZlibEx codec;
  codec.DeflateInit();
  Bytes stream;
  for (size_t at = 0; at < data.size(); at += chunkSize) {
    Bytes chunk(data.begin() + at, data.begin() + std::min(data.size(), at + chunkSize));
    Bytes out = Deflated(codec, chunk);
    stream.insert(stream.end(), out.begin(), out.end());
  }
  return stream;
}

Bytes InflateAll(CZlibEx& codec, const Bytes& stream, size_t pieceSize, BOOL* ok = nullptr) {
  Bytes result;
  BOOL all = TRUE;
  for (size_t at = 0; at < stream.size(); at += pieceSize) {
    size_t size = std::min(pieceSize, stream.size() - at);
    Bytes out;
    all = codec.Inflate(stream.data() + at, static_cast<DWORD>(size), out) && all;
    result.insert(result.end(), out.begin(), out.end());
  }
  if (ok) *ok = all;
  return result;
}

Bytes PrintLike(size_t size) {
  std::string stream = PrintLikeStream(size);
  return Bytes(stream.begin(), stream.end());
}

// Runs of one byte, of every length up to 700, between short random stretches.
Bytes Runs(size_t size) {
  Bytes bytes;
  std::mt19937 random(11);
  while (bytes.size() < size) {
    bytes.insert(bytes.end(), random() % 700 + 1, static_cast<BYTE>(random() % 3));
    for (unsigned i = random() % 6; i > 0; --i) bytes.push_back(static_cast<BYTE>(random()));
  }
  bytes.resize(size);
  return bytes;
}

// A random block repeated at a period just inside, at and just beyond the window of 32768.
Bytes WindowEdge() {
  Bytes bytes;
  for (size_t period : {32767u, 32768u, 32769u}) {
    Bytes block = Random(period, static_cast<unsigned>(period));
    for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

// Stretches repeating a short random pattern (period 1 to 40), each byte now and then changed.
Bytes Periodic(size_t size) {
  Bytes bytes;
  std::mt19937 random(13);
  while (bytes.size() < size) {
    Bytes pattern = Random(random() % 40 + 1, static_cast<unsigned>(random()));
    for (size_t n = random() % 3000; n > 0; --n) {
      bytes.push_back(random() % 50 == 0 ? static_cast<BYTE>(random()) : pattern[n % pattern.size()]);
    }
  }
  bytes.resize(size);
  return bytes;
}

// A pending match at 32768 whose lazy successor is longer exactly 32768 back: the block B at 1 and again
// after a byte c at 32768, with c and the start of B once between them.
Bytes LazyAtTheWindowsEdge() {
  Bytes bytes = Random(32768 + 41 + 100, 17);
  Bytes block(bytes.begin() + 1, bytes.begin() + 41);
  const BYTE c = static_cast<BYTE>(bytes[0] + 1);
  bytes[20000] = c;
  std::copy(block.begin(), block.begin() + 4, bytes.begin() + 20001);
  bytes[32768] = c;
  std::copy(block.begin(), block.end(), bytes.begin() + 32769);
  return bytes;
}

// Chunk sizes of 2000, or of 0 to 2100 with tiny ones among them.
std::vector<size_t> ChunkSizes(size_t total, bool varying) {
  std::vector<size_t> sizes;
  std::mt19937 random(1);
  for (size_t at = 0; at < total;) {
    size_t size = !varying ? 2000 : random() % 4 == 0 ? random() % 3 : random() % 2100;
    size = std::min(size, total - at);
    sizes.push_back(size);
    at += size;
  }
  return sizes;
}

// A short fingerprint of a byte string: its length and CRC-32.
std::string Fingerprint(const Bytes& bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%zu:%08lx", bytes.size(),
                crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

}  // namespace

TEST(ZlibExTest, PinnedCompressorBytes) {
  CZlibEx codec;
  codec.DeflateInit();
  EXPECT_EQ(Deflated(codec, {}), Of({0x78, 0x9C, 0x02, 0x08}));
  EXPECT_EQ(codec.GetDeflateHeldBits(), 7);

  codec.DeflateInit();
  Bytes first = Deflated(codec, Of({0x61, 0x62, 0x63}));
  EXPECT_EQ(first, Of({0x78, 0x9C, 0x4A, 0x4C, 0x4A, 0x06, 0x08}));
  EXPECT_EQ(codec.GetDeflateHeldBits(), 7);
  Bytes second = Deflated(codec, Of({0x64, 0x65}));
  EXPECT_EQ(second, Of({0xA0, 0x94, 0x54, 0x80, 0x00}));
  EXPECT_EQ(codec.GetDeflateHeldBits(), 3);

  CZlibEx inflater;
  inflater.InflateInit();
  Bytes out;
  EXPECT_TRUE(inflater.Inflate(first.data(), static_cast<DWORD>(first.size()), out));
  EXPECT_EQ(out, Of({0x61, 0x62, 0x63}));
  EXPECT_TRUE(inflater.Inflate(second.data(), static_cast<DWORD>(second.size()), out));
  EXPECT_EQ(out, Of({0x64, 0x65}));
}

// The compressor's output is part of the stream format: any change of a byte fails here. Chunks of 2000
// bytes, and chunks of 0 to 2100 bytes (the kept-aside bytes of tiny chunks included); zlib and our own
// inflater give the data back.
TEST(ZlibExTest, CompressorOutputStaysByteForByteTheSame) {
  struct Case {
    const char* name;
    Bytes data;
    const char* fixedChunks;
    const char* varyingChunks;
  } cases[] = {
      {"text", Text(1 << 20), "103271:3a5f02d2", "106302:a5aed8c4"},
      {"random", Random(300000, 5), "316635:828d2b3e", "317256:74ab24d3"},
      {"runs", Runs(400000), "8643:34677316", "9908:f9100eae"},
      {"print-like", PrintLike(1 << 20), "285066:88349145", "287931:63b6920a"},
      {"window edge", WindowEdge(), "174870:9e19c7fe", "175695:b881f4be"},
      {"periodic", Periodic(600000), "54335:c32f6239", "56167:26355e20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fingerprint(CompressInChunks(c.data, 2000)), c.fixedChunks) << c.name;
    CZlibEx codec;
    codec.DeflateInit();
    Bytes stream;
    size_t at = 0;
    for (size_t size : ChunkSizes(c.data.size(), true)) {
      Bytes out;
      codec.Deflate(c.data.data() + at, static_cast<DWORD>(size), out);
      stream.insert(stream.end(), out.begin(), out.end());
      at += size;
    }
    EXPECT_EQ(Fingerprint(stream), c.varyingChunks) << c.name;
    EXPECT_EQ(ZlibInflate(stream), c.data) << c.name;
    CZlibEx inflater;
    inflater.InflateInit();
    BOOL ok = FALSE;
    EXPECT_EQ(InflateAll(inflater, stream, 2000, &ok), c.data) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

// The fast compressor against a plain model of the same stream format, chunk by chunk and byte by
// byte, on data that sends its searches down every path: long and short periods, runs, repeats at the
// window's edge, text and noise. Every case is longer than 32 KiB, so the compressor's positions slide
// down (once every 32 KiB) at least once.
TEST(ZlibExTest, CompressorBytesAreThoseOfAPlainModelOfTheFormat) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {{"text", Text(150000)},
               {"random", Random(40000, 9)},
               {"runs", Runs(150000)},
               {"print-like", PrintLike(200000)},
               {"periodic", Periodic(200000)},
               {"window edge", WindowEdge()},
               {"lazy at the window's edge", LazyAtTheWindowsEdge()}};
  for (const Case& c : cases) {
    for (bool varying : {false, true}) {
      CZlibEx codec;
      codec.DeflateInit();
      ReferenceDeflater model;
      size_t at = 0, chunk = 0;
      for (size_t size : ChunkSizes(c.data.size(), varying)) {
        Bytes input(c.data.begin() + at, c.data.begin() + at + size);
        ASSERT_EQ(Deflated(codec, input), model.Deflate(input))
            << c.name << (varying ? ", varying chunks" : ", chunks of 2000") << ": chunk " << chunk << " at " << at;
        at += size, ++chunk;
      }
    }
  }
}

TEST(ZlibExTest, RunsBecomeMatchesAndMatchesReachIntoEarlierChunks) {
  CZlibEx codec;
  codec.DeflateInit();
  Bytes run(2000, 'x');
  Bytes out = Deflated(codec, run);
  // One literal, then distance-1 pieces of at most 258: a handful of bytes.
  EXPECT_LT(out.size(), 30u);
  Bytes text = Text(1500);
  Bytes firstText = Deflated(codec, text);
  Bytes again = Deflated(codec, text);
  EXPECT_LT(again.size(), 24u) << "the repeated chunk is one match (six pieces) into the previous one";
  Bytes stream = out;
  stream.insert(stream.end(), firstText.begin(), firstText.end());
  stream.insert(stream.end(), again.begin(), again.end());
  Bytes expected = run;
  expected.insert(expected.end(), text.begin(), text.end());
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(ZlibInflate(stream), expected);
}

TEST(ZlibExTest, EveryCompressorStreamInflatesWithZlibAndWithItself) {
  const size_t sizes[] = {1, 2, 3, 5, 17, 255, 258, 259, 260, 261, 1000, 1999, 2000};
  for (const Bytes& data : {Text(40000), Random(12000, 3), Bytes(9000, 0)}) {
    for (size_t chunk : sizes) {
      Bytes stream = CompressInChunks(data, chunk);
      ASSERT_EQ(ZlibInflate(stream), data) << "chunk size " << chunk;
      CZlibEx codec;
      codec.InflateInit();
      BOOL ok = FALSE;
      ASSERT_EQ(InflateAll(codec, stream, chunk, &ok), data) << "chunk size " << chunk;
      EXPECT_TRUE(ok);
    }
  }
}

TEST(ZlibExTest, EachChunkDecodesFromTheBytesSentSoFar) {
  Bytes data = Text(6000);
  CZlibEx deflater, inflater;
  deflater.DeflateInit();
  inflater.InflateInit();
  for (size_t at = 0; at < data.size(); at += 700) {
    Bytes chunk(data.begin() + at, data.begin() + std::min(data.size(), at + 700));
    Bytes sent = Deflated(deflater, chunk), out;
    ASSERT_TRUE(inflater.Inflate(sent.data(), static_cast<DWORD>(sent.size()), out));
    ASSERT_EQ(out, chunk);
  }
}

// Stretches repeating a pattern of 1 to 9 bytes: matches at distances shorter than their length.
Bytes ShortPeriods(size_t size) {
  Bytes bytes;
  std::mt19937 random(13);
  while (bytes.size() < size) {
    Bytes pattern = Random(random() % 9 + 1, static_cast<unsigned>(random()));
    for (size_t n = random() % 600 + 1; n > 0; --n) bytes.push_back(pattern[n % pattern.size()]);
  }
  bytes.resize(size);
  return bytes;
}

TEST(ZlibExTest, InflatesZlibStoredFixedAndDynamicBlocksSplitAnywhere) {
  Bytes data = Text(70000);
  for (const Bytes& more : {Random(3000, 9), ShortPeriods(40000), Runs(20000)}) {
    data.insert(data.end(), more.begin(), more.end());
  }
  struct Case {
    const char* name;
    int level, strategy;
  } cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 9, Z_DEFAULT_STRATEGY}};
  for (const Case& c : cases) {
    // Without its Adler-32 trailer, which the inflater would read as a block header (BFINAL is ignored).
    Bytes stream = ZlibDeflate(data, c.level, c.strategy);
    stream.resize(stream.size() - 4);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1000}, stream.size()}) {
      CZlibEx codec;
      codec.InflateInit();
      BOOL ok = FALSE;
      EXPECT_EQ(InflateAll(codec, stream, piece, &ok), data) << c.name << " piece " << piece;
      EXPECT_TRUE(ok) << c.name;
    }
    std::mt19937 random(3);
    for (int round = 0; round < 4; ++round) {
      CZlibEx codec;
      codec.InflateInit();
      Bytes out;
      BOOL ok = TRUE;
      for (size_t at = 0; at < stream.size();) {
        size_t size = std::min<size_t>(stream.size() - at, random() % 4 == 0 ? random() % 3 : random() % 300);
        Bytes piece;
        ok = codec.Inflate(stream.data() + at, static_cast<DWORD>(size), piece) && ok;
        out.insert(out.end(), piece.begin(), piece.end());
        at += size;
      }
      EXPECT_EQ(out, data) << c.name << " random pieces";
      EXPECT_TRUE(ok) << c.name << " random pieces";
    }
  }
}

TEST(ZlibExTest, DecodingFailures) {
  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"block type 3", Of({0x78, 0x9C, 0x06})},
      // Fixed block: literal/length symbol 286 (8-bit code 11000110 sent reversed).
      {"length symbol 286", Of({0x78, 0x9C, 0x1A, 0x03})},
      // Fixed block: length symbol 257, then distance symbol 30.
      {"distance symbol 30", Of({0x78, 0x9C, 0x02, 0x3E})},
      // Fixed block: the literals "ab", then length symbol 286.
      {"length symbol 286 after literals", Of({0x78, 0x9C, 0x4A, 0x4C, 0x1A, 0x03})},
      // Dynamic block whose code-length codes are all 0: nothing decodes.
      {"empty code-length table", Of({0x78, 0x9C, 0x04, 0x00, 0x00, 0x00, 0xFF})},
      // Dynamic block whose first code length is "repeat the previous one": there is none.
      {"repeat without a length", Of({0x78, 0x9C, 0x04, 0x00, 0x12, 0x00, 0x00, 0x00})},
  };
  for (const Case& c : cases) {
    CZlibEx codec;
    codec.InflateInit();
    Bytes out;
    EXPECT_FALSE(codec.Inflate(c.stream.data(), static_cast<DWORD>(c.stream.size()), out)) << c.name;
    // Followed by more input, the failure comes at the same code with the same bytes before it.
    Bytes padded = c.stream, paddedOut;
    padded.insert(padded.end(), 32, 0x00);
    codec.InflateInit();
    EXPECT_FALSE(codec.Inflate(padded.data(), static_cast<DWORD>(padded.size()), paddedOut)) << c.name;
    EXPECT_EQ(paddedOut, out) << c.name;
  }
}

TEST(ZlibExTest, BfinalDoesNotEndTheStream) {
  // A final fixed block holding "a" then a stored block holding "b".
  Bytes stream = Of({0x78, 0x9C, 0x4B, 0x04, 0x00, 0x01, 0x00, 0xFE, 0xFF, 'b'});
  CZlibEx codec;
  codec.InflateInit();
  Bytes out;
  EXPECT_TRUE(codec.Inflate(stream.data(), static_cast<DWORD>(stream.size()), out));
  EXPECT_EQ(out, Of({'a', 'b'}));
}
