// Asynchronous file reads against the platform: oFileAsync sequential reads
// of 64 KB and 8 MB against a pread loop on
// the same 64 MB file in the page cache; and reads through zlib sections
// (64 KB sections) against zlib's uncompress of the same sections from
// memory. The asynchronous reads keep 64 small or 4 large requests in flight. The ratios are the figures to watch.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "src/core/file/file_async.h"
#include "src/core/file/file_system.h"
#include "src/core/file/file_zlib.h"
#include "src/core/file/path.h"
#include "src/core/platform/native_file.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// Times the asynchronous file class on a plain file and on a zlib-sectioned one, beside a
// positional read loop and a bare inflate loop as baselines. The first benchmark to run makes both
// files from one generated block of bytes, and the others share them; if that setup fails, each
// benchmark skips with an error. Both asynchronous benchmarks go through ReadAllAsync, which keeps
// a ring of requests going over one buffer. Throughput is counted in unpacked bytes throughout, 64
// MB an iteration.
constexpr uint64_t kFileBytes = 64ull << 20;
constexpr uint64_t kSectionBytes = 65536;
// Requests kept in flight: many small ones, a few large ones (the same
// buffers serve the pread loop).
int DepthFor(uint64_t piece) { return piece >= (1u << 20) ? 4 : 64; }

// Eleven of every 16 bytes are letters from a repeating run of 13, and the other five come from
// the generator, so zlib finds matches but still has literals to code. Byte 20 has 20 % 16 = 4, so
// it is 'a' + 7, an 'h'. The fixed seed gives the same bytes on every run.
std::vector<uint8_t> Compressible(uint64_t n) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = 1;
  for (uint64_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>((i % 16) < 11 ? 'a' + (i % 13) : (x >> 16));
  }
  return bytes;
}

struct AsyncBenchmarkFiles {
  std::string folder;
  std::string plainPath;
  std::string sectionPath;
  oStringA plainName;
  oStringA sectionName;
  ZlibSectionFile sections;
  bool ready = false;

  AsyncBenchmarkFiles() {
    char pathTemplate[] = "/tmp/engine_async_bench_XXXXXX";
    if (!NativeMakeTemporaryDirectory(pathTemplate)) return;
    folder = pathTemplate;
    plainPath = folder + "/plain.bin";
    sectionPath = folder + "/sections.bin";
    const std::vector<uint8_t> plain = Compressible(kFileBytes);
    sections = WriteZlibSections(plain, kSectionBytes, 0);
    bool ok = Write(plainPath, plain) && Write(sectionPath, sections.physical);
    oFileSystem::StartUp(true);
    NormalisePath(plainName, oStringA(plainPath.c_str()));
    NormalisePath(sectionName, oStringA(sectionPath.c_str()));
    // Set last, so an early return or a failed write leaves it false and the benchmarks skip.
    ready = ok;
  }
  ~AsyncBenchmarkFiles() {
    NativeRemoveFile(plainPath.c_str());
    NativeRemoveFile(sectionPath.c_str());
    NativeRemoveDirectory(folder.c_str());
  }
  static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = NativeFileOpen(path.c_str(), false, true, kNativeCreateAlways, false);
    if (fd < 0) return false;
    const bool ok = NativeFileWriteAt(fd, 0, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
    // The close comes first in the expression, so the descriptor is closed even after a short
    // write, and a failed close also counts as failure.
    return NativeFileClose(fd) && ok;
  }
};

AsyncBenchmarkFiles& Files() {
  static AsyncBenchmarkFiles files;
  return files;
}

// Reads the whole logical file in pieces, DepthFor(piece) requests in flight.
uint64_t ReadAllAsync(oFileAsync& file, std::vector<uint8_t>& buffer, uint64_t piece) {
  const int kDepth = DepthFor(piece);
  std::vector<oFileRequestRef> refs(static_cast<size_t>(kDepth));
  file.SetPosition(0, 0);
  const uint64_t size = file.GetSize();
  uint64_t issued = 0;
  uint64_t done = 0;
  int slot = 0;
  for (; issued < size && slot < kDepth; ++slot) {
    file.Read(buffer.data() + static_cast<size_t>(slot) * piece, piece, nullptr, nullptr, 100, 0,
              &refs[static_cast<size_t>(slot)]);
    issued += piece;
  }
  // Waits in the order of issue, since request n sits in slot n % kDepth, and refills a slot only
  // once its request is done, so no two requests share a buffer. With 8 MB pieces of 64 MB, four
  // requests are issued above and four here, and the last four waits issue nothing.
  for (int next = 0; done < size; next = (next + 1) % kDepth) {
    refs[static_cast<size_t>(next)].Wait();
    done += static_cast<uint64_t>(refs[static_cast<size_t>(next)].GetBytesDone());
    // A request that failed or brought nothing ends the loop, as done might otherwise never reach
    // size.
    if (refs[static_cast<size_t>(next)].GetBytesDone() <= 0) break;
    if (issued < size) {
      file.Read(buffer.data() + static_cast<size_t>(next) * piece, piece, nullptr, nullptr, 100, 0,
                &refs[static_cast<size_t>(next)]);
      issued += piece;
    }
  }
  return done;
}

void BM_AsyncSequentialRead(benchmark::State& state) {
  AsyncBenchmarkFiles& files = Files();
  if (!files.ready) {
    state.SkipWithError("no benchmark file");
    return;
  }
  const uint64_t piece = static_cast<uint64_t>(state.range(0));
  oFileAsync file(files.plainName, kFileRead, nullptr, 0);
  std::vector<uint8_t> buffer(piece * static_cast<uint64_t>(DepthFor(piece)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAllAsync(file, buffer, piece));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
// Wall time is used because this thread spends much of the run waiting, which its CPU time would
// not show.
BENCHMARK(BM_AsyncSequentialRead)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreadSequentialRead(benchmark::State& state) {
  AsyncBenchmarkFiles& files = Files();
  if (!files.ready) {
    state.SkipWithError("no benchmark file");
    return;
  }
  const uint64_t piece = static_cast<uint64_t>(state.range(0));
  const int fd = NativeFileOpen(files.plainPath.c_str(), true, false, kNativeOpenExisting, false);
  // The same four buffers in turn as the asynchronous reads use.
  std::vector<uint8_t> buffer(piece * static_cast<uint64_t>(DepthFor(piece)));
  for (auto _ : state) {
    uint64_t at = 0;
    // Walks through as many buffers as the asynchronous loop, so both spread their writes over the
    // same amount of memory.
    for (int slot = 0; at < kFileBytes; slot = (slot + 1) % DepthFor(piece)) {
      at += static_cast<uint64_t>(NativeFileReadAt(fd, at, buffer.data() + static_cast<size_t>(slot) * piece, piece));
    }
    benchmark::DoNotOptimize(at);
  }
  NativeFileClose(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_PreadSequentialRead)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncSectionInflate(benchmark::State& state) {
  AsyncBenchmarkFiles& files = Files();
  if (!files.ready) {
    state.SkipWithError("no benchmark file");
    return;
  }
  oFileAsync file(files.sectionName, kFileRead, new oFileZlib, 1 << 20);
  // The section table has to be set before the first read. It lives in the static Files() object,
  // so the pointer stays valid for as long as this file is open.
  file.SetSections(files.sections.sections.data(), static_cast<uint32_t>(files.sections.sections.size()));
  // One 8 MB piece spans 128 sections of 64 KB.
  const uint64_t piece = 8 << 20;
  std::vector<uint8_t> buffer(piece * static_cast<uint64_t>(DepthFor(piece)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAllAsync(file, buffer, piece));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_AsyncSectionInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UncompressSections(benchmark::State& state) {
  AsyncBenchmarkFiles& files = Files();
  if (!files.ready) {
    state.SkipWithError("no benchmark file");
    return;
  }
  std::vector<uint8_t> out(kSectionBytes);
  for (auto _ : state) {
    for (const FileSection& s : files.sections.sections) {
      // Reset for each section, because uncompress reads the room in out from it and then
      // overwrites it with the unpacked length.
      uLongf length = static_cast<uLongf>(out.size());
      if (s.processorTag != 0) {
        uncompress(out.data(), &length, files.sections.physical.data() + s.physicalOffset,
                   static_cast<uLong>(s.storedSize));
      }
      benchmark::DoNotOptimize(length);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_UncompressSections)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
