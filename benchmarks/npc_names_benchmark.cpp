// Names for computer pilots:
//   BM_NpcNames10000          10,000 names drawn from the stand-in name data
//                             (three word lists, the "Pilot" group's two
//                             weighted patterns), each checked, filled and
//                             copied into its text;
//   BM_NpcNamesSnprintf10000  the same words joined by snprintf into a
//                             stack buffer, the floor of what a name costs.
// The aim: 10,000 names within 5 ms. Run pinned, with interleaved
// repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/objects/random_service.h"
#include "game/ai_groups/npc_name_data.h"
#include "src/core/memory/resource_arena.h"

namespace {

// StandInNames lays strings and tables of 32-bit words into one arena block from the leaves up,
// because a record can only hold the offsets of things already placed. The finished block is
// checked once, and a benchmark that finds it invalid stops before timing. Both benchmarks seed
// their random service with 7 and make the same number of names per iteration, so their item rates
// compare directly.
constexpr int kNames = 10000;

// The stand-in name data laid out in the arena, as its item carries it.
class StandInNames {
 public:
  StandInNames() {
    ResourceArena::Start(16);
    bytes_ = static_cast<char*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Zeroing gives the alignment gaps and the unused tail of the block a fixed content.
    std::memset(bytes_, 0, kBytes);
    const uint32_t syllable = List("Syllable", {"Ka", "Ren", "Vo", "Mar", "Ti", "Sel"});
    const uint32_t family = List("Family", {"Vance", "Okoro", "Lind", "Marsh"});
    const uint32_t rank = List("Rank", {"Cmdr", "Capt"});
    // A list record is three words: the offset of its name, the offset of its array of word
    // offsets, and the number of words. The counts here must match the lists built above.
    const uint32_t lists = Words({Text("Syllable"), syllable, 6, Text("Family"), family, 4, Text("Rank"), rank, 2});
    // A pattern record is six words: the format, four list slots with 0 where no list is named,
    // and the weight as float bits. The weights stand 3 to 1 in favour of the form without a rank.
    const uint32_t patterns =
        Words({Text("%s%s %s"), Text("Syllable"), Text("Family"), 0, 0, Bits(3.0f), Text("%s%s %s, %s"),
               Text("Syllable"), Text("Family"), 0, Text("Rank"), Bits(1.0f)});
    const uint32_t groups = Words({Text("Pilot"), patterns, 2});
    // The root record comes last: the lists and their count, 3, then the groups and their count,
    // 1. Its offset is turned into an address only here.
    data_ = static_cast<const NpcNameData*>(ResourceArena::Get()->PointerAt(Words({lists, 3, groups, 1})));
    // The check returns null when it finds nothing wrong.
    ok_ = CheckNpcNameData(data_, ResourceBlock{reinterpret_cast<const uint8_t*>(bytes_), kBytes}) == nullptr;
  }
  ~StandInNames() {
    // The block must go back before the arena that holds it is stopped.
    ResourceArena::Get()->Free(bytes_);
    ResourceArena::Stop();
  }
  const NpcNameData& Data() const { return *data_; }
  bool Ok() const { return ok_; }

 private:
  static constexpr size_t kBytes = 4096;
  static uint32_t Bits(float value) {
    uint32_t bits = 0;
    // This copies the bits and does not convert the number: 3.0f is stored as 0x40400000, not as
    // 3.
    std::memcpy(&bits, &value, 4);
    return bits;
  }
  void* Take(size_t n) {
    // Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8. Word tables therefore stay
    // aligned after strings of odd length.
    used_ = (used_ + 3) & ~size_t{3};
    void* at = bytes_ + used_;
    used_ += n;
    return at;
  }
  uint32_t Text(const char* text) {
    // The extra byte carries the terminating zero into the copy.
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Take(n));
    std::memcpy(copy, text, n);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  uint32_t Words(const std::vector<uint32_t>& words) {
    auto* copy = static_cast<uint32_t*>(Take(words.size() * 4));
    std::memcpy(copy, words.data(), words.size() * 4);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  uint32_t List(const char*, const std::vector<const char*>& words) {
    std::vector<uint32_t> slots;
    for (const char* word : words) slots.push_back(Text(word));
    return Words(slots);
  }

  char* bytes_ = nullptr;
  size_t used_ = 0;
  const NpcNameData* data_ = nullptr;
  bool ok_ = false;
};

void BM_NpcNames10000(benchmark::State& state) {
  StandInNames names;
  if (!names.Ok()) {
    state.SkipWithError("the stand-in name data does not pass its checks");
    return;
  }
  RandomService random(7);
  oStringA name;
  for (auto _ : state) {
    for (int i = 0; i < kNames; ++i) {
      GenerateNpcName(names.Data(), "Pilot", random, &name);
      benchmark::DoNotOptimize(name.Text());
    }
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_NpcNames10000)->Unit(benchmark::kMillisecond);

void BM_NpcNamesSnprintf10000(benchmark::State& state) {
  static const char* const syllables[] = {"Ka", "Ren", "Vo", "Mar", "Ti", "Sel"};
  static const char* const families[] = {"Vance", "Okoro", "Lind", "Marsh"};
  RandomService random(7);
  char name[64];
  for (auto _ : state) {
    for (int i = 0; i < kNames; ++i) {
      // The bounds 5 and 3 are the last indexes of the two arrays. The longest result, such as
      // RenMar Okoro, is 12 characters, far below the buffer's 64.
      std::snprintf(name, sizeof name, "%s%s %s", syllables[random.IntRange(0, 5)], syllables[random.IntRange(0, 5)],
                    families[random.IntRange(0, 3)]);
      benchmark::DoNotOptimize(name);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_NpcNamesSnprintf10000)->Unit(benchmark::kMillisecond);

}  // namespace
