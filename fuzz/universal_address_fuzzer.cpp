// Fuzzes the 448-bit "UniversalAddress" read of a replicated location: the
// read applied to a location member (directly and through a snapshot). A
// location that names no body or is not finite must leave the member as it
// was; an applied one must be set and finite, and must write and read back
// to the same address and position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/replication/object_log.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

BodyFrameLocation Start() {
  BodyFrameLocation location;
  const double position[3] = {1.0, 2.0, 3.0};
  const double rotation[3] = {0.0, 0.0, 0.0};
  location.Init(0x7031A56Bu, 0x2u, position, rotation);
  return location;
}

bool Same(const BodyFrameLocation& a, const BodyFrameLocation& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The member after the read: the received value when applied, else the
// value it had.
void CheckApplied(bool applied, const BodyFrameLocation& before, const ReplicatedLocation& member) {
  if (!applied) {
    if (!Same(before, member.value)) __builtin_trap();
    return;
  }
  if (member.value.bodyAddress == 0 || !member.value.IsSet() || !IsFiniteTransformD(member.value.Frame())) {
    __builtin_trap();
  }
  uint32_t words[16] = {};
  oBitStream out(words, UniversalAddressType::kBits);
  WriteTransformD(out, member.value);
  oBitStream in(words, UniversalAddressType::kBits);
  BodyFrameLocation again;
  ReadTransformD(in, &again);
  if (again.bodyAddress != member.value.bodyAddress) __builtin_trap();
  for (int i = 0; i < 3; ++i) {
    if (std::memcmp(&again.position[i], &member.value.position[i], sizeof(double)) != 0) __builtin_trap();
  }
}

void DropLog(uint32_t, const oStringA&, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  SetObjectLogObserver(&DropLog, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Exactly the words the input fills, so that a read past them shows.
  const uint32_t wordCount = static_cast<uint32_t>((size + 3) / 4);
  uint32_t* words = static_cast<uint32_t*>(std::calloc(wordCount + 1, sizeof(uint32_t)));
  if (words == nullptr) return 0;
  if (size != 0) std::memcpy(words, data, size);
  const uint32_t bits = static_cast<uint32_t>(size * 8);
  // A short input reads past the stream's end: the position shows it, and
  // what was read is still checked before it is applied.

  ReplicatedLocation member;
  member.value = Start();
  member.ownerName = "fuzz";
  {
    oBitStream stream(words, bits);
    const BodyFrameLocation before = member.value;
    const bool applied = UniversalAddressType::Get().Read(stream, &member);
    CheckApplied(applied, before, member);
  }
  {
    oBitStream stream(words, bits);
    const BodyFrameLocation before = member.value;
    ReplicatedSnapshot* snapshot = UniversalAddressType::Get().MakeSnapshot(stream, &member, 0);
    if (snapshot != nullptr) {
      snapshot->AddRef();
      if (!Same(before, member.value)) __builtin_trap();  // nothing changes before Apply
      snapshot->Apply();
      snapshot->Release();
    }
  }
  std::free(words);
  return 0;
}
