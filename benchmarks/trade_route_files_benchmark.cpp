// The trade route cache's start: 500 ".trd" files of one commander, each a
// stamped reply of 40 routes, listed, read, parsed and loaded into the
// tables as the cache does once the server clock is synchronised, against
// reading and parsing the same files with XmlDocument alone (the floor).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/maps/player/trade_route_cache_component.h"
#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr uint32_t kFiles = 500;
constexpr uint32_t kRoutesPerFile = 40;
constexpr uint64_t kNow = 1800000000ull;
constexpr uint64_t kExpiry = 7ull * 24 * 60 * 60;
const char* const kNames[] = {"Gold", "Silver", "Grain", "Fish", "Bauxite", "Gallite", "Robotics", "Clothing"};

struct CacheFolder {
  CacheFolder() {
    oSymbolTable::Acquire();
    startedFiles = !oFileSystem::IsStarted() && oFileSystem::StartUp(true);
    folder = std::filesystem::temp_directory_path() / ("trd_benchmark_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (uint32_t f = 0; f < kFiles; ++f) {
      const uint64_t system = 5000000000ull + f * 7919ull;
      std::ostringstream out;
      out << "<data systemaddress=\"" << system << "\" timestamp=\"" << (kNow - 3600 - f) << "\" version=\"3\">"
          << "<traderoutes>";
      for (uint32_t r = 0; r < kRoutesPerFile; ++r) {
        const uint64_t other = 5000000000ull + ((f + r + 1) % kFiles) * 7919ull;
        const bool outward = (r & 1) == 0;
        out << "<route><FromStarID>" << (outward ? system : other) << "</FromStarID><ToStarID>"
            << (outward ? other : system) << "</ToStarID><name>" << kNames[(f + r) % 8] << "</name><amount>0."
            << (10 + (f * 31 + r * 17) % 89) << "</amount></route>";
      }
      out << "</traderoutes></data>";
      std::ofstream file(folder / (std::to_string(system) + ".trd"));
      file << out.str();
    }
  }
  ~CacheFolder() {
    std::filesystem::remove_all(folder);
    if (startedFiles) oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The listing, as the cache makes it.
  std::vector<oStringA> List() const {
    std::vector<oStringA> names;
    const oStringA path(folder.string().c_str());
    for (oDirectoryIterator it(path, oStringA("*.trd"), false); it.IsValid(); it.Next()) {
      if (!it.IsDirectory()) names.push_back(path + oStringA("/") + it.GetName());
    }
    return names;
  }

  std::filesystem::path folder;
  bool startedFiles = false;
};

CacheFolder& Folder() {
  static CacheFolder folder;
  return folder;
}

// Reading and parsing each file, nothing more.
void BM_ParseFilesWithXmlDocument(benchmark::State& state) {
  const std::vector<oStringA> names = Folder().List();
  size_t parsed = 0;
  for (auto _ : state) {
    parsed = 0;
    for (const oStringA& name : names) {
      oFile file(name, kFileRead, nullptr, TradeRouteCacheComponent::kFileBufferBytes);
      XmlDocument document;
      if (file.IsOpen() && document.LoadFromFile(&file, nullptr)) ++parsed;
      benchmark::DoNotOptimize(document);
    }
  }
  if (parsed != kFiles) state.SkipWithError("not every file parsed");
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ParseFilesWithXmlDocument)->Unit(benchmark::kMillisecond);

// The cache's load: the listing, the size check, the parse and the tables'
// checks and inserts, into fresh tables each time.
void BM_LoadCacheFilesAtActivation(benchmark::State& state) {
  Folder();
  uint32_t systems = 0;
  for (auto _ : state) {
    TradeRouteTables tables;
    for (const oStringA& name : Folder().List()) {
      oFile file(name, kFileRead, nullptr, TradeRouteCacheComponent::kFileBufferBytes);
      if (!file.IsOpen() || file.GetSize() > TradeRouteCacheComponent::kMaxDocumentBytes) continue;
      XmlDocument document;
      if (document.LoadFromFile(&file, nullptr)) tables.Load(document, kNow, kExpiry);
    }
    systems = tables.SystemCount();
    benchmark::DoNotOptimize(tables);
  }
  if (systems != kFiles) state.SkipWithError("not every file loaded");
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LoadCacheFilesAtActivation)->Unit(benchmark::kMillisecond);

}  // namespace
