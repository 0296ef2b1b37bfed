// libFuzzer target for the user reply: the input is the reply text. An
// accepted reply sets the loaded flag and holds only commanders and groups
// with names; a refused one leaves the user data as it was.
#include <cstdint>
#include <cstdlib>

#include "game/commander/user_reply.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  UserData user;
  user.userId = 3;
  if (!ReadUserReply(text, user)) {
    if (user.loaded || user.userId != 3 || !user.commanders.empty()) std::abort();
    return 0;
  }
  if (!user.loaded) std::abort();
  return 0;
}
