// libFuzzer target for server-time replies: the input is the reply text; a
// reply is taken only with a whole unsigned number, never as 0 for text.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./server_time_reply_fuzzer -max_total_time=30 -dict=fuzz/xml.dict
#include <cstdint>
#include <cstdlib>

#include "engine/webservices/server_time.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  oStringA text;
  text.AppendChars(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  uint64_t seconds = 7;
  if (!oWeb::ServerTime::ParseServerTime(text, seconds) && seconds != 7) abort();
  return 0;
}
