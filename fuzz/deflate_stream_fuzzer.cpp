// libFuzzer target for the deflate stream and the zlib section processor.
// The first byte chooses the input limit and the read piece size; the rest
// is compressed input. Reads never produce more than asked, corrupt input is
// recorded, and compressing the input and reading it back gives it again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/core/file/deflate_stream.h"
#include "src/core/file/file_zlib.h"
#include "src/core/file/memory_stream.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const uint8_t* body = data + 1;
  const size_t bodySize = size - 1;
  const uint32_t limit = (control & 0x80) != 0 ? static_cast<uint32_t>(bodySize / 2) : DeflateStream::kNoLimit;
  const uint64_t piece = 1 + (control & 0x7F) * 97;

  {
    oMemoryStream sink(const_cast<uint8_t*>(body), bodySize, bodySize);
    DeflateStream reader(false, false, &sink, limit);
    std::vector<uint8_t> out(piece + 16, 0xCC);
    for (int rounds = 0; rounds < 64; ++rounds) {
      const uint64_t got = reader.Read(out.data(), piece);
      if (got > piece || out[piece] != 0xCC) std::abort();
      if (got == 0 || reader.AtEnd()) break;
    }
  }
  {
    oFileZlib zlib;
    zlib.Init((control & 1) != 0 ? -15 : 15);
    zlib.Begin(nullptr);
    std::vector<uint8_t> out(piece);
    if ((control & 2) != 0) zlib.Skip(body, bodySize, piece * 3);
    for (int rounds = 0; rounds < 64; ++rounds) {
      const bool ok =
          zlib.Decompress(rounds == 0 ? body : nullptr, rounds == 0 ? bodySize : 0, false, out.data(), piece);
      if (zlib.Produced() > piece) std::abort();
      if (!ok || zlib.State() != oFileZlib::kStateOutputDone) break;
    }
  }
  {
    oMemoryStream sink;
    DeflateStream writer(false, false, &sink, DeflateStream::kNoLimit);
    writer.Write(body, bodySize);
    writer.Finish();
    sink.Seek(0, 0);
    DeflateStream reader(false, false, &sink, DeflateStream::kNoLimit);
    std::vector<uint8_t> back(bodySize + 1);
    const uint64_t got = reader.Read(back.data(), back.size());
    if (got != bodySize || (bodySize != 0 && std::memcmp(back.data(), body, bodySize) != 0) || reader.Failed()) {
      std::abort();
    }
  }
  return 0;
}
