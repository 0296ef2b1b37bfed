// libFuzzer target for reads through section tables on an in-memory device.
// Input: a section count (first byte, at most 8), that many 40-byte section
// records, then the file's bytes. A table the file layer accepts is read
// whole and in pieces; every read completes, succeeded or failed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/core/file/file_async.h"
#include "src/core/file/file_zlib.h"
#include "src/core/memory/early_setup.h"
#include "tests/support/memory_file_device.h"

namespace {
test_support::MemoryFileDevice* gDevice = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(false);
  gDevice = new test_support::MemoryFileDevice("Mem:\\");
  gDevice->readOnly = true;
  if (!oFileSystem::AddMount(gDevice)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t count = data[0] % 9;
  if (size < 1 + count * sizeof(FileSection)) return 0;
  std::vector<FileSection> sections(count);
  std::memcpy(sections.data(), data + 1, count * sizeof(FileSection));
  for (FileSection& s : sections) {
    // Mostly small figures, so that tables are often accepted.
    s.physicalOffset &= 0xFFFFF;
    s.storedSize &= 0xFFFFF;
    s.logicalOffset &= 0xFFFFF;
    s.logicalSize &= 0x3FFFFF;
    s.processorTag = (s.processorTag & 1) != 0 ? oFileZlib::kTag : 0;
  }
  const uint8_t* bytes = data + 1 + count * sizeof(FileSection);
  gDevice->SetBytes(bytes, size - 1 - count * sizeof(FileSection));

  oFileAsync file("Mem:\\file", kFileRead, new oFileZlib, 512);
  if (!file.IsGood()) std::abort();
  if (!file.SetSections(sections.data(), count)) return 0;
  const uint64_t logical = file.GetSize();
  if (logical > (64u << 20)) return 0;
  std::vector<uint8_t> out(logical + 1);
  oFileRequestRef ref;
  file.Read(out.data(), logical, nullptr, nullptr, 100, 0, &ref);
  ref.Wait();
  if (ref.GetBytesDone() > static_cast<int64_t>(logical)) std::abort();
  // Pieces from the middle.
  if (logical > 8 && file.SetPosition(static_cast<int64_t>(logical / 3), 0)) {
    oFileRequestRef piece;
    file.Read(out.data(), logical / 2, nullptr, nullptr, 100, 0, &piece);
    piece.Wait();
  }
  file.CloseAndWait();
  return 0;
}
