// libFuzzer target for TURN ChannelData frames: the parse must never read
// past the datagram, and a frame that parses is written again and must
// read back the same channel and data.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./turn_channeldata_fuzzer -max_total_time=30 -max_len=1500
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/nat/channel_data.h"
#include "src/core/memory/early_setup.h"

using namespace oNet2::nat;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  ChannelData frame;
  if (!frame.Parse(data, static_cast<uint32_t>(size))) return 0;
  std::vector<uint8_t> out(frame.length + 8);
  const uint32_t written =
      ChannelData::Write(frame.channel, frame.data, frame.length, out.data(), static_cast<uint32_t>(out.size()));
  ChannelData again;
  if (written == 0 || !again.Parse(out.data(), written) || again.channel != frame.channel ||
      again.length != frame.length || std::memcmp(again.data, frame.data, frame.length) != 0) {
    __builtin_trap();
  }
  return 0;
}
