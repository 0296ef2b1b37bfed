// libFuzzer target for the replication letters (kinds 8 to 29): the input
// is a run of letters, each its kind's id in the transport's id width and
// its body, read into a context that holds a peer, objects of both machines
// and an island, as the transport's packet reader hands them over. The
// first input byte says whether the first letter counts as a repeat.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./replication_letter_fuzzer -max_total_time=60 -max_len=2048
#include "fuzz/replication_fuzz_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  world.ReadLetters(data + 1, size - 1, (data[0] & 1) != 0);
  world.Context().Update(0.02f);
  return 0;
}
