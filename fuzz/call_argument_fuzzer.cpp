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
  world.ReadMethodCall(kind, toAny, target.GetId(), 5, method, data + 3, size - 3);
  return 0;
}
