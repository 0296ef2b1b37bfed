// Fuzzes the checks on "ShipVoice" blocks: the input is laid into a block
// of the resource arena, each word with its top bit set becoming the
// block's offset plus its low 31 bits (a slot into the block). A resource
// that passes is built into a catalogue, every binding's trigger is made
// with every notification flag set and conditions that alternate, and the
// triggers run for a few frames; every request they make picks its event.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/audio_condition.h"
#include "game/audio/ship_voice_catalogue.h"
#include "game/audio/ship_voice_interface.h"
#include "game/audio/ship_voice_triggers.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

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
  float CanopyCrackStepsThreshold() const override { return canopy; }
  float canopy = 0.0f;
};

// Picks an event for every request, as the voice's playback would.
class PickingVoice final : public IShipVoice {
 public:
  void ReportDriveDenied() override {}
  void PlayCallout(const CalloutTrigger*, const ShipVoiceSimpleCallout* callout, bool) override {
    for (const VoiceLine& line : callout->lines) {
      if (line.list != nullptr) picked += ShipVoiceCatalogue::PickEvent(*line.list).Length();
    }
  }
  void PlayThresholdCallout(const CalloutTrigger*, const VoiceLine* line, float value, bool) override {
    if (line->table == nullptr) return;
    if (const ShipVoiceBand* band = ShipVoiceCatalogue::FindBand(*line->table, value)) {
      picked += ShipVoiceCatalogue::PickEvent(band->list).Length();
    }
  }
  size_t picked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(8);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ShipVoiceRoot) || size > 65536) return 0;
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
  std::string reason;
  if (ShipVoiceCheck::Check(base, base, static_cast<uint32_t>(size), &reason)) {
    const auto* root = Ptr32<const ShipVoiceRoot>::FromOffset(base).Get();
    ShipVoiceCatalogue catalogue;
    catalogue.Build(root);
    AlternatingConditions conditions;
    ShipVoiceServices services;
    services.conditions = &conditions;
    std::vector<ShipVoiceFlag> flags;
    for (uint32_t i = 0; i < kShipVoiceNotices; ++i) flags.push_back(std::make_shared<uint8_t>(1));
    uint32_t enables[42];
    for (uint32_t& e : enables) e = 1;
    CalloutTriggerList simple;
    CalloutTriggerList threshold;
    const auto* bindings =
        root->bindings != 0 ? Ptr32<const ShipVoiceBindingRecord>::FromOffset(root->bindings).Get() : nullptr;
    BuildShipVoiceTriggers(catalogue, bindings, services, flags, enables, &simple, &threshold);
    PickingVoice voice;
    for (int frame = 0; frame < 6; ++frame) {
      conditions.canopy = 0.2f * static_cast<float>(frame);
      const CalloutContext context{3.0f, &voice, &conditions};
      for (const auto& t : simple) t->Check(context);
      for (const auto& t : threshold) t->Check(context);
    }
  }
  arena->Free(block);
  return 0;
}
