// libFuzzer target for "server/list" replies: the input is the reply text.
// A picked server always has an address other than 0.0.0.0 and a port
// other than 0.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./server_list_fuzzer -max_total_time=30 -dict=fuzz/xml.dict
#include <cstdint>
#include <cstdlib>

#include "game/gameflow/server_list.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  oStringA text;
  text.AppendChars(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  ServerEndpoint endpoint;
  if (ReadServerListReply(text, &endpoint) && (endpoint.address == 0 || endpoint.port == 0)) abort();
  return 0;
}
