// Resource loading against its peers: a 100 MB writer-made file (stored and
// zlib) loaded through the resource system from the page cache, against a
// pread loop over the same file and zlib's uncompress of the same region;
// name resolution through a node against std::unordered_map lookups.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// Builds one shared set of pack files on first use, then times different ways of reading them. The
// benchmarks that need files call Shared() ahead of their timing loop, so starting the resource
// system and writing the files stays out of the figures. The load benchmarks mount a file through
// LoadOnce, while the pread and uncompress ones bypass the resource system and work on the raw
// file or on a compressed region kept in memory. All byte rates count the same 100 * 1 MiB =
// 104,857,600 plain bytes, so they compare directly.
constexpr uint32_t kBlocks = 100;
constexpr uint32_t kBlockBytes = 1 << 20;
constexpr uint32_t kNames = 4096;

struct Setup {
  std::string folder;
  std::string stored;
  std::string zlib;
  std::vector<uint8_t> zlibRegion;
  uint32_t zlibPlainSize = 0;
  ResourceTypeInfo* type = nullptr;

  Setup() {
    // mkdtemp replaces the trailing X characters in place, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/engine_resource_bench_XXXXXX";
    folder = mkdtemp(pattern);
    oFileSystem::StartUp(true);
    ResourceSystem::Init(1024);
    // The type must exist before the first Write, which stores type->Key() in every file.
    type = new GenericResourceType("Project", "Bench", 1, "bench");
    stored = Write("stored", false, 0);
    zlib = Write("zlib", true, 0);
    Write("names", false, kNames);
  }
  // One stream of kBlocks blocks (or one small block and `names` items).
  std::string Write(const std::string& name, bool compressed, uint32_t names) {
    PackWriter w;
    w.zlib = compressed;
    const uint32_t t = w.AddType("Project:Bench:bench", type->Key(), 1);
    PackWriterStream main;
    main.name = "STATIC";
    uint32_t x = 1;
    // A nonzero `names` switches the whole shape of the file: one 64-byte block that the items
    // share, in place of 100 blocks of 1 MiB.
    const uint32_t blocks = names != 0 ? 1 : kBlocks;
    for (uint32_t b = 0; b < blocks; ++b) {
      PackWriterBlock block;
      block.bytes.resize(names != 0 ? 64 : kBlockBytes);
      for (size_t i = 0; i < block.bytes.size(); ++i) {
        // The generator steps for every byte, used or not, and carries on from block to block, so
        // the noise differs between blocks yet is the same on every run. Unsigned overflow wraps,
        // which the recurrence relies on.
        x = x * 1664525u + 1013904223u;
        // Runs of 64 bytes repeat in threes: bytes 0 to 63 are noise, 64 to 191 cycle through the
        // letters A to W, and 192 starts noise again. A third of the data therefore resists
        // compression and the rest shrinks well, which gives zlib real work.
        block.bytes[i] = static_cast<uint8_t>((i / 64) % 3 == 0 ? (x >> 24) : 'A' + (i % 23));
      }
      main.blocks.push_back(block);
    }
    for (uint32_t i = 0; i < names; ++i) {
      w.AddItem("item" + std::to_string(i), t);
      main.blockDefs.push_back({i, 0, 0});
    }
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    if (!w.Build(out, &error)) std::abort();
    const std::string base = folder + "/" + name;
    if (!out.WriteFiles(base)) std::abort();
    if (compressed) {
      // Parses the header back from the bytes just built to find where the single stream's
      // compressed data lies. Its start is the sum of the header data start, the header data size
      // and the stream's own offset. BM_ZlibUncompress can then inflate exactly the bytes that the
      // loader reads.
      PackedResourceFile file(oStringA("x"));
      oStringA message;
      file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message);
      const ResourceStreamRecord& r = file.Streams()[0];
      const uint64_t at = out.headerDataStart + out.layout.headerDataBytes + r.dataOffset;
      zlibRegion.assign(out.main.begin() + static_cast<long>(at),
                        out.main.begin() + static_cast<long>(at + r.storedSize));
      zlibPlainSize = r.dataSize;
    }
    oStringA normalised;
    NormalisePath(normalised, oStringA(base.c_str()));
    return normalised.Text();
  }
};

Setup& Shared() {
  // Built on the first call and kept on the heap without a delete, so the benchmark library can
  // call the benchmark functions repeatedly without rewriting the files, and no destructor runs at
  // exit.
  static Setup* setup = new Setup();
  return *setup;
}

void LoadOnce(const std::string& path) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(2);
  ResourceOverlay* overlay = MountOverlay(node, 1, path.c_str());
  // The load state is checked straight after this call, so the mount has to be complete when it
  // returns; any state but 2 ends the run rather than timing a failed load.
  ResourceManager::Get()->ProcessQueue();
  if (overlay->GetLoadState() != 2) std::abort();
  UnmountOverlay(node, 1, &overlay);
  // Runs before the node is released and inside the timed iteration, so work queued by the unmount
  // counts towards the load time.
  ResourceManager::Get()->ProcessQueue();
  node->Release();
}

void BM_LoadStored(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) LoadOnce(s.stored);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockBytes);
}
// Wall time is used so that time spent waiting or on other threads counts, which CPU time of the
// calling thread would miss.
BENCHMARK(BM_LoadStored)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreadLoop(benchmark::State& state) {
  Setup& s = Shared();
  const std::string path = s.folder + "/stored.ovl";
  std::vector<uint8_t> buffer(kBlockBytes);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    off_t at = 0;
    for (;;) {
      const ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
      if (got <= 0) break;
      at += got;
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockBytes);
}
BENCHMARK(BM_PreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop into 100 MB of destination (touched once beforehand), as the
// loader's blocks are: what writing the bytes to memory outside the caches
// costs.
void BM_PreadLoopIntoBlocks(benchmark::State& state) {
  Setup& s = Shared();
  const std::string path = s.folder + "/stored.ovl";
  // One block more than the data leaves room for the file's headers. Filling with 1 touches every
  // page here, so page faults stay out of the loop.
  std::vector<uint8_t> buffer(static_cast<size_t>(kBlocks + 1) * kBlockBytes, 1);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    off_t at = 0;
    for (;;) {
      // Caps the last reads at the space left. At offset 100 MiB + 4096, for example, room is
      // 1,044,480 bytes, less than a block. With no room left pread is asked for 0 bytes, returns
      // 0 and ends the loop.
      const size_t room = buffer.size() - static_cast<size_t>(at);
      const ssize_t got = pread(fd, buffer.data() + at, room < kBlockBytes ? room : kBlockBytes, at);
      if (got <= 0) break;
      at += got;
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockBytes);
}
BENCHMARK(BM_PreadLoopIntoBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadZlib(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) LoadOnce(s.zlib);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockBytes);
}
BENCHMARK(BM_LoadZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibUncompress(benchmark::State& state) {
  Setup& s = Shared();
  std::vector<uint8_t> out(s.zlibPlainSize);
  for (auto _ : state) {
    // uncompress takes the capacity in `length` and overwrites it with the size produced, so it is
    // set afresh for each iteration.
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, s.zlibRegion.data(), static_cast<uLong>(s.zlibRegion.size())) != Z_OK) {
      std::abort();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockBytes);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResolveNames(benchmark::State& state) {
  Setup& s = Shared();
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(10);
  ResourceOverlay* overlay = MountOverlay(node, 1, (s.folder + "/names").c_str());
  ResourceManager::Get()->ProcessQueue();
  if (overlay->GetLoadState() != 2) std::abort();
  std::vector<std::string> names;
  std::vector<uint32_t> hashes;
  for (uint32_t i = 0; i < kNames; ++i) {
    names.push_back("item" + std::to_string(i) + ":bench");
    // Hashes are worked out ahead of the loop, so the timed lookup excludes hashing; the
    // unordered_map benchmark hashes its string inside each find.
    hashes.push_back(ResourceRef::HashName(names.back().c_str()));
  }
  size_t found = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kNames; ++i)
      found += ResourceSystem::ResolveName(node, names[i].c_str(), hashes[i]) != nullptr;
  }
  // Every lookup must have hit, since a miss could be quicker and would flatter the result.
  if (found != static_cast<size_t>(state.iterations()) * kNames) std::abort();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
  UnmountOverlay(node, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  node->Release();
}
BENCHMARK(BM_ResolveNames);

void BM_UnorderedMapNames(benchmark::State& state) {
  std::unordered_map<std::string, uint32_t> map;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < kNames; ++i) {
    names.push_back("item" + std::to_string(i) + ":bench");
    map.emplace(names.back(), i);
  }
  size_t found = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kNames; ++i) found += map.find(names[i]) != map.end();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
}
BENCHMARK(BM_UnorderedMapNames);

}  // namespace
