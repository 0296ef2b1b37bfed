// Movie files of the UI kit over arbitrary bytes: the reader must refuse
// anything malformed without reading outside the bytes, and a movie it
// accepts must write back, load, play a few frames (its scripts included),
// capture and collect without fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_system.h"

namespace {

class Allocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Allocator allocator;
  static const bool up = sui::System::Init(&allocator, sui::RootHeapDesc{});
  (void)up;
  sui::MovieData movie;
  std::string error;
  if (!sui::ReadMovie(data, size, &movie, &error)) return 0;
  // What was accepted writes back to bytes the reader accepts again.
  const std::vector<uint8_t> again = sui::WriteMovie(movie, &error);
  sui::MovieData copy;
  if (again.empty() || !sui::ReadMovie(again.data(), again.size(), &copy, &error)) std::abort();
  sui::LoaderStates states;
  states.scripts = true;
  auto* def = new sui::MovieDef(std::move(movie), "fuzz.suim", states);
  if (sui::Movie* player = def->CreateInstance(sui::MemoryParams{})) {
    for (int i = 0; i < 3; ++i) player->Advance(1.0f / 30.0f);
    player->CollectGarbage();
    player->Release();
  }
  def->Release();
  return 0;
}
