// libFuzzer target for mix schemes ("mix"): the input is laid out in one
// arena block as an AudioMixSchemeRecord with its source, parameter and
// target tables, aliases, modifier lists, parameter and state records and
// thresholds, every non-zero slot taken as an offset from the block's start
// (a zero slot stays null). The scheme is built on a real condition context
// and an owner with emitters "A" and "B" in a group "All", run for a few
// frames with every named source moving, built again over itself and
// cleared. A refused record builds nothing and says why; an accepted one
// keeps every parameter in order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "engine/objects/readiness_reporter.h"
#include "fuzz/arena_copy_input.h"
#include "fuzz/two_emitter_manager.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/mix_scheme.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

using arena_copy_input::ArenaCopy;

struct World {
  World() {
    FrameworkEarlySetUp();
    if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
    context.OnAttached();
    ReadinessReporter reporter(true);
    if (!context.ReadinessPhase2(reporter)) std::abort();
  }
  AudioConditionContext context{nullptr, nullptr};
  TwoEmitterManager emitters{true};
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

uint64_t Place(const ArenaCopy& copy, size_t slot) { return uint64_t{copy.Word(slot)} - copy.Base(); }

void RebaseSlot(ArenaCopy& copy, size_t at) {
  if (copy.Word(at) != 0) copy.Rebase(at);
}

// A slot, then the given slots of the record it points at when that lies in
// the block.
void RebaseRecord(ArenaCopy& copy, size_t size, size_t slot, size_t bytes, std::initializer_list<size_t> slots) {
  RebaseSlot(copy, slot);
  if (copy.Word(slot) == 0 || Place(copy, slot) + bytes > size) return;
  const size_t at = static_cast<size_t>(Place(copy, slot));
  for (size_t s : slots) RebaseSlot(copy, at + s);
}

// A slot of a table of `stride`-byte rows; `row` rebases each row in the
// block.
template <typename Row>
void RebaseTable(ArenaCopy& copy, size_t size, size_t slot, uint32_t count, size_t stride, Row row) {
  RebaseSlot(copy, slot);
  if (copy.Word(slot) == 0) return;
  const uint64_t table = Place(copy, slot);
  for (uint64_t i = 0; i < count && table + stride * (i + 1) <= size; ++i) row(static_cast<size_t>(table + stride * i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  World& world = TheWorld();
  ArenaCopy copy(data, size);
  if (!copy.Ok() && size != 0) return 0;
  // Sources {name, kind, alias record {name}}.
  RebaseTable(copy, size, 0, copy.Word(4), 12, [&](size_t at) {
    RebaseSlot(copy, at);
    RebaseRecord(copy, size, at + 8, 4, {0});
  });
  // Parameters {source, modifier texts, count, target}.
  RebaseTable(copy, size, 8, copy.Word(12), 16, [&](size_t at) {
    RebaseSlot(copy, at);
    RebaseSlot(copy, at + 12);
    RebaseTable(copy, size, at + 4, copy.Word(at + 8), 4, [&](size_t text) { RebaseSlot(copy, text); });
  });
  // Targets {name, parameter record {rtpc, emitter, ...}, state record
  // {group, default, -, thresholds {state, value}, count}}.
  RebaseTable(copy, size, 16, copy.Word(20), 12, [&](size_t at) {
    RebaseSlot(copy, at);
    RebaseRecord(copy, size, at + 4, 32, {0, 4});
    RebaseRecord(copy, size, at + 8, 20, {0, 4});
    if (copy.Word(at + 8) == 0 || Place(copy, at + 8) + 20 > size) return;
    const size_t state = static_cast<size_t>(Place(copy, at + 8));
    RebaseTable(copy, size, state + 12, copy.Word(state + 16), 8, [&](size_t entry) { RebaseSlot(copy, entry); });
  });

  const auto* record = reinterpret_cast<const AudioMixSchemeRecord*>(copy.Bytes());
  if (size < sizeof(AudioMixSchemeRecord)) record = nullptr;  // a null record builds an empty scheme
  MixScheme::Services services;
  services.conditions = &world.context;
  services.emitters = &world.emitters;
  MixScheme scheme;
  oStringA reason;
  for (int pass = 0; pass < 2; ++pass) {
    if (!scheme.Build(record, services, &reason)) {
      if (reason.IsEmpty() || !scheme.Parameters().empty()) std::abort();
      return 0;
    }
    const uint32_t expected = record != nullptr ? record->parameterCount : 0;
    if (scheme.Parameters().size() != expected) std::abort();
    for (int frame = 0; frame < 3; ++frame) {
      for (const MixParameter& parameter : scheme.Parameters()) {
        scheme.SetNamedSourceValue(parameter.sourceName, 0.5f * static_cast<float>(frame));
      }
      world.context.Update(1.0f / 60.0f);
      scheme.Update(1.0f / 60.0f);
    }
  }
  scheme.Clear();
  if (!scheme.Parameters().empty()) std::abort();
  return 0;
}
