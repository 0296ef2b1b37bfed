// libFuzzer target for "REP" payloads: the input is the payload (base
// sequence, change mask, runs and variable entries) of a state update for
// an object of the peer, in AssigningVariables or live, read and applied as
// the "REP" handler does. A failed read applies nothing.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./rep_payload_fuzzer -max_total_time=60 -max_len=1024
#include "fuzz/replication_fuzz_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  // The letter: id (a definition naming the object), sequence, length, payload.
  const uint64_t id = (data[0] & 1) != 0 ? 0x0000000300000002ull : 0x0000000300000000ull;
  const uint32_t sequence = 1 + (data[1] % 1023);
  const uint32_t payloadBits = static_cast<uint32_t>((size - 2) * 8);
  std::vector<uint32_t> words((size + 32) / 4 + 8, 0);
  oBitStream out(words.data(), static_cast<uint32_t>(words.size() * 32));
  out.SetPendingWidth(oNet2::LetterIdWidthFor(30)).WriteUInt32(16);
  out.SetPendingWidth(16).WriteUInt32(0);
  out.SetPendingWidth(64).WriteUInt64(id);
  out.SetPendingWidth(16).WriteUInt32(0);
  out.SetPendingWidth(10).WriteUInt32(sequence);
  out.SetPendingWidth(20).WriteUInt32(payloadBits == 0 ? 0 : payloadBits - 1);
  for (size_t i = 2; i < size; ++i) out.SetPendingWidth(8).WriteUInt32(data[i]);
  std::vector<uint8_t> bytes((out.Position() + 7) / 8);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  world.ReadLetters(bytes.data(), bytes.size(), false);
  return 0;
}
