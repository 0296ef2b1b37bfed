/*
 * Builds everything star system generation needs over a loaded galaxy, then generates systems,
 * times them and prints them as text. Start must succeed first: it makes the cell, name and
 * request lookups, reads the generator data and enters it all in one ServiceRegistry, where a
 * StarSystem finds its services. Generate, Time and ReadySystem each create a StarSystem, give it
 * a level and a key and step it until it is ready. The factory reports the draw counts to Counts,
 * from which Generate takes them for the dump. Bench calls Time from several threads, so Counts
 * and the authored list are guarded by mutexes.
 */
#include "tools/galaxydump/system_dump.h"
#include "tools/galaxydump/dump_text.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "galaxy/data/galaxy_model_queries.h"
#include "galaxy/generatordata/atmosphere_colours.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/planet_colours.h"
#include "galaxy/generatordata/reaction_table.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/name_search.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/stargen/authored_reader.h"
#include "galaxy/stargen/authored_star_lookup.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/stargen/system_generator_factory.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"
#include "tools/galaxydump/completion_dump.h"
#include "tools/standin_galaxy/authored_system_writer.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/standin_generator_data/standin_sources.h"

using dump_text::Append;

// The parts of a generation world (GenerationWorld::Parts holds them).
namespace generation_world {

// The galaxy service the generator sees. It counts as loaded from the start, and a null or
// unlisted name finds no authored record.
struct LoadedGalaxy : IGalaxy {
  bool IsLoaded() const override { return true; }
  // The authored systems handed to the world, by exact name.
  const void* AuthoredSystemRecord(const char* systemName) const override {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& entry : authored) {
      if (systemName != nullptr && entry.first == systemName) return entry.second;
    }
    return nullptr;
  }
  // Mutable because the const lookup locks it too. SetAuthoredSystem takes the same lock before it
  // changes the list.
  mutable std::mutex mutex;
  std::vector<std::pair<std::string, const AuthoredSystem*>> authored;
};

// The authored stars' catalogue: a star key is found by name, companions
// included, as the galaxy's name lookup finds it; then its request.
struct CatalogueStars final : IAuthoredStarLookup {
  // Without a key, or before Start has set both pointers, the answer is kNotFound. Otherwise the
  // name search gives an address and the star is read from that address.
  Answer StarOfKey(const char* key, SectorStar* out) const override {
    if (key == nullptr || search == nullptr || access == nullptr) return kNotFound;
    return AuthoredStarOfAddress(*access, search->FindSystemByName(key, true), out);
  }
  const SystemNameSearch* search = nullptr;
  SystemAccess* access = nullptr;
};

// Factions of the stand-in station data: every name is known.
struct StandInFactions : FactionLookup {
  bool IsReady() const override { return true; }
  // Hashes the name and keeps the low 16 bits, so an id is the same in every run but two names may
  // share one. For "A" the hash is 5381 * 33 + 65 = 177638, which leaves 46566. The name must not
  // be null.
  uint64_t FactionId(const char* name) const override {
    uint64_t h = 5381;
    for (const char* c = name; *c != 0; ++c) h = h * 33 + static_cast<unsigned char>(*c);
    return h & 0xFFFF;
  }
};

// The draw counts of each finished system, by system.
struct Counts final : IGenerationObserver {
  // Systems finish on several threads during a bench, hence the lock. The key is the system's
  // address in memory, so a count belongs to a system only while that object lives.
  void GenerationFinished(const StarSystem* system, uint64_t twister, uint64_t minstd) override {
    std::lock_guard<std::mutex> lock(mutex);
    draws[system] = {twister, minstd};
  }
  // Removes the entry as it reads it. A later StarSystem can be placed at the same address in
  // memory and would otherwise be given the counts of the earlier one. A system without an entry
  // gives zeros.
  std::pair<uint64_t, uint64_t> Take(const StarSystem* system) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = draws.find(system);
    if (found == draws.end()) return {0, 0};
    const auto value = found->second;
    draws.erase(found);
    return value;
  }
  std::mutex mutex;
  std::unordered_map<const StarSystem*, std::pair<uint64_t, uint64_t>> draws;
};

}  // namespace generation_world

// The order of the members matters, as they are destroyed from last to first: the factory and the
// registry go before the tables they point to, the kept cells before the cell cache, and the name
// search and access before the requests and names. A new member goes after whatever it refers to.
struct GenerationWorld::Parts {
  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemNames> names;
  std::unique_ptr<SystemRequestCache> requests;
  std::unique_ptr<SystemAccess> access;
  std::unique_ptr<GalaxyModelQueries> model;
  std::unique_ptr<SystemNameSearch> search;
  generation_world::CatalogueStars catalogueStars;
  LoadedPackedFile elementFile, compoundFile, reactionFile, stationFile, colourFile, metaFile;
  PeriodicTable elements;
  CompoundTable compounds;
  ReactionTable reactions;
  StationQuantTable quantities;
  StationNames stationNames;
  SystemMetaDataTable metaData;
  ColourSwatchCollection swatches;
  AtmosphereColours atmosphere;
  RingColourPalettes rings;
  std::unique_ptr<PlanetColours> planetColours;
  generation_world::StandInFactions factions;
  // The authored "Sol" once installed (outlives the galaxy's pointer to it).
  std::unique_ptr<AuthoredSystemImage> sol;
  generation_world::LoadedGalaxy galaxy;
  generation_world::Counts counts;
  ServiceRegistry registry;
  std::unique_ptr<SystemGeneratorFactory> factory;
  // Cells kept generated for the timing passes.
  std::vector<SectorCellRef> keptCells;
  // The class tables planet completion reads, held while the world lives.
  struct ClassTablesUse {
    // Set once the class tables are started, so the destructor stops them even when Start fails at
    // a later step, and leaves them alone when Start never ran.
    bool started = false;
    ~ClassTablesUse() {
      if (started) StopClassTables();
    }
  } classTables;
};

GenerationWorld::GenerationWorld() : parts_(new Parts) {}
GenerationWorld::~GenerationWorld() = default;

// Returns false with a text in error at the first failure. The objects made here are handed
// pointers into world, so world must outlive this object.
bool GenerationWorld::Start(standin::StandInWorld& world, const std::string& dataRoot, std::string* error) {
  Parts& p = *parts_;
  p.cells = std::make_unique<SectorCellCache>(64);
  GalaxyCellSources sources;
  sources.density = world.density;
  sources.stars = world.stars;
  sources.overrides = &world.overrides;
  p.cells->Bind(sources);
  p.names = std::make_unique<SystemNames>(world.regions ? &world.regionIndex : nullptr, world.stars);
  p.requests = std::make_unique<SystemRequestCache>(*p.cells, p.names.get(), nullptr);
  p.access =
      std::make_unique<SystemAccess>(*p.requests, world.stars, nullptr, std::vector<int32_t>{}, std::vector<int32_t>{});
  p.access->SetReady(true);
  p.model = std::make_unique<GalaxyModelQueries>(world.density, world.stars);
  p.search = std::make_unique<SystemNameSearch>(*world.stars, *world.density, world.regions,
                                                world.regions ? &world.regionIndex : nullptr, *p.cells);
  // The catalogue lookup can only answer once both pointers are set, which has to wait until the
  // search and the access exist.
  p.catalogueStars.search = p.search.get();
  p.catalogueStars.access = p.access.get();
  // The generator data's ratio tables (resonances and their zones).
  RegisterGeneratorDataTables();
  // The flag keeps a repeated Start from starting the tables twice, since the destructor stops
  // them once.
  if (!p.classTables.started) {
    StartClassTables();
    p.classTables.started = true;
  }

  const struct {
    const char* path;
    LoadedPackedFile* file;
  } files[] = {{standin::kPeriodicTablePath, &p.elementFile}, {standin::kCompoundsPath, &p.compoundFile},
               {standin::kReactionsPath, &p.reactionFile},    {standin::kStationGenerationPath, &p.stationFile},
               {standin::kPlanetColoursPath, &p.colourFile},  {standin::kSystemMetaDataPath, &p.metaFile}};
  // All six files are loaded before a table is built from them. The first one that fails ends
  // Start, with its path in the error.
  for (const auto& f : files) {
    oStringA message;
    const std::string path = dataRoot + "/" + f.path;
    if (!f.file->LoadFile(path.c_str(), &message)) {
      *error = path + ": " + message.Text();
      return false;
    }
  }
  // The table builders report their problems here instead of returning a result. The list is
  // checked after the colours are read, and a single note is enough to fail Start.
  std::vector<oStringA> notes;
  p.elements.Build(p.elementFile, &notes);
  // The compounds are built against the elements, so the periodic table has to come first.
  p.compounds.Build(p.compoundFile, p.elements, &notes);
  p.reactions.Build(p.reactionFile, &notes);
  p.quantities.Build(p.stationFile, p.factions, &notes);
  p.stationNames.Build(p.stationFile, p.factions, &notes);
  p.metaData.Build(p.metaFile, &notes);
  oStringA message;
  // The three reads share one message and stop at the first failure, so the text belongs to the
  // table that failed.
  if (!p.swatches.ReadFrom(p.colourFile, "Colours", &message) ||
      !p.atmosphere.ReadFrom(p.colourFile, "AtmosphereColours", &message) ||
      !p.rings.ReadFrom(p.colourFile, "RingPalettes", &message)) {
    *error = std::string("generator colours: ") + message.Text();
    return false;
  }
  p.planetColours = std::make_unique<PlanetColours>(&p.swatches);
  if (!notes.empty()) {
    *error = std::string("generator data: ") + notes.front().Text();
    return false;
  }
  // Finders return services as void*, so the address registered must be that of the very interface
  // the id stands for. The casts see to that: a class's interface part need not lie at the start
  // of the object. A service added here needs the same cast.
  p.registry.Register(InterfaceIdOf<IGalaxy>(), static_cast<IGalaxy*>(&p.galaxy));
  p.registry.Register(InterfaceIdOf<IPeriodicTable>(), static_cast<IPeriodicTable*>(&p.elements));
  p.registry.Register(InterfaceIdOf<ICompoundTable>(), static_cast<ICompoundTable*>(&p.compounds));
  p.registry.Register(InterfaceIdOf<IReactionTable>(), static_cast<IReactionTable*>(&p.reactions));
  p.registry.Register(InterfaceIdOf<IStationQuantTable>(), static_cast<IStationQuantTable*>(&p.quantities));
  p.registry.Register(InterfaceIdOf<IStationNames>(), static_cast<IStationNames*>(&p.stationNames));
  p.registry.Register(InterfaceIdOf<ISystemMetaData>(), static_cast<ISystemMetaData*>(&p.metaData));
  p.registry.Register(InterfaceIdOf<IAtmosphereColours>(), static_cast<IAtmosphereColours*>(&p.atmosphere));
  p.registry.Register(InterfaceIdOf<IPlanetColours>(), static_cast<IPlanetColours*>(p.planetColours.get()));
  p.registry.Register(InterfaceIdOf<RingColourPalettes>(), &p.rings);
  p.registry.Register(InterfaceIdOf<SystemAccess>(), p.access.get());
  p.registry.Register(InterfaceIdOf<GalaxyModelQueries>(), p.model.get());
  p.registry.Register(InterfaceIdOf<IAuthoredStarLookup>(), static_cast<IAuthoredStarLookup*>(&p.catalogueStars));
  // The factory is given the registry to find its services and the observer that collects draw
  // counts. It is then registered in that same registry, as a StarSystem is handed nothing but the
  // registry to find its generator.
  p.factory = std::make_unique<SystemGeneratorFactory>(&p.registry, &p.counts);
  p.registry.Register(InterfaceIdOf<IStarSystemGeneratorFactory>(),
                      static_cast<IStarSystemGeneratorFactory*>(p.factory.get()));
  return true;
}

const ServiceFinder* GenerationWorld::Services() const { return &parts_->registry; }

SystemRequestRef GenerationWorld::Request(SystemAddress address) const { return parts_->requests->GetSystem(address); }

// A name already in the list gets the new pointer, so each name has one entry. The name is copied
// but the system is not: it must stay alive while it is listed. Passing null makes lookups of that
// name find nothing again.
void GenerationWorld::SetAuthoredSystem(const char* name, const AuthoredSystem* system) {
  std::lock_guard<std::mutex> lock(parts_->galaxy.mutex);
  auto& list = parts_->galaxy.authored;
  for (auto& entry : list) {
    if (entry.first == name) {
      entry.second = system;
      return;
    }
  }
  list.emplace_back(name, system);
}

bool GenerationWorld::InstallAuthoredSol(std::string* error) {
  BlockBuilder block;
  const uint32_t root = standin::WriteAuthoredSystem(standin::StandInSol(), &block);
  const std::vector<uint8_t> bytes = standin::SlottedBytes(block);
  auto image = std::make_unique<AuthoredSystemImage>();
  oStringA readError;
  if (!image->Read(AuthoredBlockOver(bytes.data(), bytes.size(), root), &readError)) {
    *error =
        std::string("the authored \"Sol\" cannot be read: ") + (readError.Text() != nullptr ? readError.Text() : "");
    return false;
  }
  // The galaxy is pointed at the new image before sol takes it over. On a second install the
  // assignment destroys the old image, which by then is no longer listed.
  SetAuthoredSystem("Sol", image->System());
  parts_->sol = std::move(image);
  return true;
}

// The own layer wins: a service registered there hides the one of the same id below. Without a
// lower layer an unknown id gives null.
void* LayeredFinder::FindNewest(InterfaceId id) const {
  if (void* found = own_.FindNewest(id)) return found;
  return below_ != nullptr ? below_->FindNewest(id) : nullptr;
}

// The low 32 bits of the address become the key's low word. For address 10477373803 that is
// 10477373803 - 2 * 4294967296 = 1887439211. Addresses that differ only above those bits share a
// key.
void GenerationWorld::DefaultKey(SystemAddress address, uint32_t* low, uint32_t* high) {
  *low = static_cast<uint32_t>(address.Value());
  *high = 0;
}

namespace {

// Drives the make-ready steps with an unlimited budget; false when the
// system does not become ready within a generous number of steps (a cell
// generated by another thread makes a step wait).
bool MakeReady(StarSystem& system, float budgetSeconds = 1e30f) {
  // The limit turns a system that never becomes ready into a result the callers handle: Generate
  // prints "not ready", ReadySystem returns null and Time returns -1.
  for (int step = 0; step < 1000000; ++step) {
    if (system.MakeReadyStep(budgetSeconds)) return true;
  }
  return false;
}

}  // namespace

// Null services means this world's own registry; a caller can pass a LayeredFinder to replace some
// of them. A system that becomes ready at another level than the one asked for also gives null.
std::unique_ptr<StarSystem> GenerationWorld::ReadySystem(SystemAddress address, uint32_t level,
                                                         const ServiceFinder* services) {
  auto system = std::make_unique<StarSystem>(services != nullptr ? services : &parts_->registry, Request(address), 0);
  uint32_t low = 0, high = 0;
  DefaultKey(address, &low, &high);
  system->SetWantedLevel(level);
  system->SetSystemKey(low, high);
  if (!MakeReady(*system) || system->MadeLevel() != level) return nullptr;
  return system;
}

std::string GenerationWorld::Generate(SystemAddress address, uint32_t level, uint32_t keyLow, uint32_t keyHigh,
                                      float budgetSeconds) {
  Parts& p = *parts_;
  SystemRequestRef request = p.requests->GetSystem(address);
  StarSystem system(&p.registry, request, 0);
  system.SetWantedLevel(level);
  system.SetSystemKey(keyLow, keyHigh);
  const bool ready = MakeReady(system, budgetSeconds);
  // Taken before the check for readiness, so that no entry stays behind under the address of this
  // local system.
  const auto draws = p.counts.Take(&system);
  if (!ready) {
    char line[128];
    std::snprintf(line, sizeof line, "system %" PRIu64 ": not ready\n", address.Value());
    return line;
  }
  // The dump reads the bodies, so it has to be made before Reset.
  std::string text = DumpStarSystem(system, draws.first, draws.second);
  system.Reset();
  return text;
}

// Returns the seconds from creating the StarSystem until it is ready, or -1 when it does not get
// there. The request is fetched before the clock starts, so looking it up is not counted.
double GenerationWorld::Time(SystemAddress address, uint32_t level) {
  Parts& p = *parts_;
  SystemRequestRef request = p.requests->GetSystem(address);
  uint32_t low, high;
  DefaultKey(address, &low, &high);
  const auto start = std::chrono::steady_clock::now();
  StarSystem system(&p.registry, request, 0);
  system.SetWantedLevel(level);
  system.SetSystemKey(low, high);
  const bool ready = MakeReady(system);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The counts are not wanted here, but taking them keeps the map from growing over thousands of
  // timed systems.
  p.counts.Take(&system);
  system.Reset();
  return ready ? seconds : -1.0;
}

namespace {

// Counts only the time the calling thread spent on a processor. A thread's share can therefore
// only be read on that thread, as the workers in Bench do.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

// Collects up to count addresses around centre by searching spheres of 10, 20, 40 and so on up to
// 640. Each larger sphere starts from an empty list, as it contains the smaller one and would give
// the same systems again. Fewer addresses come back when the largest sphere does not hold enough.
std::vector<uint64_t> GenerationWorld::SampleAddresses(SystemAddress centre, uint32_t count) {
  Parts& p = *parts_;
  SystemRequestRef middle = p.requests->GetSystem(centre);
  // The request is resolved before its position is read.
  middle.Resolve();
  const oVector4 position = middle.GetPosition();
  std::vector<uint64_t> found;
  for (float radius = 10.0f; found.size() < count && radius <= 640.0f; radius *= 2.0f) {
    found.clear();
    // The filter is constructed in this buffer, not on the heap, so its destructor is called by
    // hand. The buffer serves the wide filter as well, which is why the first filter is destroyed
    // before the second is made.
    alignas(16) unsigned char storage[sizeof(SphereSystemFilter)];
    SphereSystemFilter* filter = p.access->MakeSphereFilter(storage, position, radius, 0xFFFFFFFFu, 0xFFFFFFFFu);
    GalaxySystemIterator it = GalaxySystemIterator::Start(filter);
    // The iterator from Begin serves as the stop value of the loop. The walk can also end earlier,
    // when Advance fails or the state becomes kEnded.
    const GalaxySystemIterator end = GalaxySystemIterator::Begin(filter);
    while (it != end && found.size() < count) {
      if (!it.Advance() || it.State() == GalaxySystemIterator::kEnded) break;
      const SystemRequestRef& r = it.Current();
      // Systems without a resolved star, or with a star kind of 44 or more, are left out of the
      // sample.
      if (r && r->Star() != nullptr && r->Star()->Kind() < 44) found.push_back(r.GetAddress().Value());
      it.Next();
    }
    filter->~SphereSystemFilter();
    // True in the last round, either with enough systems or with no larger sphere to try: at
    // radius 320 the next is 640 and the search goes on, at 640 it would be 1280 and the search
    // ends.
    if (found.size() >= count || radius * 2.0f > 640.0f) {
      // Keep every cell within reach of the sample's neighbour surveys.
      SphereSystemFilter* wide = p.access->MakeSphereFilter(storage, position, radius + 4.0f, 0xFFFFFFFFu, 0xFFFFFFFFu);
      GalaxySystemIterator keep = GalaxySystemIterator::Start(wide);
      // The callback captures nothing and gets the list through its context pointer. The
      // references pile up in keptCells and are held until the world is destroyed. The walk below
      // does nothing with the systems; it only makes the iterator pass through the cells.
      keep.KeepCells(
          [](void* context, const SectorCellRef& cell) {
            static_cast<std::vector<SectorCellRef>*>(context)->push_back(cell);
          },
          &p.keptCells);
      const GalaxySystemIterator stop = GalaxySystemIterator::Begin(wide);
      while (keep != stop) {
        if (!keep.Advance() || keep.State() == GalaxySystemIterator::kEnded) break;
        keep.Next();
      }
      wide->~SphereSystemFilter();
      break;
    }
  }
  return found;
}

// After the warm passes come three measured ones: one for the time of each system, one for the
// processor time on this thread and one shared by the worker threads. Each covers the same
// addresses, so the rates can be compared.
std::string GenerationWorld::Bench(const std::vector<uint64_t>& addresses, uint32_t level, uint32_t threads) {
  // Two warm passes: the cells, the requests and the heaps' caches.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t a : addresses) Time(SystemAddress(a), level);
  }
  std::vector<double> times;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t a : addresses) times.push_back(Time(SystemAddress(a), level));
  const double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
  // With 1000 systems the median is the entry at index 500 and p99 the one at index 990. The
  // minimum keeps the index within the list.
  const double p99 = sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  // Processor time of the passes: on a machine whose cores are busy with
  // other work the rates measure the machine; the processor time per system
  // shows whether the threads slow each other down.
  const double serialCpu = ThreadCpuSeconds();
  for (uint64_t a : addresses) Time(SystemAddress(a), level);
  const double cpuOne = ThreadCpuSeconds() - serialCpu;
  // Shared counter of the next address to do. Each fetch_add gives an index to one worker only, so
  // no system is done twice, and a worker that gets an index past the end stops. Slow systems thus
  // do not hold up a fixed share of the list.
  std::atomic<size_t> next{0};
  std::atomic<int64_t> cpuNanos{0};
  const auto parallelStart = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (uint32_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      const double begin = ThreadCpuSeconds();
      for (size_t k = next.fetch_add(1); k < addresses.size(); k = next.fetch_add(1))
        Time(SystemAddress(addresses[k]), level);
      cpuNanos.fetch_add(static_cast<int64_t>((ThreadCpuSeconds() - begin) * 1e9));
    });
  }
  // The workers use this function's variables by reference, so all must be joined before the
  // totals are read or the function returns.
  for (std::thread& thread : pool) thread.join();
  const double many = std::chrono::duration<double>(std::chrono::steady_clock::now() - parallelStart).count();
  const double cpuMany = static_cast<double>(cpuNanos.load()) * 1e-9;
  const double rateOne = addresses.size() / one;
  const double rateMany = addresses.size() / many;
  char text[512];
  // The rate per thread shows how well the work spreads: 4 threads reaching 3.20 times the single
  // rate give 0.80 per thread, and 1.00 would be no loss at all.
  std::snprintf(text, sizeof text,
                "bench level %u systems %zu median %.1f us p99 %.1f us one thread %.0f systems/s %u threads %.0f "
                "systems/s (%.2f x one thread, %.2f per thread) processor time per system %.1f us on one thread, "
                "%.1f us on %u\n",
                level, addresses.size(), median * 1e6, p99 * 1e6, rateOne, threads, rateMany, rateMany / rateOne,
                rateMany / rateOne / threads, cpuOne / addresses.size() * 1e6, cpuMany / addresses.size() * 1e6,
                threads);
  return text;
}

namespace {

// Called only for bodies with a parent. The caller prints the spin line itself for the others.
void OrbitLines(const SystemBody& b, std::string* out) {
  const ::Orbit& o = b.GetOrbit();
  Append(out, "  orbit a=%a e=%a period=%a M=%a r=%a cosv=%a angles=%a,%a,%a\n", o.semiMajorAxis, o.eccentricity,
         o.period, o.meanAnomaly, o.radius, o.cosTrueAnomaly, o.angles[0], o.angles[1], o.angles[2]);
  Append(out, "  spin tilt=%a rate=%a influence=%a\n", b.spin.tilt, b.spin.rotationRate, b.influenceRadius);
}

}  // namespace

// Floating point values are printed with %a, in hexadecimal, so no digit is lost to rounding and
// two dumps can be compared as text. A WideFloat is printed as its mantissa and exponent for the
// same reason.
std::string DumpStarSystem(const StarSystem& system, uint64_t twisterDraws, uint64_t minstdSteps) {
  std::string out;
  Append(&out, "system %" PRIu64 " \"%s\" level %u bodies %u draws %" PRIu64 " minstd %" PRIu64 "\n",
         system.Address().Value(), system.DisplayName().Text(), system.MadeLevel(), system.BodyTable().Count(),
         twisterDraws, minstdSteps);
  const oMatrix44d& f = system.OrientationFrame();
  Append(&out, "frame");
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) Append(&out, " %a", f.rows[r][c]);
  }
  Append(&out, "\n");
  const SurveyTotals& survey = system.Survey();
  // A system with no surveyed nodes gets no survey line at all, not a line of zeros.
  if (survey.nodeCount != 0) {
    Append(&out, "survey nodes %u sums", survey.nodeCount);
    for (const WideFloat& w : survey.sums) Append(&out, " %d:%d", w.mantissa, w.exponent);
    Append(&out, " entries");
    for (const ScoreEntry& e : survey.scoreEntries) {
      Append(&out, " %d:%d/%d:%d/%d:%d", e.value.mantissa, e.value.exponent, e.settlementGrade.mantissa,
             e.settlementGrade.exponent, e.capacity.mantissa, e.capacity.exponent);
    }
    Append(&out, "\n");
  }
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const SystemBody* b = entry.body;
    // A parent of -1 marks a body that has none.
    Append(&out, "body %u kind %u parent %d \"%s\"\n", b->BodyId(), b->Kind(),
           b->Parent() != nullptr ? static_cast<int>(b->Parent()->BodyId()) : -1, b->name.Text());
    // The kind alone decides which class the body is cast to, and static_cast does not check it. A
    // new branch must name the class that is really created for that kind.
    if (b->Kind() == kBodyStar) {
      const StarBody* s = static_cast<const StarBody*>(b);
      Append(&out, "  star radius=%a mass=%a luminosity=%a temperature=%a kind %d class \"%s\"\n",
             static_cast<double>(s->radius), static_cast<double>(s->mass), static_cast<double>(s->luminosity),
             static_cast<double>(s->temperature), s->starKind, s->classText.Text());
    } else if (b->Kind() == kBodyPairCentre) {
      Append(&out, "  pair mass=%a\n", static_cast<double>(static_cast<const PairCentreBody*>(b)->totalMass));
    } else if (b->Kind() == kBodyPlanet) {
      const PlanetBody* p = static_cast<const PlanetBody*>(b);
      Append(&out, "  planet radius=%a mass", p->radius.Get());
      for (const WideFloat& w : p->massComposition) Append(&out, " %d:%d", w.mantissa, w.exponent);
      Append(&out, " values");
      for (double v : p->values) Append(&out, " %a", v);
      Append(&out, "\n");
      AppendRenderValues(&out, p->render);
    } else if (b->Kind() == kBodyRing || b->Kind() == kBodyBelt) {
      // Rings and belts share one class, and so one line format; the kind in the body line tells
      // them apart.
      const RingBody* r = static_cast<const RingBody*>(b);
      Append(&out, "  disc inner=%a outer=%a thickness=%a mass", r->innerRadius, r->outerRadius, r->thickness);
      for (const WideFloat& w : r->mass) Append(&out, " %d:%d", w.mantissa, w.exponent);
      Append(&out, " class");
      for (uint32_t w : r->classBlock) Append(&out, " %u", w);
      Append(&out, "\n");
    } else if (b->Kind() == kBodyKind5) {
      Append(&out, "  comet radius=%a\n", static_cast<const Kind5Body*>(b)->radius);
    } else if (b->Kind() == kBodyStation) {
      const StationBody* st = static_cast<const StationBody*>(b);
      // A services value of -2 means that the station has no services object.
      Append(&out,
             "  station id=%" PRIu64 " radius=%a present=%u slot=%u population=%" PRIu64 " cluster=%u services=%" PRId64
             "\n",
             st->stationId, st->radius.Get(), st->present, st->slot, st->population,
             static_cast<unsigned>(st->inCluster.Get()), st->services ? st->services->id : int64_t{-2});
      // The information bytes are printed only for systems made at level 2 or above.
      if (system.MadeLevel() >= 2) {
        Append(&out, "  information");
        for (uint8_t byte : st->information) Append(&out, " %02x", byte);
        Append(&out, "\n");
      }
    } else if (b->Kind() == kBodyCluster) {
      const ClusterBody* c = static_cast<const ClusterBody*>(b);
      Append(&out, "  cluster size=%a core=%a at %a,%a,%a mass", c->size.Get(), c->coreRadius, c->position[0],
             c->position[1], c->position[2]);
      for (const WideFloat& w : c->mass) Append(&out, " %d:%d", w.mantissa, w.exponent);
      Append(&out, "\n");
    }
    if (b->Parent() != nullptr)
      OrbitLines(*b, &out);
    else
      Append(&out, "  spin tilt=%a rate=%a influence=%a\n", b->spin.tilt, b->spin.rotationRate, b->influenceRadius);
    // Printed for every body, whatever its kind, and closes the body's entry.
    Append(&out, "  score");
    for (const WideFloat& w : b->score) Append(&out, " %d:%d", w.mantissa, w.exponent);
    Append(&out, "\n");
  }
  return out;
}
