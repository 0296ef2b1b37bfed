// libFuzzer target for STUN messages as the STUN and TURN client receives
// them: the parse (lengths, padding, attribute bounds, FINGERPRINT's place),
// every reader (address families and XOR forms, error codes, texts, data),
// the integrity check under a fixed key and the fingerprint. A message that
// parses is rebuilt attribute by attribute and must parse again. No input
// may crash or read outside the message.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./stun_message_fuzzer -max_total_time=30 -max_len=1500
#include <cstdint>

#include "engine/net/nat/stun_builder.h"
#include "engine/net/nat/stun_message.h"
#include "src/core/memory/early_setup.h"

using namespace oNet2;
using namespace oNet2::nat;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kStunMaxMessage) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  LooksLikeStun(data, n);
  StunMessage message;
  oStringA error;
  if (!message.Parse(data, n, &error)) return 0;
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  message.VerifyIntegrity(key, sizeof(key));
  message.VerifyFingerprint();
  Address address;
  for (uint16_t type : {kAttrMappedAddress, kAttrXorMappedAddress, kAttrXorRelayedAddress, kAttrXorPeerAddress,
                        kAttrChangedAddress, kAttrSourceAddress}) {
    message.ReadAddress(type, address);
  }
  uint32_t value = 0;
  message.ReadUInt32(kAttrLifetime, value);
  int32_t code = 0;
  oStringA text;
  message.ReadErrorCode(code, &text);
  for (uint16_t type : {kAttrRealm, kAttrNonce, kAttrUsername, kAttrSoftware}) message.ReadText(type, text);
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  message.ReadData(bytes, length);

  const bool classic = !message.HasMagicCookie();
  StunBuilder rebuilt(message.Type(), classic ? message.TransactionId() : message.TransactionId() + 4, classic);
  for (const StunAttributeView& view : message.Attributes()) {
    if (view.type == kAttrMessageIntegrity || view.type == kAttrFingerprint) continue;
    rebuilt.Add(view.type, message.Bytes() + view.offset, view.length);
  }
  rebuilt.AddIntegrity(key, sizeof(key)).AddFingerprint();
  if (!rebuilt.Failed()) {
    StunMessage again;
    if (!again.Parse(rebuilt.Bytes(), rebuilt.Size()) || !again.VerifyFingerprint() ||
        !again.VerifyIntegrity(key, sizeof(key))) {
      __builtin_trap();
    }
  }
  return 0;
}
