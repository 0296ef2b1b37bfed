// oFile sequential reads against the C library's fread on the same 64 MB
// temporary file (in the page cache for both), for several read sizes. The
// ratio of the two throughputs is the figure to watch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/platform/native_file.h"

namespace {

// Compares reading one file from start to end through the engine's file class and through the C
// library. The first benchmark to run makes the file, and the later ones read the same copy. Both
// loops open the file, read until nothing more comes and close it inside the timed iteration, then
// check the byte total, so the two differ only in the library they call.
constexpr uint64_t kFileBytes = 64ull << 20;

// The temporary file, made on first use and removed at exit.
struct BenchmarkFile {
  std::string folder;
  std::string platformPath;
  oStringA name;
  bool ready = false;

  BenchmarkFile() {
    char pathTemplate[] = "/tmp/engine_file_bench_XXXXXX";
    if (!NativeMakeTemporaryDirectory(pathTemplate)) return;
    folder = pathTemplate;
    platformPath = folder + "/data.bin";
    const int fd = NativeFileOpen(platformPath.c_str(), false, true, kNativeCreateAlways, false);
    if (fd < 0) return;
    std::vector<char> chunk(1 << 20);
    // The product with 31 repeats every 256 bytes; the shifted term adds 1 for each kilobyte, so
    // neighbouring kilobytes differ. Byte 0 is 0 and byte 1024 is 1.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + (i >> 10));
    bool ok = true;
    // Writes the 1 MB chunk 64 times and stops at the first short write, which leaves ready false.
    for (uint64_t at = 0; at < kFileBytes && ok; at += chunk.size()) {
      ok = NativeFileWriteAt(fd, at, chunk.data(), chunk.size()) == static_cast<int64_t>(chunk.size());
    }
    NativeFileClose(fd);
    oFileSystem::StartUp(true);
    NormalisePath(name, oStringA(platformPath.c_str()));
    ready = ok;
  }
  ~BenchmarkFile() {
    // The paths are still empty if the directory could not be made. The file goes first, as a
    // directory must be empty to be removed.
    if (!platformPath.empty()) NativeRemoveFile(platformPath.c_str());
    if (!folder.empty()) NativeRemoveDirectory(folder.c_str());
  }
};

BenchmarkFile& File() {
  static BenchmarkFile file;
  return file;
}

void BM_oFileSequentialRead(benchmark::State& state) {
  BenchmarkFile& file = File();
  if (!file.ready) {
    state.SkipWithError("no benchmark file");
    return;
  }
  const uint64_t readSize = static_cast<uint64_t>(state.range(0));
  std::vector<char> buffer(readSize);
  for (auto _ : state) {
    oFile f(file.name, kFileRead, nullptr, 65536);
    uint64_t total = 0;
    for (;;) {
      const int64_t got = f.Read(buffer.data(), readSize);
      // End of file and a read error both leave the loop here; the check of the total below tells
      // them apart.
      if (got <= 0) break;
      total += static_cast<uint64_t>(got);
    }
    benchmark::DoNotOptimize(total);
    if (total != kFileBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
// From 262,144 reads of 256 bytes an iteration down to 64 reads of 1 MB, so the cost per call
// weighs most in the first.
BENCHMARK(BM_oFileSequentialRead)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FreadSequentialRead(benchmark::State& state) {
  BenchmarkFile& file = File();
  if (!file.ready) {
    state.SkipWithError("no benchmark file");
    return;
  }
  const size_t readSize = static_cast<size_t>(state.range(0));
  std::vector<char> buffer(readSize);
  for (auto _ : state) {
    FILE* f = std::fopen(file.platformPath.c_str(), "rb");
    uint64_t total = 0;
    for (;;) {
      // With an item size of 1 the result is a byte count, so a partial last read is still counted
      // in full.
      const size_t got = std::fread(buffer.data(), 1, readSize, f);
      if (got == 0) break;
      total += got;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(total);
    if (total != kFileBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_FreadSequentialRead)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
