// Compact bit-stream values against a plain LEB128 varint over the same
// values. Payload = 4 bytes per 32-bit value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "src/core/serialisation/bit_stream.h"

namespace {

// Encodes and decodes one shared list of numbers in two formats, so that speed and size can be set
// side by side. The write benchmarks start again at the front of the same buffer in each pass and
// report the bits used per value. The read benchmarks encode once before the timed loop and then
// only decode. All four count the unencoded payload as bytes processed, 262,144 per pass, which
// makes their throughputs comparable whatever the encoded size.
constexpr uint32_t kValues = 1 << 16;

// Mostly small numbers (counts, ids, deltas) with a tail of large ones: a
// random bit length, skewed short, then random bits. Never the all-ones value,
// which compact fields cannot carry.
const std::vector<uint32_t>& Values() {
  // Built on the first call and kept, with a fixed seed, so every benchmark in a run sees the same
  // values.
  static const std::vector<uint32_t> values = [] {
    std::mt19937 random(12345);
    std::geometric_distribution<uint32_t> length(0.15);
    std::vector<uint32_t> v(kValues);
    for (uint32_t& x : v) {
      const uint32_t bits = std::min<uint32_t>(length(random), 32);
      // Keeps the top bits of the random word: with bits = 3 the shift is 29 and x lies in 0 to 7.
      // Zero bits needs its own case, because shifting a 32-bit value by 32 is undefined.
      x = bits == 0 ? 0 : static_cast<uint32_t>(random()) >> (32 - bits);
      if (x == 0xFFFFFFFFu) x = 0xFFFFFFFEu;
    }
    return v;
  }();
  return values;
}

// Worst case 36 bits per value.
std::vector<uint32_t> StreamWords() { return std::vector<uint32_t>(kValues * 36 / 32 + 2); }

void BM_CompactWrite(benchmark::State& state) {
  const std::vector<uint32_t>& values = Values();
  std::vector<uint32_t> words = StreamWords();
  uint64_t bits = 0;
  for (auto _ : state) {
    oBitStream stream(words.data(), static_cast<uint32_t>(words.size() * 32));
    for (uint32_t v : values) stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(v);
    bits = stream.Position();
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kValues * 4);
  state.counters["wire_bits_per_value"] = static_cast<double>(bits) / kValues;
}
BENCHMARK(BM_CompactWrite);

void BM_CompactRead(benchmark::State& state) {
  const std::vector<uint32_t>& values = Values();
  std::vector<uint32_t> words = StreamWords();
  oBitStream writer(words.data(), static_cast<uint32_t>(words.size() * 32));
  // The reads below must apply the same flag, in the same order, as these writes.
  for (uint32_t v : values) writer.ApplyFlag(oBitStream::kCompact).WriteUInt32(v);
  for (auto _ : state) {
    oBitStream stream(words.data(), static_cast<uint32_t>(words.size() * 32));
    uint32_t sum = 0;
    // The sum may wrap, which is well defined for unsigned values; it is there so that the decoded
    // values are used.
    for (uint32_t i = 0; i < kValues; ++i) sum += stream.ApplyFlag(oBitStream::kCompact).ReadUInt32();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kValues * 4);
}
BENCHMARK(BM_CompactRead);

void BM_Leb128Write(benchmark::State& state) {
  const std::vector<uint32_t>& values = Values();
  // A 32-bit value needs at most five groups of 7 bits, hence five bytes each.
  std::vector<uint8_t> bytes(kValues * 5);
  size_t used = 0;
  for (auto _ : state) {
    uint8_t* out = bytes.data();
    for (uint32_t v : values) {
      // Low groups go first, with the top bit set while more follow: 300 becomes 0xAC, then 0x02.
      while (v >= 0x80) {
        *out++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
      }
      *out++ = static_cast<uint8_t>(v);
    }
    used = static_cast<size_t>(out - bytes.data());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kValues * 4);
  state.counters["wire_bits_per_value"] = static_cast<double>(used * 8) / kValues;
}
BENCHMARK(BM_Leb128Write);

void BM_Leb128Read(benchmark::State& state) {
  const std::vector<uint32_t>& values = Values();
  std::vector<uint8_t> bytes(kValues * 5);
  uint8_t* out = bytes.data();
  for (uint32_t v : values) {
    while (v >= 0x80) {
      *out++ = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    *out++ = static_cast<uint8_t>(v);
  }
  for (auto _ : state) {
    const uint8_t* in = bytes.data();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kValues; ++i) {
      uint32_t value = 0;
      int shift = 0;
      uint8_t byte;
      // Undoes the encoding: 0xAC gives 44, and 0x02 shifted by 7 adds 256, making 300. The shift
      // limit ends a value after its fifth byte, which was read at shift 28.
      do {
        byte = *in++;
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        shift += 7;
      } while ((byte & 0x80) != 0 && shift < 35);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kValues * 4);
}
BENCHMARK(BM_Leb128Read);

}  // namespace
