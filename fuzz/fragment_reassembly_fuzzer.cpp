// libFuzzer target for fragment reassembly: the input is a series of parts
// (index, last flag, length, bits) for one reassembler, compressed or not
// by the first byte, then the rebuild with its inflation. Nothing may read
// outside the parts, and the stored and inflated sizes stay within the cap.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./fragment_reassembly_fuzzer -max_total_time=30
#include <cstdint>
#include <cstring>

#include "engine/net/fragment_reassembler.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/string.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr uint32_t kCap = 256u * 1000u;
  oNet2::FragmentReassembler reassembler(0x1234, true, (data[0] & 1) != 0, kCap);
  size_t at = 1;
  while (at + 4 <= size) {
    const uint32_t index = data[at];
    const bool last = (data[at + 1] & 1) != 0;
    const uint32_t bits = static_cast<uint32_t>(data[at + 2] | (data[at + 3] << 8));
    at += 4;
    const uint32_t bytes = (bits + 7) / 8;
    if (at + bytes > size) break;
    oBitField part;
    if (!part.Resize(bits)) break;
    if (bytes != 0) std::memcpy(part.Words(), data + at, bytes);
    at += bytes;
    const auto result = reassembler.AddPart(index, last, part);
    if (result == oNet2::FragmentReassembler::kTooLarge) return 0;
    if (result == oNet2::FragmentReassembler::kComplete) {
      oBitField letter;
      oStringA error;
      uint32_t inflated = 0;
      if (reassembler.Rebuild(letter, error, inflated)) {
        if (inflated > kCap / 8) __builtin_trap();
        oNet2::LetterChecksum(reinterpret_cast<const uint8_t*>(letter.Words()), (letter.Count() + 7) / 8);
      }
      return 0;
    }
  }
  return 0;
}
