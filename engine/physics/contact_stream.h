// The contact stream of a substep: one shared output area into which every
// collision job moves its staged records in blocks, each block placed by
// one compare-and-swap of the shared 64-bit cursor. A block that does not
// fit is dropped; the drop is counted and reported once per area.
//
// ContactStreamArea is owned by the stepping code and reset between
// substeps; writers (one per collision job, on its stack) may flush from
// any thread at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace oPhysics {

struct ContactStreamArea {
  uint8_t* begin = nullptr;
  uint8_t* end = nullptr;
  std::atomic<uint64_t> cursor{0};  // an address inside [begin, end]
  std::atomic<uint32_t> droppedBlocks{0};
  std::atomic<bool> reported{false};

  void Reset(uint8_t* first, uint8_t* last) {
    begin = first;
    end = last;
    cursor.store(reinterpret_cast<uint64_t>(first), std::memory_order_relaxed);
  }
  uint8_t* Cursor() const { return reinterpret_cast<uint8_t*>(cursor.load(std::memory_order_acquire)); }
};

class ContactStreamWriter {
 public:
  static constexpr uint32_t kStagingBytes = 8192;

  explicit ContactStreamWriter(ContactStreamArea* area) : area_(area) {}
  ContactStreamWriter(const ContactStreamWriter&) = delete;
  ContactStreamWriter& operator=(const ContactStreamWriter&) = delete;

  // Moves the staged bytes into the shared area (or drops them when the
  // area is full); the staging buffer is empty afterwards.
  void Flush();

  uint8_t* Staging() { return staging_; }
  uint32_t Staged() const { return staged_; }
  uint32_t Free() const { return kStagingBytes - staged_; }
  // Room for `bytes` more (flushing when there is not), then the place.
  uint8_t* Reserve(uint32_t bytes);
  void Commit(uint32_t bytes) { staged_ += bytes; }

 private:
  ContactStreamArea* area_;
  uint32_t staged_ = 0;
  alignas(16) uint8_t staging_[kStagingBytes];
};

}  // namespace oPhysics
