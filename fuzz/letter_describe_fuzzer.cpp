// libFuzzer target for the log descriptions of the transport's letters: the
// input chooses the letter id (0-7), the sender's letter-id width and sentinel
// framing, and gives the body. A description reads only the body's bits and
// never fails the process.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./letter_describe_fuzzer -max_total_time=30 -max_len=512
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static QuietLog log;
  static Transport* transport = [] {
    NetworkConfig config;
    auto* created = new Transport(config);
    created->SetLogSink(&log);
    return created;
  }();
  static MachineHandle peer = transport->FindOrCreateMachine(MakeAddress(127, 0, 0, 2, 4100));
  const uint32_t id = data[0] & 7;
  peer->m_peerLetterIdWidth = (data[1] & 15) + 1;
  peer->m_sentinels = (data[1] & 0x10) != 0;
  const size_t bytes = size - 2;
  std::vector<uint32_t> words((bytes + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data + 2, bytes);
  LetterReader reader(*transport, words.data(), static_cast<uint32_t>(bytes * 8), nullptr, peer.Get(), oTime());
  const oStringA text = transport->GetLetterClass(id)->DescribeFramed(reader);
  if (reader.Position() > bytes * 8) __builtin_trap();
  (void)text;
  return 0;
}
