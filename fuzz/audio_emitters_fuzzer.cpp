// libFuzzer target for the emitters resource ("emit"): the input is laid out
// in one arena block as an AudioEmittersRecord with its soundbank lists,
// conditional soundbank rows, emitter entries and groups, every non-zero
// slot taken as an offset from the block's start (a zero slot stays null).
// A refused record leaves the read form empty and says why; an accepted
// one has every table's count and every name list's length of the record.
// An input shorter than the header is padded with zeros, as a resource
// block always holds its whole header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/arena_copy_input.h"
#include "game/audio/audio_emitter_set.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

using arena_copy_input::ArenaCopy;

// A broken rule names itself before the abort.
#define EMITTERS_CHECK(rule)                       \
  do {                                             \
    if (!(rule)) {                                 \
      std::fprintf(stderr, "broken: %s\n", #rule); \
      std::abort();                                \
    }                                              \
  } while (0)

// The block-relative place of a rebased slot (past the block when it was
// null or now points elsewhere).
uint64_t Place(const ArenaCopy& copy, size_t slot) { return uint64_t{copy.Word(slot)} - copy.Base(); }

void RebaseSlot(ArenaCopy& copy, size_t at) {
  if (copy.Word(at) != 0) copy.Rebase(at);
}

// A slot of a table of `stride`-byte rows, then the given slots of each row
// that lies in the block.
template <size_t N>
void RebaseTable(ArenaCopy& copy, size_t size, size_t slot, uint32_t count, size_t stride, const size_t (&slots)[N],
                 void (*row)(ArenaCopy&, size_t, size_t) = nullptr) {
  RebaseSlot(copy, slot);
  if (copy.Word(slot) == 0) return;
  const uint64_t table = Place(copy, slot);
  for (uint64_t i = 0; i < count && table + stride * (i + 1) <= size; ++i) {
    const size_t at = static_cast<size_t>(table + stride * i);
    for (size_t s : slots) RebaseSlot(copy, at + s);
    if (row != nullptr) row(copy, size, at);
  }
}

// A name list: a slot and its count of text slots.
void RebaseNames(ArenaCopy& copy, size_t size, size_t slot, size_t countAt) {
  const size_t text[] = {0};
  RebaseTable(copy, size, slot, copy.Word(countAt), 4, text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(4) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  std::vector<uint8_t> padded(data, data + size);
  padded.resize(std::max(size, sizeof(AudioEmittersRecord)), 0);
  size = padded.size();
  ArenaCopy copy(padded.data(), size);
  if (!copy.Ok()) return 0;
  // The header's two names and its four tables.
  RebaseSlot(copy, 0);
  RebaseSlot(copy, 4);
  RebaseNames(copy, size, 44, 48);
  const size_t bankRow[] = {0};
  RebaseTable(copy, size, 52, copy.Word(56), 12, bankRow,
              [](ArenaCopy& c, size_t s, size_t at) { RebaseNames(c, s, at + 4, at + 8); });
  const size_t entry[] = {0, 4, 8};
  RebaseTable(copy, size, 60, copy.Word(64), 64, entry,
              [](ArenaCopy& c, size_t s, size_t at) { RebaseNames(c, s, at + 56, at + 60); });
  const size_t group[] = {0};
  RebaseTable(copy, size, 68, copy.Word(72), 12, group,
              [](ArenaCopy& c, size_t s, size_t at) { RebaseNames(c, s, at + 4, at + 8); });

  const auto* record = reinterpret_cast<const AudioEmittersRecord*>(copy.Bytes());
  AudioEmitterSetData set;
  set.baseName = oStringA("stale");
  oStringA reason;
  if (!ReadAudioEmitterSet(record, &set, &reason)) {
    EMITTERS_CHECK(!reason.IsEmpty());
    EMITTERS_CHECK(set.baseName.IsEmpty() && set.emitters.empty() && set.groups.empty() && set.soundbanks.empty() &&
                   set.conditionalSoundbanks.empty());
    return 0;
  }
  EMITTERS_CHECK(set.soundbanks.size() == record->soundbankCount && set.emitters.size() == record->emitterCount);
  EMITTERS_CHECK(set.groups.size() == record->groupCount &&
                 set.conditionalSoundbanks.size() == record->conditionalCount);
  const AudioEmitterEntryRecord* entries = record->emitters.Get();
  for (size_t i = 0; i < set.emitters.size(); ++i) {
    const AudioEmitterSetData::Entry& e = set.emitters[i];
    EMITTERS_CHECK(e.soundbanks.size() == entries[i].soundbankCount);
    for (int n = 0; n < 4; ++n) {
      // Option words past 2 read as false; 0 takes the header's default.
      const uint32_t word = entries[i].options[n];
      const bool expected = word == 0 ? set.optionDefaults[n] : word == 2;
      EMITTERS_CHECK(set.Option(e, n) == expected);
    }
  }
  const AudioEmitterGroupRow* groups = record->groups.Get();
  for (size_t i = 0; i < set.groups.size(); ++i) {
    EMITTERS_CHECK(set.groups[i].members.size() == groups[i].memberCount);
  }
  return 0;
}
