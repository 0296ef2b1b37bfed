// libFuzzer target for a ship's replicated fire groups: the input's words
// are read as a "FireGroups" value (the first byte chooses where reading
// starts), and two further words as a received group count and current
// group. Reading must stay inside the words and leave the groups as they
// were when refused (more than 8 records, or more than the bits left); an
// accepted value holds its records and blank ones after them, and writes
// and reads back the same; the counts must end within 1..8 with the
// current group below the count.
//
//   cmake --build build-fuzz --target fire_groups_fuzzer
//   build-fuzz/fuzz/fire_groups_fuzzer -max_total_time=30 -max_len=512 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/replication/replicated_variable.h"
#include "fuzz/skip_stream.h"
#include "game/ship/cockpit/fire_groups_manager.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(const FireGroup* a, const FireGroup* b) {
  for (uint32_t i = 0; i < IFireGroups::kMaxGroups; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t start = provider.ConsumeIntegral<uint8_t>();
  uint32_t count = provider.ConsumeIntegral<uint32_t>();
  uint32_t current = provider.ConsumeIntegral<uint32_t>();
  FireGroupsManagerComponent::ClampReceived(&count, &current);
  Check(count >= 1 && count <= IFireGroups::kMaxGroups && current < count);

  std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> words((rest.size() + 3) / 4 + 1, 0u);
  if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
  const uint32_t bits = static_cast<uint32_t>(rest.size() * 8);

  FireGroup groups[IFireGroups::kMaxGroups];
  groups[0].primary.Set(3, true);
  FireGroup before[IFireGroups::kMaxGroups];
  std::memcpy(static_cast<void*>(before), groups, sizeof groups);
  ReplRef<ReplicatedVariable> variable = MakeFireGroupsVariable(groups);
  // The record count as the value's reader sees it.
  SkipStream header(words.data(), bits);
  header.Skip(start % 32u);
  const uint32_t records = header.SetPendingWidth(32).ReadUInt32();
  const bool fits = records <= IFireGroups::kMaxGroups && uint64_t{records} * 256u <= header.BitsLeft();

  SkipStream in(words.data(), bits);
  in.Skip(start % 32u);
  variable->Read(in);
  Check(in.Position() <= bits);
  if (!fits) {
    // Refused: the groups are as they were.
    Check(Same(groups, before));
    return 0;
  }
  // Accepted: the records read, blank ones after them.
  for (uint32_t i = records; i < IFireGroups::kMaxGroups; ++i) Check(groups[i].IsEmpty());
  std::vector<uint32_t> again(80, 0u);
  oBitStream out(again.data(), 80 * 32);
  variable->Write(out);
  FireGroup back[IFireGroups::kMaxGroups];
  oBitStream reread(again.data(), out.Position());
  MakeFireGroupsVariable(back)->Read(reread);
  Check(Same(groups, back));
  return 0;
}
