/*
 * Compresses with a compressor borrowed from the shared pool for the length of one call, and
 * inflates with a decompressor the codec owns. Failures of the data or the sizes come back as zlib
 * codes, while running out of memory throws std::bad_alloc.
 */
#include "commonlibcpp/net/SockZCodec.h"

#include "commonlibcpp/net/SockZCompressorPool.h"

#include <libdeflate.h>
#include <zlib.h>

#include <new>

void CSockZCodec::DecompressorFree::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

CSockZCodec::CSockZCodec() = default;
CSockZCodec::~CSockZCodec() = default;

int CSockZCodec::Compress(const BYTE* data, DWORD length, int level, BYTE* out, DWORD capacity, DWORD* size) {
  *size = 0;
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  // zlib's levels: libdeflate goes further (10 to 12), which a zlib level never asks for.
  if (level < 0 || level > 9) return Z_STREAM_ERROR;
  CSockZCompressorPool& pool = CSockZCompressorPool::Instance();
  libdeflate_compressor* compressor = pool.Take(level);
  if (!compressor) throw std::bad_alloc();
  size_t written = libdeflate_zlib_compress(compressor, data, length, out, capacity);
  // Given back before the result is examined, so a stream that does not fit returns its compressor
  // too.
  pool.Give(level, compressor);
  if (written == 0) return Z_BUF_ERROR;
  *size = static_cast<DWORD>(written);
  return Z_OK;
}

int CSockZCodec::Inflate(const BYTE* data, DWORD length, BYTE* out, DWORD capacity, DWORD* size) {
  *size = 0;
  // Made on the first Inflate and reused afterwards, so a codec that only compresses never
  // allocates one.
  if (!m_decompressor) {
    m_decompressor.reset(libdeflate_alloc_decompressor());
    if (!m_decompressor) throw std::bad_alloc();
  }
  size_t produced = 0;
  switch (libdeflate_zlib_decompress(m_decompressor.get(), data, length, out, capacity, &produced)) {
    case LIBDEFLATE_SUCCESS: *size = static_cast<DWORD>(produced); return Z_OK;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return Z_BUF_ERROR;
    default: return Z_DATA_ERROR;
  }
}
