// libFuzzer target for web API reply decoding: the input is a reply body
// under a fixed client token and a nonce from its first byte, tried as it
// came and as the hexadecimal text of its bytes (so the cipher and snappy
// stages see arbitrary data). Nothing may read outside the body and the
// decoded size stays within the cap.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./webapi_reply_decoder_fuzzer -max_total_time=30
#include <cstdint>
#include <cstdlib>

#include "engine/webservices/web_api_connection.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const oStringA token("0123456789012345678901234567890123456789012345678901234567ab");
  const oStringA nonce = oStringA::FromFormat("%016x", data[0]);
  oArray<uint8_t> body;
  body.CopyBytes(data + 1, static_cast<uint32_t>(size - 1));
  oArray<uint8_t> out;
  oWeb::DecodeWebApiBody(body, token, nonce, out);
  if (out.Count() > oWeb::WebApiConnection::kMaxDecodedBytes) abort();
  const oStringA hex = oWeb::WebApiHex(data + 1, static_cast<uint32_t>(size - 1));
  body.CopyBytes(reinterpret_cast<const uint8_t*>(hex.Text()), static_cast<uint32_t>(hex.Length()));
  const bool ok = oWeb::DecodeWebApiBody(body, token, nonce, out);
  if (out.Count() > oWeb::WebApiConnection::kMaxDecodedBytes || (!ok && out.Count() != 0)) abort();
  return 0;
}
