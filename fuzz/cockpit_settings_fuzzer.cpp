// Fuzzes the cockpit's settings block: the input is laid out in one arena
// block as CockpitUISettings with its screen definitions, overlay lists,
// scale table and glitch profiles, every slot taken as an offset from the
// block's start. Whatever the reader accepts must lie inside the block;
// the screens built from it then run frames, reboots and glitches.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/ship/cockpit/cockpit_screens.h"
#include "game/ship/cockpit/cockpit_ui_settings.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace {

// The end address counts as outside, so nothing lies inside an empty block.
bool Inside(const void* p, const uint8_t* block, size_t size) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= block && b < block + size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  // An empty input goes on even when the copy is not Ok, so the reader also meets a block of size
  // zero.
  if (!copy.Ok() && size != 0) return 0;
  uint8_t* block = copy.Bytes();
  // The record's slots, then each definition's nine slots and each overlay
  // and scale entry's name.
  for (size_t at : {8u, 16u, 20u, 28u, 104u}) copy.Rebase(at);
  // The slot at 20 is already rebased, so taking the base off again gives the table's offset
  // within the input.
  const uint64_t screens = copy.Word(20) - copy.Base();
  const uint32_t screenCount = copy.Word(24);
  // The count is input and may be huge, so the size bounds the walk too: with size 200 and screens
  // 112, entries end at 148 and 184, and a third would end at 220, so two are rebased.
  for (uint64_t i = 0; i < screenCount && screens + 36 * (i + 1) <= size; ++i) {
    const size_t def = static_cast<size_t>(screens + 36 * i);
    // Offset 12 is left out because it holds the overlay count, read below as the input gave it.
    for (size_t slot : {0u, 4u, 8u, 16u, 20u, 24u, 28u, 32u}) copy.Rebase(def + slot);
    const uint64_t overlays = copy.Word(def + 8) - copy.Base();
    const uint32_t overlayCount = copy.Word(def + 12);
    for (uint64_t o = 0; o < overlayCount && overlays + 12 * (o + 1) <= size; ++o) {
      copy.Rebase(static_cast<size_t>(overlays + 12 * o));
    }
  }
  const uint64_t scales = copy.Word(28) - copy.Base();
  // Word(32) is read again on each pass because a scale table overlapping the record can have its
  // count rewritten by Rebase; the size test still ends the loop.
  for (uint64_t i = 0; i < copy.Word(32) && scales + 8 * (i + 1) <= size; ++i)
    copy.Rebase(static_cast<size_t>(scales + 8 * i));

  const CockpitSettingsReader reader(block, static_cast<uint32_t>(size));
  const oSymbol variant{oStringA("pEnableRedComponent")};
  CockpitScreens built;
  for (const CheckedScreenDef& def : reader.Screens()) {
    for (const char* text : {def.model, def.movie, def.node, def.alternateNode, def.fallbackNode,
                             def.alternateFallbackNode, def.audioName}) {
      // Inside has to come first: the length given to memchr is the distance to the block's end,
      // which means nothing for a pointer outside it.
      if (text != nullptr && (!Inside(text, block, size) ||
                              std::memchr(text, 0, block + size - reinterpret_cast<const uint8_t*>(text)) == nullptr)) {
        std::abort();
      }
    }
    const char* name = def.model != nullptr ? def.model : def.movie;
    CockpitScreen screen = CockpitScreens::MakeScreen(name, def.audioName, variant);
    screen.hasSurfaces = def.model != nullptr;
    screen.scale = reader.ScaleOf(name);
    built.Add(std::move(screen));
  }
  uint32_t profileCount = 0;
  const ScreenGlitchProfile* profiles = reader.GlitchProfiles(&profileCount);
  // Inside covers the first profile's start and the second test the last one's end, which may
  // coincide with the block's end. With no profiles the pointer is not looked at.
  if (profileCount != 0 &&
      (!Inside(profiles, block, size) || reinterpret_cast<const uint8_t*>(profiles + profileCount) > block + size)) {
    std::abort();
  }
  // Seeding again for each input lets a failing one replay alike, whatever ran before it.
  SeedGlobalRandom(1);
  built.TriggerEffect(true, 0, reader.Settings(), profiles, profileCount, nullptr);
  built.TriggerEffect(false, 1, reader.Settings(), profiles, profileCount, nullptr);
  ScreenFrame frame{};
  if (const CockpitUISettings* s = reader.Settings()) {
    std::memcpy(frame.velocityA, s->velocityA, sizeof frame.velocityA);
    std::memcpy(frame.velocityB, s->velocityB, sizeof frame.velocityB);
  }
  for (int i = 0; i < 4; ++i) {
    // The steps are 0, 0.25, 0.5 and 0.75, so the first frame runs with no time passing.
    frame.dt = 0.25f * static_cast<float>(i);
    built.Update(frame);
    for (const CockpitScreen& screen : built.All()) {
      for (const auto& layer : screen.cloudOffsets) {
        for (float v : layer) {
          // Written as a negated range so that NaN, which fails both comparisons, aborts as well.
          if (!(v >= 0.0f && v < 1.0f)) std::abort();
        }
      }
      if (!(screen.glitchIntensity >= 0.0f && screen.glitchIntensity <= 1.0f)) std::abort();
    }
  }
  return 0;
}
