// Page descriptions with repeated operators, numbers and some raster noise, as a print driver writes:
// the compressor's benchmark data, and data its output is pinned on.
#pragma once

#include <random>
#include <string>

inline std::string PrintLikeStream(size_t size) {
  std::string stream;
  stream.reserve(size + 4096);
  std::mt19937 random(3);
  while (stream.size() < size) {
    stream += "BT /F1 10 Tf " + std::to_string(random() % 600) + " " + std::to_string(random() % 800) +
              " Td (Line of an invoice " + std::to_string(random() % 100000) + ") Tj ET\n";
    if (random() % 8 == 0) {
      for (int i = 0; i < 96; ++i) stream += static_cast<char>(random() % 4 == 0 ? random() : 0xFF);
    }
  }
  stream.resize(size);
  return stream;
}
