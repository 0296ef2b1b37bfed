// ArenaImage: a block of record bytes placed in the resource arena with every
// pointer slot rewritten as the arena offset of its target, as the resource
// loader leaves a loaded resource. Tests and the galaxy dump tool bind the
// galaxy's views to such images.
//
// The resource arena must be up while an image lives. Single-threaded use;
// the placed bytes may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/standin_generator_data/pack_writer.h"

class ArenaImage {
 public:
  ArenaImage() = default;
  ~ArenaImage();
  ArenaImage(const ArenaImage&) = delete;
  ArenaImage& operator=(const ArenaImage&) = delete;

  // Copies the block into the arena and relocates its slots; false when the
  // arena is down or full.
  bool Place(const BlockBuilder& block);

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // The placed bytes at a block offset.
  uint8_t* At(uint32_t offset) const { return data_ + offset; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
