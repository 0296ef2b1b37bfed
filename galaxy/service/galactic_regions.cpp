/*
 * Gathers system, station and body names and the region spheres in small steps, then publishes a
 * name search and a region index for the queries. ReadinessPhase1 resolves the services and
 * subscribes Update, which runs BuildStep until Finish sets built_. state_ is the running stage
 * and resume_ the item within it, so a step that returns early goes on at the same item next time.
 * The prefetch slots hold the metadata systems first and the authored ones after them, and states
 * 1 and 3 rely on that order. Before the build, queries answer from the star catalogue or with a
 * neutral value.
 */
#include "galaxy/service/galactic_regions.h"

#include <strings.h>

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "galaxy/data/star_data.h"
#include "galaxy/generatordata/station_names_interface.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/service/authored_star_system.h"
#include "galaxy/service/galaxy_system.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_visitor.h"

namespace {

// Starting capacities, not limits: both lists may grow past them.
constexpr uint32_t kSystemNameReserve = 1000;
constexpr uint32_t kOtherNameReserve = 10000;
constexpr const char* kRegionsName = "GalaxyRegions:grx";
constexpr const char* kAutoPrefix = "[auto]";

template <class I>
void ResolveRegionService(ComponentBase& component, InterfaceRef<I>& ref) {
  // A reference that is already resolved is left alone, so the readiness phase can call this on
  // every poll.
  if (ref.ref.IsResolved()) return;
  if (GameObject* owner = component.GetOwner()) owner->ResolveInHierarchy(ref.ref);
}

// Lower-case order; a name sorts before a longer one that begins with it.
bool LessNoCase(const NameEntry& a, const NameEntry& b) { return strcasecmp(a.name.Text(), b.name.Text()) < 0; }

// Whether a body name enters the other-name list of a system.
bool KeepBodyName(const char* name, const oStringA& systemName) {
  const size_t length = std::strlen(name);
  // The prefix is matched in any case, so "[AUTO] 3" is dropped as well.
  if (length >= 6 && strncasecmp(name, kAutoPrefix, 6) == 0) return false;
  const size_t own = static_cast<size_t>(systemName.Length());
  // A comparison of zero characters always matches, so without this case an unnamed system would
  // lose all its body names; here just the empty ones go.
  if (own == 0) return length != 0;
  // In a system named "Sol", both "Sol b" and "solar" are dropped, while "Earth" and the shorter
  // "So" are kept.
  return !(length >= own && strncasecmp(name, systemName.Text(), own) == 0);
}

// Appends the name and binding of each visited resource tagged "system" whose loaded data can be
// found. It returns true for skipped resources too. The vector belongs to the caller and must
// outlive the collector.
class StarSystemCollector final : public ResourceVisitor {
 public:
  explicit StarSystemCollector(std::vector<std::pair<oStringA, BoundResource>>* found) : found_(found) {}
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo*) override {
    if (tag == nullptr || strcasecmp(tag, "system") != 0) return true;
    BoundResource bound;
    if (FindLoadedData(data, &bound)) found_->emplace_back(oStringA(name != nullptr ? name : ""), bound);
    return true;
  }

 private:
  std::vector<std::pair<oStringA, BoundResource>>* found_;
};

}  // namespace

const UpdatePass<GalacticRegions, &GalacticRegions::updateSlot_, float, &GalacticRegions::Update>
    GalacticRegions::kUpdatePass;

GalacticRegions::GalacticRegions(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // With -1 everywhere, LevelOfLetter answers "no level" until readiness phase 1 fills in the
  // letters.
  for (int32_t& level : letterLevels_) level = -1;
}

GalacticRegions::~GalacticRegions() {
  // subscribed_ is cleared by OnDeactivated, so a component that was deactivated first does not
  // unsubscribe twice.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  prefetch_.Clear();
  // The search is owned through the bare atomic pointer, so it has to be deleted by hand; null
  // before the build is fine.
  delete search_.load(std::memory_order_acquire);
}

void GalacticRegions::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGalacticRegion>(registry, static_cast<IGalacticRegion*>(this), clearing);
  RegisterInterface<IAuthoredStarLookup>(registry, static_cast<IAuthoredStarLookup*>(this), clearing);
}

void GalacticRegions::OnAttached() { OpenFile(); }

// Runs on attach and again from readiness phase 1, so a galaxy that is not there yet, or has no
// name yet, is picked up by a later call.
void GalacticRegions::OpenFile() {
  if (file_.IsOpen()) return;
  ResolveRegionService(*this, galaxy_);
  IGalaxy* galaxy = galaxy_.Get();
  if (service_.load(std::memory_order_relaxed) == nullptr) {
    // The release store pairs with the acquire loads in FindByName and StarOfKey, which may run on
    // other threads.
    service_.store(dynamic_cast<GalaxySystem*>(galaxy), std::memory_order_release);
  }
  // The galaxy's name is a folder in the path, so nothing is opened until there is one.
  if (galaxy == nullptr || galaxy->GetGalaxyName() == nullptr || galaxy->GetGalaxyName()[0] == '\0') return;
  file_.Open(oStringA::FromFormat("%s%s/%s", GalaxySystem::kGalaxiesFolder, galaxy->GetGalaxyName(),
                                  "GalaxyRegions/GalaxyRegions"));
}

// A finished build keeps its index, lists and search, so queries still answer after this.
void GalacticRegions::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  subscribed_ = false;
  prefetch_.Clear();
  authored_.clear();
}

bool GalacticRegions::ReadinessPhase1(ReadinessReporter& reporter) {
  // The setup at the end of this method runs once; later polls stop here.
  if (namingReady_) return true;
  OpenFile();
  // With no galaxy there is no path to open, so the wait is put down to the galaxy and not to the
  // file.
  if (!file_.IsOpen() && galaxy_.Get() == nullptr) return AppendInterfaceWait(reporter, *this, galaxy_);
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  ResolveRegionService(*this, metaData_);
  ResolveRegionService(*this, stationQuantities_);
  ResolveRegionService(*this, stationNames_);
  ResolveRegionService(*this, access_);
  // Each service is checked before returning, so one poll reports everything that is still awaited
  // instead of the first item alone.
  bool waiting = false;
  if (metaData_.Get() == nullptr || !metaData_.Get()->IsReady()) {
    waiting = true;
    AppendInterfaceWait(reporter, *this, metaData_);
  }
  if (stationQuantities_.Get() == nullptr || !stationQuantities_.Get()->IsReady()) {
    waiting = true;
    AppendInterfaceWait(reporter, *this, stationQuantities_);
  }
  IGalaxy* galaxy = galaxy_.Get();
  // A missing star-systems file counts as settled: State0 then finds no authored systems and the
  // build goes on without them.
  if (!galaxy->IsStarSystemsFileLoaded() && !galaxy->IsStarSystemsFileMissing()) {
    waiting = true;
    ResourceOverlay* handle = galaxy->GetStarSystemsFileHandle();
    // A load state of -1 is reported as a failure with the galaxy's name, but the phase still
    // answers not ready.
    if (handle != nullptr && handle->GetLoadState() == -1) {
      reporter.AddReason(oStringA("The star-systems file of ") + oStringA(galaxy->GetGalaxyName()) +
                         oStringA(" failed to load"));
    } else {
      AppendInterfaceWait(reporter, *this, galaxy_);
    }
  }
  if (stationNames_.Get() == nullptr || !stationNames_.Get()->IsReady()) {
    waiting = true;
    AppendInterfaceWait(reporter, *this, stationNames_);
  }
  if (access_.Get() == nullptr || !access_.Get()->IsReady()) {
    waiting = true;
    AppendInterfaceWait(reporter, *this, access_);
  }
  if (waiting) return false;
  systemNames_.reserve(kSystemNameReserve);
  otherNames_.reserve(kOtherNameReserve);
  // If the subscription yields null the flag stays false, and no unsubscribe is tried later.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass) != nullptr;
  // Both cases map to the same level: 'a' and 'A' give 0, 'c' gives 2, 'H' gives 7. The ninth byte
  // of levelLetters_ stays zero, so LevelLetters returns the terminated string "abcdefgh".
  for (int32_t level = 0; level < 8; ++level) {
    letterLevels_['a' + level] = level;
    letterLevels_['A' + level] = level;
    levelLetters_[level] = static_cast<char>('a' + level);
  }
  namingReady_ = true;
  return true;
}

bool GalacticRegions::ReadinessPhase4(ReadinessReporter&) {
  file_.Close();
  return true;
}

int32_t GalacticRegions::LevelOfLetter(char letter) const {
  // Where char is signed, byte 0xE9 is -23 and would index before the array; as unsigned it is
  // 233, fails the range check and gives -1.
  const auto index = static_cast<unsigned char>(letter);
  return index < 128 ? letterLevels_[index] : -1;
}

bool GalacticRegions::Update(float) {
  // Until naming is ready this returns false without work; after the build it returns true without
  // work.
  if (!namingReady_ || built_) return built_;
  return BuildStep(kStepSeconds);
}

// Does one of two jobs per call: the first reads the regions and returns false, the second lists
// the systems and returns true. The split lets BuildStep check the clock in between.
bool GalacticRegions::State0() {
  if (!regionsRead_) {
    ResourceRef ref(oStringA(kRegionsName), file_.Node());
    BoundResource bound;
    if (FindBoundResource(ref, &bound)) {
      oStringA error;
      root_ = GalaxyRegions::Bind(bound.data, bound.size, &error);
      if (root_ != nullptr) index_.MapRegions(*root_);
    }
    // Set even when the resource is not found or Bind refuses it, so the build continues with no
    // regions mapped and does not retry each frame.
    regionsRead_ = true;
    return false;
  }
  if (!authoredVisited_) {
    IGalaxy* galaxy = galaxy_.Get();
    auto* service = dynamic_cast<GalaxySystem*>(galaxy);
    std::vector<std::pair<oStringA, BoundResource>> found;
    if (galaxy != nullptr && galaxy->GetStarSystemsFileNode() != nullptr && galaxy->IsStarSystemsFileLoaded()) {
      StarSystemCollector collector(&found);
      galaxy->GetStarSystemsFileNode()->Visit(&collector);
    }
    if (auto* table = dynamic_cast<SystemMetaDataTable*>(metaData_.Get())) {
      // The addresses of the table's records are kept, not copies, so the records must stay in
      // place until state 3 has finished.
      table->ForEach([&](const SystemMetaData& data) { metaRecords_.push_back(&data); });
    }
    // The metadata systems, then the authored ones: the requests of both
    // are resolved on the worker queue ahead of the items that read them.
    std::vector<SystemAddress> addresses;
    for (const void* record : metaRecords_) {
      addresses.push_back(SystemAddress(static_cast<const SystemMetaData*>(record)->address));
    }
    const StarData* catalogue = service != nullptr ? service->Catalogue() : nullptr;
    for (auto& [name, resource] : found) {
      // An address is added even without a catalogue, so that slots and systems stay in step. With
      // 3 metadata systems and 2 authored ones, slots 0 to 2 are the metadata and slots 3 and 4
      // are authored_[0] and authored_[1].
      addresses.push_back(catalogue != nullptr ? catalogue->FindByName(name.Text(), false) : SystemAddress());
      authored_.push_back({resource, SystemRequestRef()});
    }
    prefetch_.Start(access_.Get(), service != nullptr ? service->GetWorkerQueue() : nullptr, addresses);
    authoredVisited_ = true;
  }
  return true;
}

bool GalacticRegions::BuildStep(double allowanceSeconds) {
  const int64_t start = GetPerformanceCounter();
  bool first = true;
  // The clock before every item: the first item of a frame always runs.
  auto stop = [&] {
    // The flag belongs to the call, not to a stage, so a call that crosses into the next stage
    // gets no second free item. With an allowance of 0 the first item runs and the next check
    // stops once the counter has moved.
    if (first) {
      first = false;
      return false;
    }
    return TicksToSeconds(GetPerformanceCounter() - start) > allowanceSeconds;
  };
  while (state_ < 4) {
    if (state_ == 0) {
      while (!(regionsRead_ && authoredVisited_)) {
        if (stop()) return false;
        State0();
      }
      state_ = 1;
      // resume_ indexes a different list in each stage, so it goes back to 0 at every change of
      // state.
      resume_ = 0;
    } else if (state_ == 1) {
      for (; resume_ < metaRecords_.size(); ++resume_) {
        if (stop()) return false;
        const auto& data = *static_cast<const SystemMetaData*>(metaRecords_[resume_]);
        SystemRequestRef request;
        if (!prefetch_.Take(resume_, &request)) return false;  // its cell is still being made
        const oStringA name = request.GetName();
        // A system without a name is left out of this list, but its stations are still named
        // below.
        if (!name.IsEmpty()) systemNames_.push_back({name, SystemAddress(data.address)});
        // A new set for each system: station names are kept apart within one system, not across
        // systems.
        oHashSet<oStringA> used;
        for (const SystemStationEntry& station : data.stations) {
          bool gaveUp = false;
          const oStringA stationName =
              stationNames_.Get()->UniqueName(station.id, station.primaryEconomy, station.secondaryEconomy,
                                              data.faction, data.population, false, used, &gaveUp);
          used.FindOrInsert(stationName);
          otherNames_.push_back({stationName, SystemAddress(data.address)});
        }
      }
      state_ = 2;
      resume_ = 0;
    } else if (state_ == 2) {
      // The spheres are made once; a stage spread over several frames must not make them again
      // while resume_ points into them.
      if (!spheresMade_) {
        index_.MakeSpheres();
        spheresMade_ = true;
      }
      // Returns the index to go on from; a value below the sphere count means the time ran out.
      resume_ = index_.InsertSpheres(resume_, stop);
      if (resume_ < index_.SphereCount()) return false;
      state_ = 3;
      resume_ = 0;
    } else if (state_ == 3) {
      for (; resume_ < authored_.size(); ++resume_) {
        if (stop()) return false;
        AuthoredSystem& system = authored_[resume_];
        // An item can be revisited over several frames while its request resolves, so taken makes
        // sure the request is fetched from its slot just once.
        if (!system.taken) {
          if (!prefetch_.Take(static_cast<uint32_t>(metaRecords_.size()) + resume_, &system.request)) return false;
          system.taken = true;
        }
        // An empty request, or an address with no star, adds no names and does not hold up the
        // build.
        if (!system.request || system.request->State() == SystemRequest::kNoStar) continue;
        if (system.request->State() == SystemRequest::kUnresolved) system.request.Resolve();
        if (system.request->State() != SystemRequest::kResolved) return false;  // again next frame
        const oStringA systemName = system.request.GetName();
        const SystemAddress address = system.request.GetAddress();
        // The result is not checked: a refused resource adds no names and the loop moves on.
        authored_star_system::WalkNames(system.resource, [&](const char* name) {
          if (KeepBodyName(name, systemName)) otherNames_.push_back({oStringA(name), address});
        });
      }
      // Cleared no earlier than here, because state 3 uses the number of metadata records as the
      // offset of its prefetch slots.
      metaRecords_.clear();
      prefetch_.Clear();
      state_ = 4;
    } else {
      break;
    }
  }
  Finish();
  return true;
}

void GalacticRegions::Finish() {
  // The sort is stable, so names that differ only in case keep the order in which they were
  // gathered.
  std::stable_sort(systemNames_.begin(), systemNames_.end(), LessNoCase);
  std::stable_sort(otherNames_.begin(), otherNames_.end(), LessNoCase);
  authored_.clear();
  systemList_.clear();
  otherList_.clear();
  // Filled after the sort, so the search receives its entries in sorted order.
  for (const NameEntry& e : systemNames_) systemList_.push_back({e.name.Text(), e.address.Value()});
  for (const NameEntry& e : otherNames_) otherList_.push_back({e.name.Text(), e.address.Value()});
  auto* service = dynamic_cast<GalaxySystem*>(galaxy_.Get());
  // Without a catalogue and density map no search is published, yet the build still counts as done
  // and FindByName keeps to its fallback.
  if (service != nullptr && service->Catalogue() != nullptr && service->Density() != nullptr) {
    names_ = ::SystemNames(&index_, service->Catalogue());
    auto* search = new SystemNameSearch(*service->Catalogue(), *service->Density(), root_, &index_, service->Cells());
    // Bare pointers into the vectors are passed, so adding to either list afterwards could leave
    // them stale.
    search->SetLists(systemList_.data(), static_cast<uint32_t>(systemList_.size()), otherList_.data(),
                     static_cast<uint32_t>(otherList_.size()));
    // The exchange comes after SetLists, so a thread that loads the pointer sees a search with its
    // lists in place. It also frees the search it replaces, if there was one.
    delete search_.exchange(search, std::memory_order_acq_rel);
    service->AttachRegions(&index_, this);
  }
  built_ = true;
}

SystemAddress GalacticRegions::FindSystemByName(const char* name, bool includeCompanions) {
  return FindByName(name, includeCompanions);
}

SystemAddress GalacticRegions::FindByName(const char* name, bool includeCompanions) const {
  if (name == nullptr) return SystemAddress();
  if (const SystemNameSearch* search = search_.load(std::memory_order_acquire)) {
    return search->FindSystemByName(name, includeCompanions);
  }
  // The catalogue is bound before the galaxy's access is ready.
  GalaxySystem* service = service_.load(std::memory_order_acquire);
  const StarData* catalogue = service != nullptr && service->Access().IsReady() ? service->Catalogue() : nullptr;
  if (catalogue == nullptr) return SystemAddress();
  const SystemAddress found = catalogue->FindByName(name, includeCompanions);
  // Star names go first; the catalogue designation is tried when no name matches.
  return found.IsNull() ? catalogue->FindCatalogueDesignation(name) : found;
}

IAuthoredStarLookup::Answer GalacticRegions::StarOfKey(const char* key, SectorStar* out) const {
  GalaxySystem* service = service_.load(std::memory_order_acquire);
  // service_ is null until OpenFile has found the galaxy, so an early call from a generator ends
  // here.
  if (key == nullptr || service == nullptr || !service->Access().IsReady()) return kNotFound;
  return AuthoredStarOfAddress(service->Access(), FindByName(key, true), out);
}

void GalacticRegions::BuildSystemName(oStringA* name, SystemAddress address, uint16_t x, uint16_t y, uint16_t z) const {
  names_.BuildSystemName(name, address, x, y, z);
}

void GalacticRegions::SearchNames(const char* query, oArray<oStringA>* results, uint32_t wanted, SystemAddress near,
                                  bool skipOtherNames) {
  // Before the search is published the results are left untouched.
  if (SystemNameSearch* search = search_.load(std::memory_order_acquire)) {
    search->SearchNames(query, results, wanted, near, skipOtherNames);
  }
}

bool GalacticRegions::IsCellCentreInRegion(SystemAddress cell) const {
  // Before the build no cell counts as inside a region.
  return built_ && index_.IsCellCentreInRegion(cell);
}

bool GalacticRegions::IsOutsideUnflaggedRegions(SystemRequestRef request) const {
  const oVector4 p = request.GetPosition();
  const float point[3] = {p.x(), p.y(), p.z()};
  // The position has been copied out, so the reference is let go before the index is searched.
  request = SystemRequestRef();
  // Before the build the answer is true: with no regions known, each point lies outside them.
  return !built_ || index_.IsOutsideUnflaggedRegions(point);
}

void GalacticRegions::ListRegions(std::vector<RegionListing>* out) const {
  // Emptied before the built_ check, so an early caller gets an empty list and not its old
  // entries.
  out->clear();
  if (!built_) return;
  out->reserve(index_.SphereCount());
  for (uint32_t i = 0; i < index_.SphereCount(); ++i) {
    const RegionSphere& sphere = index_.Sphere(i);
    RegionListing entry;
    for (int k = 0; k < 3; ++k) entry.centre[k] = sphere.centre[k];
    entry.extent = sphere.radiusSquared;
    for (int k = 0; k < 4; ++k) entry.colour[k] = kRegionColour[k];
    out->push_back(entry);
  }
}

uint16_t GalacticRegions::RegionOfPosition(const float point[3]) const {
  // Gives 0 until the build is done.
  return built_ ? index_.RegionOfPosition(point) : 0;
}

uint16_t GalacticRegions::RegionOfRequest(SystemRequestRef request) const {
  const oVector4 p = request.GetPosition();
  const float point[3] = {p.x(), p.y(), p.z()};
  request = SystemRequestRef();
  return RegionOfPosition(point);
}
