// The datagram reader on 1400-byte datagrams in the AES form, against the
// work no reader can avoid: AES-128-OFB and zlib's CRC-32 over the same
// bytes. Also the table CRC of the core against zlib's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"
#include "src/core/text/checksum.h"

namespace {

using namespace oNet2;

// ReaderSetup plays the sender once: it packs letters, sums them, fills the header and enciphers
// the payload. The timed loop then hands those same bytes to PacketReader, and BulkLetterClass
// adds up what arrives to show that letters were read. The baselines do their cipher and checksum
// work on buffers of the same size, so the byte rates can be compared.
constexpr uint32_t kDatagramBytes = 1400;
constexpr uint32_t kLetterWords = 24;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

// A letter of 24 words, summed on receipt.
class BulkLetterClass final : public LetterClass {
 public:
  // The 8 must equal the id that ReaderSetup writes in front of each letter.
  explicit BulkLetterClass(Transport& transport) : LetterClass(transport, 8, Unreliable) {}
  oStringA Name() const override { return "Bulk"; }
  oStringA Describe(LetterReader&) override { return "Bulk"; }
  void Handle(LetterReader& reader, bool) override {
    // Reads exactly as many words as were written, which leaves the reader at the next letter's
    // id.
    for (uint32_t i = 0; i < kLetterWords; ++i) sum += reader.ReadUInt32();
  }
  uint64_t sum = 0;
};

oStringA LinkKey() {
  oStringA key;
  key.SetLength(64);
  for (int i = 0; i < 64; ++i) key.Data()[i] = static_cast<char>(i * 11 + 3);
  return key;
}

// Member order matters: the log outlives the transport that points to it, and the transport exists
// before the letter class that takes it.
struct ReaderSetup {
  QuietLog log;
  Transport transport{NetworkConfig()};
  BulkLetterClass bulk{transport};
  MachineHandle peer;
  std::vector<uint8_t> datagram;
  Address from = MakeAddress(127, 0, 0, 2, 4100);

  ReaderSetup() {
    transport.SetLogSink(&log);
    peer = transport.FindOrCreateMachine(from);
    // No handshake runs here, so the state it would leave on the peer is set by hand.
    peer->m_state = Connected;
    peer->m_peerLetterIdWidth = transport.LetterIdWidth();
    transport.RegisterFingerprint(*peer.Get(), 0x33, 0x44);
    peer->m_cipher.SetKey(LinkKey());
    // Letters up to the size, then zero padding.
    std::vector<uint32_t> words(kDatagramBytes / 4 + 1, 0);
    oBitStream stream(words.data(), kDatagramBytes * 8);
    // Two zero words hold the place of the 8-byte header, which is filled in once the payload is
    // known.
    stream.SetPendingWidth(32).WriteUInt32(0);
    stream.SetPendingWidth(32).WriteUInt32(0);
    const uint32_t letterBits = transport.LetterIdWidth() + kLetterWords * 32;
    uint32_t value = 1;
    // Only whole letters are written. With an 8-bit id, for example, a letter takes 776 bits, so
    // 14 fit into the 11,136 bits after the header and 272 bits stay zero.
    while (stream.Position() + letterBits <= kDatagramBytes * 8) {
      stream.SetPendingWidth(transport.LetterIdWidth()).WriteUInt32(8);
      for (uint32_t i = 0; i < kLetterWords; ++i) stream.WriteUInt32(value++);
    }
    datagram.resize(kDatagramBytes);
    std::memcpy(datagram.data(), words.data(), kDatagramBytes);
    const uint32_t fingerprint = peer->m_fingerprintIn;
    // The checksum covers the plain payload, so it must be taken before the cipher is applied
    // below.
    const uint16_t checksum = ParcelChecksum(datagram.data() + 8, kDatagramBytes - 8);
    // Header layout, low bytes first: checksum in bytes 0 and 1, fingerprint in 2 to 5, packet
    // number in 6 and 7.
    datagram[0] = static_cast<uint8_t>(checksum);
    datagram[1] = static_cast<uint8_t>(checksum >> 8);
    for (int i = 0; i < 4; ++i) datagram[2 + i] = static_cast<uint8_t>(fingerprint >> (8 * i));
    datagram[6] = 9;
    datagram[7] = 0;
    // The number 9 and the fingerprint repeat what the header says, and the header itself stays in
    // the clear.
    peer->m_cipher.Apply(datagram.data() + 8, kDatagramBytes - 8, 9, fingerprint, transport.PassPhrase());
  }
};

void BM_PacketReaderAesDatagram(benchmark::State& state) {
  ReaderSetup setup;
  const oTime arrival(1, 0);
  for (auto _ : state) {
    // Constructing the temporary does the whole read. The length is passed in bits, 11,200 here.
    PacketReader(setup.transport, setup.from, kDatagramBytes * 8, setup.datagram.data(), arrival);
  }
  // Checked after the loop so that it costs no measured time. The letter values start at 1, so a
  // sum of zero means that no letter was handled.
  if (setup.transport.Counters().letRdBrk != 0 || setup.bulk.sum == 0) state.SkipWithError("datagram not read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDatagramBytes);
}
BENCHMARK(BM_PacketReaderAesDatagram);

// The unavoidable part: decipher (AES-128-OFB from a fresh IV) and CRC-32.
void BM_AesOfbPlusZlibCrc(benchmark::State& state) {
  const oStringA key = LinkKey();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // The key is expanded once, outside the loop, and AES-128 takes only the first 16 of the 64 key
  // bytes.
  EVP_EncryptInit_ex(context, EVP_aes_128_ofb(), nullptr, reinterpret_cast<const unsigned char*>(key.Text()), nullptr);
  std::vector<uint8_t> source(kDatagramBytes, 0x5A), work(kDatagramBytes);
  unsigned char iv[16] = {9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0};
  for (auto _ : state) {
    std::memcpy(work.data(), source.data(), kDatagramBytes);
    int written = 0;
    // With a null cipher and key, this call only resets the IV and keeps the expanded key.
    EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, iv);
    // OFB XORs the data with a key stream, so enciphering costs the same as deciphering.
    EVP_EncryptUpdate(context, work.data() + 8, &written, work.data() + 8, kDatagramBytes - 8);
    benchmark::DoNotOptimize(crc32(0x1337, work.data() + 8, kDatagramBytes - 8));
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDatagramBytes);
}
BENCHMARK(BM_AesOfbPlusZlibCrc);

void BM_Crc32Table(benchmark::State& state) {
  std::vector<uint8_t> data(kDatagramBytes, 0x3C);
  // Same length, fill byte and reporting as the zlib benchmark below, so only the CRC code
  // differs.
  for (auto _ : state) benchmark::DoNotOptimize(Crc32Update(data.data(), data.size(), 0x1337));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDatagramBytes);
}
BENCHMARK(BM_Crc32Table);

void BM_Crc32Zlib(benchmark::State& state) {
  std::vector<uint8_t> data(kDatagramBytes, 0x3C);
  for (auto _ : state) benchmark::DoNotOptimize(ParcelChecksum(data.data(), kDatagramBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDatagramBytes);
}
BENCHMARK(BM_Crc32Zlib);

}  // namespace
