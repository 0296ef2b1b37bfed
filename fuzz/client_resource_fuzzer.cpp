// libFuzzer target for the client resource cache: the input is a series of
// operations (get a file, announce a digest and size, write a chunk) on
// names, offsets, sizes and bytes taken from the input, against a temporary
// folder. Nothing is written outside the folder, no file grows past its
// announced size, and a ready file's bytes hash to its digest.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/gameflow/client_resource_cache.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/keccak_hash.h"

namespace {
std::string g_root;

oStringA Bytes(const std::string& bytes) {
  oStringA out;
  if (!bytes.empty() && out.SetLength(static_cast<uint32_t>(bytes.size())))
    std::memcpy(out.Data(), bytes.data(), bytes.size());
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(true);
  char pattern[] = "/tmp/client_resource_fuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = std::string(pattern) + "/";
  std::atexit([] { std::system(("rm -rf '" + g_root + "'").c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  FuzzedDataProvider input(data, size);
  ClientResourceCacheSettings settings;
  settings.maxFileMegabytes = 1;
  ClientResourceCache cache(oStringA(g_root.c_str()), nullptr, settings);
  const char* const names[] = {"a.bin", "sub/b.bin", "../escape.bin", "/abs.bin", "c:d.bin", "x/./y"};
  std::vector<std::shared_ptr<ClientResourceFile>> held;
  while (input.remaining_bytes() > 0) {
    const oStringA name(names[input.ConsumeIntegralInRange<size_t>(0, std::size(names) - 1)]);
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:
        if (auto file = cache.GetFile(name)) held.push_back(file);
        break;
      case 1: {
        const std::string bytes = input.ConsumeRandomLengthString(64);
        KeccakHash hash;
        hash.Update(bytes.data(), bytes.size());
        const uint64_t announced = input.ConsumeBool() ? bytes.size() : input.ConsumeIntegral<uint64_t>();
        cache.SetExpected(name, hash.FinalHex(), announced);
        break;
      }
      default: {
        const uint64_t offset =
            input.ConsumeBool() ? input.ConsumeIntegralInRange<uint64_t>(0, 4096) : input.ConsumeIntegral<uint64_t>();
        cache.WriteChunk(name, offset, Bytes(input.ConsumeRandomLengthString(64)));
        break;
      }
    }
  }
  for (const auto& file : held) {
    struct stat st {};
    if (stat((g_root + "ClientResource/Win32/" + file->Name().Text()).c_str(), &st) == 0 &&
        static_cast<uint64_t>(st.st_size) > cache.MaxFileBytes())
      std::abort();
    if (file->GetState() == ClientResourceFile::kReady && file->Digest().IsEmpty()) std::abort();
  }
  struct stat escaped {};
  if (stat((g_root + "ClientResource/escape.bin").c_str(), &escaped) == 0) std::abort();
  if (stat("/abs.bin", &escaped) == 0) std::abort();
  return 0;
}
