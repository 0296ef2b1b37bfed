// The item database: FindItem over 10,000 items against a std::unordered_map
// keyed by the case-folded name (the query folded too), and the data
// manager's frame with 10,000 units at rest against the same frame with 10.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

// The benchmarks here generate item names, put them either in a real item database on disk or in a
// hash map, and look them up with queries whose case differs from the stored names. Systems brings
// the engine services up, BenchWorld builds the database on top of them, and the timed loops start
// only after both are ready. Names do not repeat for i below 100003, because that modulus is
// prime; i = 13 gives BenchItem_2944.
std::string Name(int i) { return "BenchItem_" + std::to_string(i * 7919 % 100003); }

// A database of count items without data folders under a folder of its own.
class BenchWorld {
 public:
  explicit BenchWorld(int count) {
    // The count is part of the folder name, so worlds of different sizes do not share files.
    folder_ = std::filesystem::temp_directory_path() / ("item_bench_" + std::to_string(count));
    std::filesystem::create_directories(folder_ / "Win32" / "Items");
    std::string source = "<ObjectPack>";
    for (int i = 0; i < count; ++i) {
      source += "<Item name=\"" + Name(i) + "\"><Null/><Null/><U32>0</U32></Item>";
      names.push_back(Name(i));
    }
    source += "</ObjectPack>";
    PackWriterOutput out;
    std::string error;
    if (!CompileObjectPack(source, out, &error) || !out.WriteFiles((folder_ / "Win32/Items/Bench_Instance").string())) {
      std::abort();
    }
    oStringA root;
    NormalisePath(root, oStringA(folder_.string().c_str()));
    database = std::make_unique<ItemDatabase>(root);
    database->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    // Comparing the entry count as well as the result stops a partly filled database from being
    // measured.
    if (!database->BuildDatabase(nullptr) || database->Entries().size() != static_cast<size_t>(count)) std::abort();
  }
  ~BenchWorld() {
    // The held data references go first, then the database gets up to eight teardown attempts,
    // ending at the first that returns true. The folder is removed only after the database is
    // gone.
    refs.clear();
    for (int i = 0; i < 8 && !database->TearDown(nullptr); ++i) {
    }
    database.reset();
    std::filesystem::remove_all(folder_);
  }
  std::unique_ptr<ItemDatabase> database;
  std::vector<std::string> names;
  std::vector<ItemDataRef> refs;

 private:
  std::filesystem::path folder_;
};

struct Systems {
  // A Systems object must be declared before any BenchWorld, so that reverse destruction order
  // takes the world down while the services still run.
  Systems() {
    oFileSystem::StartUp(true);
    ResourceSystem::Init(512);
    RegisterItemDatabaseTypes();
  }
  ~Systems() {
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
};

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Queries in mixed case, in an order unlike the map's.
std::vector<std::string> Queries(const std::vector<std::string>& names) {
  std::vector<std::string> queries;
  for (size_t i = 0; i < names.size(); ++i) {
    // 31 shares no factor with 10000, so each name is queried once per round, in strides: i = 323
    // picks name 13.
    std::string q = names[(i * 31) % names.size()];
    q[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(q[0])));
    q[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(q[1])));
    queries.push_back(q);
  }
  return queries;
}

void BM_FindItem(benchmark::State& state) {
  Systems systems;
  BenchWorld world(10000);
  const std::vector<std::string> queries = Queries(world.names);
  size_t i = 0;
  for (auto _ : state) {
    ItemHandle item = world.database->FindItem(queries[i].c_str());
    benchmark::DoNotOptimize(item.Entry());
    if (++i == queries.size()) i = 0;
  }
}
BENCHMARK(BM_FindItem);

void BM_UnorderedMapFoldedName(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back(Name(i));
  std::vector<int> values(names.size());
  std::unordered_map<std::string, int*> map;
  // The map stores pointers into values, which is sized beforehand and must not grow afterwards.
  for (size_t n = 0; n < names.size(); ++n) map.emplace(Folded(names[n]), &values[n]);
  const std::vector<std::string> queries = Queries(names);
  size_t i = 0;
  for (auto _ : state) {
    // Folding, with its string copy, is timed as part of the lookup. Each query folds to a stored
    // key, so the iterator is never end().
    auto it = map.find(Folded(queries[i]));
    benchmark::DoNotOptimize(it->second);
    if (++i == queries.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFoldedName);

// The manager's frame with every unit loaded and held: nothing to visit.
void BM_DataFrameAtRest(benchmark::State& state) {
  Systems systems;
  BenchWorld world(static_cast<int>(state.range(0)));
  // Keeping these references for the whole run holds the units; without them the frame would not
  // be measured at rest.
  for (ItemEntry* entry : world.database->Entries()) world.refs.push_back(ItemHandle::FromEntry(entry).GetDataRef());
  // These untimed updates let pending work settle, and the check after them aborts rather than
  // time a manager that is still busy.
  for (int f = 0; f < 4; ++f) world.database->UpdateAll();
  if (world.database->Manager().PendingCount() != 0) std::abort();
  for (auto _ : state) world.database->UpdateAll();
}
BENCHMARK(BM_DataFrameAtRest)->Arg(10)->Arg(10000);

}  // namespace
