// libFuzzer target for the jump reply: any text read as the web API's
// answer to a jump. Whatever the text, the reply parses or not without
// harm, a key is only read from a "systemKey" child (0 when it is not a
// whole decimal number), and the disconnect type of any status is one of
// the four kinds.
#include <cstdint>
#include <cstdlib>

#include "game/travel/hyperspace/do_hyperspace_activity.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  oStringA text;
  text.AppendChars(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  const HyperspaceReply reply = ReadHyperspaceReply(text);
  Check(reply.parsed || (!reply.hasKey && reply.message.IsEmpty()));
  Check(reply.hasKey || reply.systemKey == 0);
  uint32_t status = 0;
  for (size_t i = 0; i < size && i < 4; ++i) status = status << 8 | data[i];
  const uint32_t type = DisconnectTypeFromHttpStatus(status);
  Check(type >= 2 && type <= 5);
  return 0;
}
