// libFuzzer target for remote method calls and their arguments: the input
// chooses the object, the call kind, the toAny bit and the method, and gives
// the argument bits; the size field is the input's. Every argument family
// of the test object (arrays, strings, machines, frames, bit fields) reads
// its fields against the bits the call holds.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./call_argument_fuzzer -max_total_time=60 -max_len=1024
#include "fuzz/replication_fuzz_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  const GameObjectHandle& target = world.objects[data[0] % world.objects.size()];
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] & 31;  // 5 bits: 29 methods, and some beyond
  const uint32_t argumentBits = static_cast<uint32_t>((size - 3) * 8);
  std::vector<uint32_t> words((size + 32) / 4 + 8, 0);
  oBitStream out(words.data(), static_cast<uint32_t>(words.size() * 32));
  out.SetPendingWidth(oNet2::LetterIdWidthFor(30)).WriteUInt32(kind);
  out.SetPendingWidth(16).WriteUInt32(0);
  out.SetPendingWidth(64).WriteUInt64(target.GetId());
  out.SetPendingWidth(16).WriteUInt32(0);
  out.WriteBool(toAny);
  out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  out.WriteUInt32(5 + argumentBits);
  out.SetPendingWidth(5).WriteUInt32(method);
  for (size_t i = 3; i < size; ++i) out.SetPendingWidth(8).WriteUInt32(data[i]);
  std::vector<uint8_t> bytes((out.Position() + 7) / 8);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  world.ReadLetters(bytes.data(), bytes.size(), false);
  return 0;
}
