// Fuzzes the checks on "Track" blocks: the input is laid into a block of the
// resource arena, each word with its top bit set becoming the block's
// offset plus its low 31 bits (a slot into the block). A track that passes
// is built, played, stepped through its section rules and sent to each exit
// with conditions that alternate between holding and not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/audio/audio_condition.h"
#include "game/audio/music_track.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class AlternatingConditions final : public IAudioConditionManager {
 public:
  class Flip final : public AudioCondition {
   public:
    bool Evaluate() override { return (++calls_ & 1u) != 0; }

   private:
    uint32_t calls_ = 0;
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override {
    auto* c = new Flip;
    c->AddRef();
    return c;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(8);
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(TrackRecord) || size > 65536) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(size, 16));
  if (block == nullptr) return 0;
  std::memcpy(block, data, size);
  const uint32_t base = arena->OffsetOf(block);
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t w;
    std::memcpy(&w, block + at, 4);
    if ((w & 0x80000000u) != 0) {
      w = base + (w & 0x7FFFFFFFu);
      std::memcpy(block + at, &w, 4);
    }
  }
  {
    AlternatingConditions conditions;
    std::string reason;
    auto track = MusicTrack::Create(base, base, static_cast<uint32_t>(size), nullptr, &conditions, &reason);
    if (track) {
      MusicTrackPool pool;
      pool.name = oSymbol(oStringA("Pool"));
      pool.tracks.Put(track->Name(), track);
      for (int frame = 0; frame < 8; ++frame) {
        if (pool.CurrentTrack() == nullptr) {
          track->EvaluateStartRules(0.1f, &pool);
        } else {
          MusicRuleContext context{0.1f, &pool, track.get(), false};
          track->Update(context);
        }
      }
      for (const auto& [name, section] : track->Sections()) {
        (void)section;
        track->Play(name);
        break;
      }
      for (uint32_t mode = 0; mode < 4; ++mode) track->JumpToSection(mode);
      track->Stop();
    }
  }
  arena->Free(block);
  return 0;
}
