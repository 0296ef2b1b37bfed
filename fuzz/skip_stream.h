// A bit stream over the fuzzer's input that can start reading at any bit
// (clamped to its end), so one input serves as arguments read from every
// offset.
#pragma once

#include <cstdint>

#include "src/core/serialisation/bit_stream.h"

class SkipStream final : public oBitStream {
 public:
  SkipStream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  void Skip(uint32_t bits) { position_ = bits < size_ ? bits : size_; }
};
