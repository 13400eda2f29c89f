// The frame payload codec: whole buffers of known size compressed and inflated as zlib streams with
// libdeflate, which does this two to three times faster than zlib; the streams stay valid zlib both
// ways. Results are zlib status codes, so the endpoint's texts stay those of zlib. One codec belongs to
// one endpoint: it is not shared between threads.
#pragma once

#include <memory>

#include "platform/Win32Types.h"

struct libdeflate_decompressor;

class CSockZCodec {
 public:
  CSockZCodec();
  ~CSockZCodec();
  CSockZCodec(const CSockZCodec&) = delete;
  CSockZCodec& operator=(const CSockZCodec&) = delete;
  CSockZCodec(CSockZCodec&&) = default;
  CSockZCodec& operator=(CSockZCodec&&) = default;

  // At a zlib level (-1 for the default, 0 stores): Z_OK with *size the stream's length,
  // Z_STREAM_ERROR for another level, Z_BUF_ERROR when the stream does not fit capacity bytes.
  int Compress(const BYTE* data, DWORD length, int level, BYTE* out, DWORD capacity, DWORD* size);
  // Z_OK with *size the bytes produced, Z_BUF_ERROR when they would exceed capacity, Z_DATA_ERROR for
  // a stream that is not valid zlib.
  int Inflate(const BYTE* data, DWORD length, BYTE* out, DWORD capacity, DWORD* size);

 private:
  struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const;
  };

  // Compressors are not kept here: each call takes one from the process's pool and gives it back
  // (SockZCompressorPool.h), so an endpoint that waits holds none.
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> m_decompressor;
};
