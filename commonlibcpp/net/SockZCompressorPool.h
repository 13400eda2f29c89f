// The process's compressors of the framed protocol, shared by all its endpoints: one is taken for one
// whole-buffer compression and given back. A compressor is large (its match finder's tables, some
// 650 KiB at the default level, of which each call clears about 200 KiB), so a connection that only
// waits between frames must not hold one; making one per call would map and fault in those pages anew.
// A few free ones of each level are kept, the rest freed when given back.
#pragma once

#include <mutex>
#include <vector>

struct libdeflate_compressor;

class CSockZCompressorPool {
 public:
  static CSockZCompressorPool& Instance();
  ~CSockZCompressorPool();

  // A free compressor of the level (0 to 9), or a new one; null when memory runs out.
  libdeflate_compressor* Take(int level);
  void Give(int level, libdeflate_compressor* compressor);

 private:
  static constexpr int kLevels = 10;
  // As many as the threads that compress at one moment in a busy service, about.
  static constexpr size_t kKeptPerLevel = 8;

  CSockZCompressorPool() = default;

  std::mutex m_lock;
  std::vector<libdeflate_compressor*> m_free[kLevels];
};
