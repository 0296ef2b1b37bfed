// libFuzzer target for the comms panel's chat: typed lines through the
// command parser and the chat field's end of input, received lines from
// any sender with any flags, and the log pump with any frame times, over a
// voice comms service whose answers (names, members, peers, mutes) come
// from the input. Whatever arrives, the chat keeps at most its bound of
// waiting lines and the last 30 of its history, moves no more characters
// than a text holds and leaves every value to the pool.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/chat_command_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ui/ui_value.h"
#include "game/frontend/comms_chat.h"
#include "game/interfaces/voice_comms.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

struct FuzzVoice final : IVoiceCommsService {
  bool IsMuted(int32_t player) const override { return player == muted; }
  bool IsPeer(int32_t player) const override { return player == peer; }
  bool IsRelated(int32_t player) const override { return player == related; }
  int32_t VoiceGroupMembers() const override { return members; }
  int32_t FindPlayerByName(const oStringA& text, oStringA* matched) const override {
    if (name.IsEmpty() || !text.StartsWithNoCase(name)) return -1;
    // A service may answer a name longer than the text it was asked about.
    *matched = longer ? name + name : name;
    return peer;
  }
  bool IsInCall(int32_t) const override { return false; }
  int32_t VoiceState(int32_t) const override { return 0; }
  bool CanBeMuted(int32_t) const override { return true; }
  void SetMuted(int32_t, bool) override {}
  void VoiceAction(int32_t, int32_t, const GameObjectHandle&) override {}
  int32_t muted = -2, peer = -2, related = -2, members = 0;
  bool longer = false;
  oStringA name;
};

struct FuzzHost final : ICommsChatHost {
  GameObjectHandle FindShipByPilotName(const oStringA&, bool, oStringA*) override { return GameObjectHandle(); }
  bool IsSecuritySender(const GameObjectHandle&) override { return false; }
  bool IsChatPlayerTest(int32_t) override { return false; }
  GameObjectHandle FindChatContact(uint64_t) override { return GameObjectHandle(); }
  void PostSound(const char*) override {}
  bool SendChatText(const ChatTarget&, const oStringA& text) override { return !text.IsEmpty(); }
  double GameSeconds() override { return 0.0; }
};

oStringA Text(FuzzedDataProvider& in, size_t most) {
  const std::string text = in.ConsumeRandomLengthString(most);
  return oStringA::FromCharsMax(text.data(), static_cast<uint32_t>(text.size()));
}

bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  FuzzVoice voice;
  FuzzHost host;
  voice.muted = in.ConsumeIntegralInRange<int32_t>(-2, 3);
  voice.peer = in.ConsumeIntegralInRange<int32_t>(-2, 3);
  voice.related = in.ConsumeIntegralInRange<int32_t>(-2, 3);
  voice.members = in.ConsumeIntegralInRange<int32_t>(-1, 2);
  voice.longer = in.ConsumeBool();
  voice.name = Text(in, 8);
  {
    CommsChat chat(&host, &voice, nullptr);
    chat.filter = in.ConsumeIntegralInRange<int32_t>(-1, 3);
    while (in.remaining_bytes() > 0) {
      switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
          ChatTarget target;
          oStringA command, body;
          const oStringA line = Text(in, 64);
          chat.ParseChatCommand(line, &target, &command, &body, in.ConsumeBool());
          if (command.Length() > line.Length()) std::abort();
          break;
        }
        case 1:
          chat.SendTypedLine(Text(in, 64));
          break;
        case 2:
          chat.OnChatMessageReceived(in.ConsumeIntegralInRange<int32_t>(-1, 3), GameObjectHandle(), Text(in, 16),
                                     Text(in, 64), in.ConsumeBool(), in.ConsumeBool());
          break;
        case 3:
          for (int i = in.ConsumeIntegralInRange<int>(0, 300); i > 0; --i) chat.PostSystemMessage(oStringA("x"), true);
          break;
        default:
          chat.UpdateMessageLog(in.ConsumeFloatingPoint<float>());
          break;
      }
      if (chat.Pending().size() > CommsChat::kMaxPending || chat.History().size() > CommsChat::kHistoryLines) {
        std::abort();
      }
    }
  }
  if (UIValuePool::LiveValues() != 0) std::abort();
  return 0;
}
