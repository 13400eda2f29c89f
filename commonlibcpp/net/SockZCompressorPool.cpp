/*
 * Keeps free compressors in one stack per level under a single mutex. Take pops the last one
 * returned, Give pushes it back or frees it when the stack is full, and allocating and freeing
 * happen outside the lock so other threads are not held up.
 */
#include "commonlibcpp/net/SockZCompressorPool.h"

#include <libdeflate.h>

CSockZCompressorPool& CSockZCompressorPool::Instance() {
  static CSockZCompressorPool pool;
  return pool;
}

CSockZCompressorPool::~CSockZCompressorPool() {
  for (std::vector<libdeflate_compressor*>& level : m_free) {
    for (libdeflate_compressor* compressor : level) libdeflate_free_compressor(compressor);
  }
}

libdeflate_compressor* CSockZCompressorPool::Take(int level) {
  {
    std::lock_guard<std::mutex> held(m_lock);
    std::vector<libdeflate_compressor*>& free = m_free[level];
    if (!free.empty()) {
      libdeflate_compressor* compressor = free.back();
      free.pop_back();
      return compressor;
    }
  }
  return libdeflate_alloc_compressor(level);
}

void CSockZCompressorPool::Give(int level, libdeflate_compressor* compressor) {
  {
    std::lock_guard<std::mutex> held(m_lock);
    std::vector<libdeflate_compressor*>& free = m_free[level];
    if (free.size() < kKeptPerLevel) {
      free.push_back(compressor);
      return;
    }
  }
  libdeflate_free_compressor(compressor);
}
