// libFuzzer target for the wire form of a dose of damage: the input's words
// are read as a dose (on a stream that carries a replication context, so
// handles resolve to records), with the first byte choosing where reading
// starts. Reading must stay inside the words, keep both lists within 255
// handles without duplicates, and name the first fault; a dose read without
// a fault must write and read back to the same words, flags and list
// lengths.
//
//   cmake --build build-fuzz --target damage_info_fuzzer
//   build-fuzz/fuzz/damage_info_fuzzer -max_total_time=30 -max_len=2048 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/replication/net_object_context.h"
#include "engine/replication/replication_stream.h"
#include "game/interfaces/damage_info.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"

namespace {

class ContextStream final : public oBitStream {
 public:
  ContextStream(uint32_t* words, uint32_t bits, oNetObjectContext* context) : oBitStream(words, bits) {
    info_.context = context;
    info_.fullIds = true;
  }
  ContextStream(oBitField& field, oNetObjectContext* context) : oBitStream(field, 0) {
    info_.context = context;
    info_.fullIds = true;
  }
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<ReplicationStreamInfo>() ? &info_ : nullptr;
  }
  void Skip(uint32_t bits) { position_ = bits < size_ ? bits : size_; }

 private:
  ReplicationStreamInfo info_;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameWords(const DamageInfo& a, const DamageInfo& b) {
  return std::memcmp(a.amounts, b.amounts, sizeof a.amounts) == 0 &&
         std::memcmp(&a.limit, &b.limit, sizeof a.limit) == 0 &&
         std::memcmp(a.modifiers, b.modifiers, sizeof a.modifiers) == 0 &&
         std::memcmp(&a.scale, &b.scale, sizeof a.scale) == 0 && a.mode == b.mode && a.isDirect == b.isDirect &&
         a.fromLocalPlayer == b.fromLocalPlayer && a.involved.Count() == b.involved.Count() &&
         a.sources.Count() == b.sources.Count();
}

void CheckList(const oArray<GameObjectHandle>& list) {
  Check(list.Count() <= DamageInfo::kMaxListCount);
  for (uint32_t i = 0; i < list.Count(); ++i) {
    for (uint32_t j = i + 1; j < list.Count(); ++j) Check(list[i] != list[j]);
  }
}

oNetObjectContext* Context() {
  static oNetObjectContext* context = [] {
    ResourceArena::Start(16);
    return new oNetObjectContext();
  }();
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t start = provider.ConsumeIntegral<uint8_t>();
  const bool withContext = provider.ConsumeBool();
  std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> words((rest.size() + 3) / 4 + 1, 0u);
  if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
  const uint32_t bits = static_cast<uint32_t>(rest.size() * 8);

  oNetObjectContext* context = withContext ? Context() : nullptr;
  ContextStream in(words.data(), bits, context);
  in.Skip(start % 32u);
  DamageInfo dose;
  dose.AddSource(GameObjectHandle());  // a read replaces the lists
  const DoseFault fault = dose.Read(in);
  Check(in.Position() <= bits);
  CheckList(dose.involved);
  CheckList(dose.sources);
  Check(DoseFaultText(fault)[0] != '\0');
  if (fault != DoseFault::kNone) return 0;

  oBitField field;
  ContextStream out(field, context);
  dose.Write(out);
  ContextStream again(field, context);
  DamageInfo back;
  Check(back.Read(again) == DoseFault::kNone);
  Check(again.Position() == out.Position());
  Check(SameWords(dose, back));
  // Merging and clearing keep the lists sound.
  back.Add(dose);
  CheckList(back.sources);
  back.Clear();
  Check(back.sources.IsEmpty() && back.involved.IsEmpty());
  return 0;
}
