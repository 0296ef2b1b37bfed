// libFuzzer target for the bit-stream reader: every typed read, with pending
// widths and flags chosen by the input, over a fixed stream whose words are
// the rest of the input. Reads must stop at the stream's end, report length
// errors and never touch memory beyond the words.
//
// Built by hand, for example:
//   cmake -S . -B /tmp/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
//     -DENGINE_SANITIZE=address -DENGINE_SYSTEM_ALLOCATOR=ON \
//     -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
//   cmake --build /tmp/fuzz --target core_serialisation core_app
//   clang++ -std=c++20 -fsanitize=fuzzer,address -I. fuzz/bitstream_fuzzer.cpp \
//     -Wl,--start-group /tmp/fuzz/lib*.a -Wl,--end-group -licuuc -lpthread -o /tmp/bitstream_fuzzer
//   /tmp/bitstream_fuzzer -max_total_time=30 -max_len=512 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

class FuzzStream : public oBitStream, public IStreamErrorSink {
 public:
  FuzzStream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(this) : nullptr;
  }
  void ReportError(const oStringA& message) override { reports += message.Length() > 0 ? 1 : 0; }
  uint32_t reports = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Up to 64 operations from the end of the input; the rest is the stream.
  const uint32_t operations = input.ConsumeIntegralInRange<uint32_t>(0, 64);
  uint8_t script[64 * 3];
  const size_t scriptBytes = input.ConsumeData(script, operations * 3);
  const size_t streamBytes = input.remaining_bytes();
  const uint32_t wordCount = static_cast<uint32_t>((streamBytes + 3) / 4);
  // Exactly the words the stream needs, so that the address sanitizer sees
  // any read beyond them.
  uint32_t* words = static_cast<uint32_t*>(std::malloc(wordCount * sizeof(uint32_t) + 1));
  if (words == nullptr) return 0;
  if (wordCount != 0) std::memset(words, 0, wordCount * sizeof(uint32_t));
  input.ConsumeData(words, streamBytes);
  // A bit size that need not be a whole number of bytes.
  const uint32_t bits =
      static_cast<uint32_t>(streamBytes * 8) - (streamBytes != 0 && scriptBytes != 0 ? script[0] % 8 : 0);

  FuzzStream stream(words, bits);
  oBitField field;
  oBitField destinationField;
  oBitStream growable(destinationField, 0);
  uint32_t destinationWords[4] = {};
  oBitStream fixedDestination(destinationWords, 128);
  oBitField appended;
  oBitStream appender(appended, 0);
  oStringA text;
  oSymbol symbol;

  for (size_t i = 0; i + 3 <= scriptBytes; i += 3) {
    const uint8_t op = script[i];
    const uint32_t width = script[i + 1];
    const uint8_t flags = script[i + 2];
    // The settings go to the stream the operation runs on.
    oBitStream& target = op % 14 == 12 ? static_cast<oBitStream&>(appender) : stream;
    if ((flags & 1) != 0) target.ApplyFlag(oBitStream::kCompact);
    if ((flags & 2) != 0) target.ApplyFlag(oBitStream::kFixedSize);
    if ((flags & 4) != 0) target.SetPendingWidth(width);
    const uint32_t before = stream.Position();
    switch (op % 14) {
      case 0:
        stream.ReadUInt8();
        break;
      case 1:
        stream.ReadInt8();
        break;
      case 2:
        stream.ReadUInt16();
        break;
      case 3:
        stream.ReadUInt32();
        break;
      case 4:
        stream.ReadInt32();
        break;
      case 5:
        stream.ReadUInt64();
        break;
      case 6:
        stream.ReadInt64();
        break;
      case 7:
        stream.ReadString(text);
        Check(static_cast<uint32_t>(text.Length()) * 8 <= stream.Position() - before);
        break;
      case 8:
        stream.ReadBitField(field);
        break;
      case 9:
        stream.ReadStream(growable);
        break;
      case 10:
        stream.ReadStream(fixedDestination);
        break;
      case 11:
        stream.ReadSymbol(symbol);
        break;
      case 12:
        // Copy unread bits out through a growable stream.
        appender.WriteStream(stream);
        Check(appender.PendingWidth() == 0 && appender.PendingFlags() == 0);
        break;
      case 13: {
        if ((flags & 8) != 0) field.Resize(width * 7);
        stream.ApplyFlag(oBitStream::kFixedSize).ReadBitField(field);
        break;
      }
    }
    Check(stream.Position() >= before);
    Check(stream.Position() <= stream.Size());
    Check(stream.PendingWidth() == 0 && stream.PendingFlags() == 0);
  }
  std::free(words);
  return 0;
}
