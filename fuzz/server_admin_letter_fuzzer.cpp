// libFuzzer target for the server administration letters: the input's first
// byte picks "StartServerAdmin" (24) or "ServerAdminStart" (25) and whether
// listeners are attached, the rest is the letter body. Fields reach a
// listener only from a whole, readable letter, and strings never claim
// more characters than the letter holds.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./server_admin_letter_fuzzer -max_total_time=60 -max_len=512
#include "engine/replication/server_admin_letters.h"
#include "fuzz/replication_fuzz_world.h"

namespace {

struct Listener final : IStartServerAdminListener, IServerAdminStartListener {
  void OnStartServerAdmin(const oNet2::MachineHandle&, const oStringA& machineId, const oStringA& machineToken,
                          const oStringA& authToken, bool) override {
    total = machineId.Length() + machineToken.Length() + authToken.Length();
  }
  void OnServerAdminStart(const oNet2::MachineHandle&, uint64_t sessionId, bool) override { session = sessionId; }
  int64_t total = 0;
  uint64_t session = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  Listener listener;
  const bool listen = (data[0] & 2) != 0;
  world.Context().SetStartServerAdminListener(listen ? &listener : nullptr);
  world.Context().SetServerAdminStartListener(listen ? &listener : nullptr);
  const uint32_t kind =
      (data[0] & 1) != 0 ? oNetObjectContext::kServerAdminStart : oNetObjectContext::kStartServerAdmin;
  std::vector<uint32_t> words((size + 32) / 4 + 8, 0);
  oBitStream out(words.data(), static_cast<uint32_t>(words.size() * 32));
  out.SetPendingWidth(oNet2::LetterIdWidthFor(30)).WriteUInt32(kind);
  for (size_t i = 1; i < size; ++i) out.SetPendingWidth(8).WriteUInt32(data[i]);
  std::vector<uint8_t> bytes((out.Position() + 7) / 8);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  world.ReadLetters(bytes.data(), bytes.size(), (data[0] & 4) != 0);
  world.Context().SetStartServerAdminListener(nullptr);
  world.Context().SetServerAdminStartListener(nullptr);
  if (listener.total > static_cast<int64_t>(size) * 8) __builtin_trap();
  return 0;
}
