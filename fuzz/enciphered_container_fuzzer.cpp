// libFuzzer target for the enciphered container reader on an in-memory
// device. Input: a control byte, two read positions and lengths (u32 each),
// then either the container itself (control bit 0 clear) or content that is
// written as a container with a key made at start-up, with a plain size and
// signed length from the input and a few bytes flipped afterwards. Reads
// never deliver more than asked, and a valid container of real content reads
// back as that content.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/core/file/container_keys.h"
#include "src/core/file/enciphered_file.h"
#include "src/core/memory/early_setup.h"
#include "tests/support/memory_file_device.h"
#include "tools/packwriter/container_writer.h"

namespace {
test_support::MemoryFileDevice* gDevice = nullptr;
ContainerKeyPair* gKey = nullptr;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(false);
  gDevice = new test_support::MemoryFileDevice("Mem:\\");
  gDevice->readOnly = true;
  if (!oFileSystem::AddMount(gDevice)) std::abort();
  gKey = new ContainerKeyPair;
  if (!GenerateContainerKey(*gKey, 1024)) std::abort();
  AddContainerKey(gKey->publicInfoDer.data(), static_cast<uint32_t>(gKey->publicInfoDer.size()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  const uint8_t control = data[0];
  const uint32_t at[2] = {Word(data + 1) & 0x3FFFF, Word(data + 9) & 0x3FFFF};
  const uint32_t length[2] = {Word(data + 5) & 0x3FFFF, Word(data + 13) & 0x3FFFF};
  const uint8_t* body = data + 17;
  const size_t bodySize = size - 17;
  std::vector<uint8_t> container(body, body + bodySize);
  bool genuine = false;
  if ((control & 1) != 0) {
    ContainerOptions options;
    if ((control & 2) != 0) options.sizeOverride = static_cast<int64_t>(bodySize) + ((control >> 4) - 8);
    if ((control & 4) != 0) options.signedBytes = 8 + (control >> 3);
    const std::vector<uint8_t> plain(body, body + bodySize);
    if (!WriteContainer(plain, *gKey, options, container, nullptr)) return 0;
    genuine = (control & 6) == 0 && (control & 8) == 0;
    if ((control & 8) != 0 && !container.empty()) container[Word(data + 1) % container.size()] ^= 0x40;
  }
  gDevice->SetBytes(container.data(), container.size());
  oEncipheredFile file;
  const bool valid = file.Open(oStringA("Mem:\\c"));
  if (genuine && (!valid || file.GetSize() != static_cast<int64_t>(bodySize))) std::abort();
  for (int r = 0; r < 2; ++r) {
    std::vector<uint8_t> out(length[r] + 8, 0xCD);
    const uint64_t got = file.ReadAt(out.data(), length[r], at[r]);
    if (got > length[r] || out[length[r]] != 0xCD) std::abort();
    if (genuine && got != 0 && std::memcmp(out.data(), body + at[r], got) != 0) std::abort();
  }
  return 0;
}
