// libFuzzer target for the ROUTE letter: the input is one letter body as it
// follows the id. The first byte chooses the TURN mode, whether the subject
// is known, the route state and whether a gateway answers; the body is then
// described and handled by a transport that knows the sender and (maybe) the
// subject, so requests queue their answers and updates run the route
// choice. No input may crash the transport or read outside the letter.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./route_letter_fuzzer -max_total_time=30 -max_len=64
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/port_mapper.h"
#include "engine/net/route_letter.h"
#include "engine/net/transport.h"
#include "engine/net/turn_relay.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

class FuzzRelay final : public TurnRelay {
 public:
  bool IsRelayReady() override { return true; }
  void BindChannel(const Address&) override {}
};

class FuzzMapper final : public PortMapper {
 public:
  uint32_t GetExternalAddress() override { return 0x0A000001u; }
  bool AddPortMapping(uint32_t, uint32_t, int32_t&, int32_t&) override { return false; }
  bool DeletePortMapping(int32_t) override { return false; }
  bool GetPortMapping(int32_t, PortMappingRecord& out) override {
    out.status = 0;
    out.internalAddress = internal;
    out.internalPort = port;
    return true;
  }
  bool Init(NetworkConfig&) override { return false; }
  bool RefreshPortMapping(int32_t) override { return false; }
  uint32_t internal = 0;
  int32_t port = 0;
};

const Address kSender = MakeAddress(127, 0, 0, 2, 4100);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256) return 0;
  QuietLog log;
  FuzzRelay relay;
  FuzzMapper mapper;
  NetworkConfig config;
  config.verbosity = 2;
  config.stunEnabled = 0;
  config.turnEnabled = data[0] % 3;
  Transport transport(config);
  transport.SetLogSink(&log);
  transport.SetTurnRelay(&relay);
  if (data[0] & 0x40) transport.SetPortMapper(&mapper);
  MachineHandle sender = transport.FindOrCreateMachine(kSender);
  transport.SetServerMachine(sender);

  // The letter: the id, then the body from the input.
  const uint32_t width = transport.LetterIdWidth();
  const uint32_t bodyBits = static_cast<uint32_t>(size - 1) * 8;
  std::vector<uint32_t> words((width + bodyBits + 31) / 32 + 2, 0);
  oBitStream writer(words.data(), static_cast<uint32_t>(words.size() * 32));
  writer.SetPendingWidth(width).WriteUInt32(kRouteLetterId);
  for (size_t i = 1; i < size; ++i) writer.SetPendingWidth(8).WriteUInt32(data[i]);

  // A known subject: the address the body names.
  if ((data[0] & 0x08) != 0 && size >= 7) {
    Address subject;
    subject.ipv4 = (uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 8) | data[4];
    subject.port = static_cast<uint16_t>((data[5] << 8) | data[6]);
    MachineHandle known = transport.FindOrCreateMachine(subject);
    known->m_routeState = (data[0] & 0x10) != 0 ? 1 : 0;
    mapper.internal = subject.ipv4 ^ 0x00FF0000u;
    mapper.port = (data[0] & 0x20) != 0 ? 70000 : subject.port;
  }
  for (int pass = 0; pass < 2; ++pass) {
    LetterReader reader(transport, words.data(), width + bodyBits, nullptr, sender.Get(), oTime(1, 0));
    reader.SetQuiet(true);
    reader.SetPendingWidth(width).ReadUInt32();
    LetterClass* route = transport.GetLetterClass(kRouteLetterId);
    if (pass == 0) {
      route->Describe(reader);
    } else {
      route->Handle(reader, false);
    }
  }
  for (MachineHandle& machine : transport.GetMachines(true)) {
    if (machine && !machine->m_isLocal) transport.RequestRoute(*machine.Get());
  }
  transport.SetPortMapper(nullptr);
  transport.SetTurnRelay(nullptr);
  return 0;
}
