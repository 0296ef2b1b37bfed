// libFuzzer target for the datagram reader: the input's first byte chooses
// the sender (one of two known machines or a stranger), the cipher form
// (RC4 or AES under a link key), sentinel framing on or off, and whether the
// header is made valid for that machine (fingerprint, checksum, cipher) so
// that the letters are read; the rest is the datagram. Nothing may be read
// outside the datagram and no input may crash the transport.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./packet_reader_fuzzer -max_total_time=30 -max_len=1600
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

// Letters of the layers above: an 8-bit value, of each kind.
class FuzzLetterClass final : public LetterClass {
 public:
  FuzzLetterClass(Transport& transport, uint32_t id, LetterKind kind) : LetterClass(transport, id, kind) {}
  oStringA Name() const override { return "Fuzz"; }
  oStringA Describe(LetterReader& reader) override {
    return oStringA::FromFormat("Fuzz%u", reader.SetPendingWidth(8).ReadUInt32());
  }
  void Handle(LetterReader& reader, bool) override {
    const uint32_t value = reader.SetPendingWidth(8).ReadUInt32();
    // A letter that moves the receive window, as the sequence letter does.
    if (Id() == 12 && !reader.HasError()) {
      const uint32_t sequence = (value * 257u) % 65535u + 1u;
      reader.SetSequenceStatus(reader.GetMachine()->AcceptSequence(sequence));
      reader.SetSequenceNumber(sequence);
    }
  }
};

const Address kFirst = MakeAddress(127, 0, 0, 2, 4100);
const Address kSecond = MakeAddress(127, 0, 0, 3, 4100);
const Address kStranger = MakeAddress(127, 0, 0, 9, 9);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  std::vector<uint8_t> datagram(data + 1, data + size);

  QuietLog log;
  NetworkConfig config;
  config.verbosity = 2;
  config.reportReceivedLetters = (selector & 0x40) != 0;
  Transport transport(config);
  transport.SetLogSink(&log);
  FuzzLetterClass reliable(transport, 8, Reliable), certain(transport, 9, Certain), ordered(transport, 10, Ordered),
      unreliable(transport, 11, Unreliable), window(transport, 12, Unreliable);

  const bool aes = (selector & 1) != 0;
  const bool sentinels = (selector & 2) != 0;
  MachineHandle machines[2] = {transport.FindOrCreateMachine(kFirst), transport.FindOrCreateMachine(kSecond)};
  oStringA key;
  key.SetLength(64);
  for (int i = 0; i < 64; ++i) key.Data()[i] = static_cast<char>(i * 3 + 1);
  for (int i = 0; i < 2; ++i) {
    machines[i]->m_state = i == 0 ? Connected : SyncRecieved;
    machines[i]->m_peerLetterIdWidth = transport.LetterIdWidth();
    machines[i]->m_sentinels = sentinels;
    machines[i]->m_peerLastInOrder = 100;
    transport.RegisterFingerprint(*machines[i].Get(), 0x10u + static_cast<uint32_t>(i), 0x20u);
    if (aes) machines[i]->m_cipher.SetKey(key);
  }

  const uint32_t senderChoice = (selector >> 2) & 3;
  const Address from = senderChoice == 0 ? kFirst : senderChoice == 1 ? kSecond : kStranger;
  Machine* sender = senderChoice == 1 ? machines[1].Get() : machines[0].Get();
  if ((selector & 0x80) != 0 && datagram.size() >= 8) {
    // A header the receiver accepts: the rest is taken as the plain parcel.
    const uint32_t fingerprint = sender->m_fingerprintIn;
    for (int i = 0; i < 4; ++i) datagram[2 + i] = static_cast<uint8_t>(fingerprint >> (8 * i));
    const uint16_t packetNumber = static_cast<uint16_t>(datagram[6] | (datagram[7] << 8));
    const uint16_t checksum = ParcelChecksum(datagram.data() + 8, static_cast<uint32_t>(datagram.size() - 8));
    datagram[0] = static_cast<uint8_t>(checksum);
    datagram[1] = static_cast<uint8_t>(checksum >> 8);
    sender->m_cipher.Apply(datagram.data() + 8, static_cast<uint32_t>(datagram.size() - 8), packetNumber, fingerprint,
                           transport.PassPhrase());
  }
  // The reader copies what it needs: hand it an exact-size buffer so that a
  // read past the datagram is caught.
  uint8_t* exact = datagram.empty() ? nullptr : new uint8_t[datagram.size()];
  if (exact != nullptr) std::memcpy(exact, datagram.data(), datagram.size());
  PacketReader(transport, from, static_cast<uint32_t>(datagram.size() * 8), exact, oTime(1, 0));
  // A second datagram delivers what the first held.
  PacketReader(transport, from, static_cast<uint32_t>(datagram.size() * 8), exact, oTime(2, 0));
  delete[] exact;
  return 0;
}
