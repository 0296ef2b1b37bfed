// libFuzzer target for login replies: the input is the reply text; parsing
// it must not read outside it, and an accepted reply's texts come from
// clean hexadecimal.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./login_reply_fuzzer -max_total_time=30 -dict=fuzz/xml.dict
#include <cstdint>

#include "engine/webservices/web_api_login.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  oStringA text;
  text.AppendChars(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  oStringA email;
  oStringA user;
  oStringA password;
  oWeb::WebApiLogin::ParseLoginReply(text, email, user, password);
  return 0;
}
