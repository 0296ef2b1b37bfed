/*
 * Opens the two files of the configured galaxy, binds the density map and star catalogue found in
 * the first, and answers density, name, override and header queries from them. OnAttached starts
 * both loads, BindGalaxyData is repeated until everything is bound and marks access_ ready as its
 * last step, and WaitForRelease closes the files once no request or cell is left. Authored systems
 * come from the second file on demand and are kept in a locked cache that is emptied before that
 * file closes.
 */
#include "galaxy/service/galaxy_system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "engine/objects/game_object.h"
#include "galaxy/service/authored_star_system.h"
#include "galaxy/service/system_overrides_component.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {

constexpr uint32_t kWorkerQueueEntries = 256;
constexpr const char* kDensityName = "MilkyWay:gdm";
constexpr const char* kCatalogueName = "StarData:sdbx";

// Copies the list so that the access rules own their ids. A null list gives an empty vector
// whatever the count says.
std::vector<int32_t> CopyIds(const Ptr32<const int32_t>& ids, uint32_t count) {
  const int32_t* values = ids.Get();
  if (values == nullptr) return {};
  return std::vector<int32_t>(values, values + count);
}

const GalaxySystemParams* ParamsOf(const void* data) { return static_cast<const GalaxySystemParams*>(data); }

}  // namespace

// Member order matters: requests_ takes cells_ and the address of names_, and access_ takes
// requests_, so each must be declared after what it uses. Null data gives a cell reserve of 0, no
// galaxy name and empty id lists.
GalaxySystem::GalaxySystem(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      params_(ParamsOf(data)),
      cells_(params_ != nullptr ? params_->cellReserve : 0),
      requests_(cells_, &names_, nullptr),
      access_(requests_, nullptr, this,
              params_ != nullptr ? CopyIds(params_->lockedIds, params_->lockedCount) : std::vector<int32_t>(),
              params_ != nullptr ? CopyIds(params_->restrictedIds, params_->restrictedCount) : std::vector<int32_t>()),
      authoredCache_(std::make_unique<AuthoredCache>()) {
  if (params_ != nullptr) {
    if (const char* name = params_->galaxyName.Get()) galaxyName_ = oStringA(name);
    serverVariant_ = params_->serverVariant != 0;
  }
  if (owner != nullptr) owner->Resolve(overrides_.ref);
  // Without a job system the component still constructs, and GetWorkerQueue returns null. The
  // thread mask is sampled once, here.
  if (JobSystem* jobs = JobSystem::Instance()) {
    workerQueue_ = jobs->CreateQueueNamed(kWorkerQueueName, kWorkerQueueEntries,
                                          gWorkerThreadsMask.load(std::memory_order_relaxed), 1);
  }
}

GalaxySystem::~GalaxySystem() {
  DestroyJobQueue(workerQueue_, 0);
  workerQueue_ = nullptr;
  galaxyFile_.Close();
  CloseStarSystems();
}

// Authored systems by lower-case name, with the lock guarding the map. A null image records a name
// that was looked up without a usable result, so it is neither read nor reported again.
struct GalaxySystem::AuthoredCache {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<AuthoredSystemImage>> images;
};

// Ends the life of the records AuthoredSystemRecord handed out: callers must not keep such a
// pointer past this call. The images go first, while the file they were read from is still open.
void GalaxySystem::CloseStarSystems() {
  if (authoredCache_ != nullptr) {
    std::lock_guard<std::mutex> guard(authoredCache_->lock);
    authoredCache_->images.clear();
  }
  starSystemsFile_.Close();
}

// Returns a pointer into a cached image, which the cache keeps owning. A call made before the file
// is loaded returns null without touching the cache, so the name can still be found later.
const void* GalaxySystem::AuthoredSystemRecord(const char* systemName) const {
  if (systemName == nullptr || systemName[0] == '\0' || !starSystemsFile_.IsLoaded() || authoredCache_ == nullptr) {
    return nullptr;
  }
  std::string key(systemName);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes. "SOL" and "Sol" share one key.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The lock is held across the read as well, so two threads asking for the same new name read it
  // once and the second gets the first one's result.
  std::lock_guard<std::mutex> guard(authoredCache_->lock);
  auto found = authoredCache_->images.find(key);
  if (found == authoredCache_->images.end()) {
    // Read once; a refused resource is remembered as none.
    std::unique_ptr<AuthoredSystemImage> image;
    ResourceRef ref(oStringA(systemName) + oStringA(":system"), starSystemsFile_.Node());
    BoundResource bound;
    if (FindBoundResource(ref, &bound)) {
      image = std::make_unique<AuthoredSystemImage>();
      oStringA error;
      if (!authored_star_system::Read(bound, image.get(), &error)) {
        std::fprintf(stderr, "GalaxySystem: authored system \"%s\" refused: %s\n", systemName, error.Text());
        image.reset();
      }
    }
    found = authoredCache_->images.emplace(key, std::move(image)).first;
  }
  return found->second != nullptr ? found->second->System() : nullptr;
}

// Null can mean that the overrides service is absent or not ready yet, as well as that the address
// has no authored data.
const void* GalaxySystem::OverrideAuthoredRecord(SystemAddress address) const {
  ISystemOverrides* overrides = Overrides();
  return overrides != nullptr && overrides->IsReady() ? overrides->AuthoredData(address) : nullptr;
}

// The casts select the matching base subobject, whose address can differ from that of the
// component under multiple inheritance. model_ is registered by address while still empty;
// BindGalaxyData later assigns into the same object, so holders need no second registration.
void GalaxySystem::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<SystemAccess>(registry, &access_, clearing);
  RegisterInterface<IGalaxyModel>(registry, static_cast<IGalaxyModel*>(this), clearing);
  RegisterInterface<IStarCatalogueInfo>(registry, static_cast<IStarCatalogueInfo*>(this), clearing);
  RegisterInterface<IGalaxy>(registry, static_cast<IGalaxy*>(this), clearing);
  RegisterInterface<IGalaxySectors>(registry, static_cast<IGalaxySectors*>(this), clearing);
  RegisterInterface<IGalaxySettings>(registry, static_cast<IGalaxySettings*>(&settings_), clearing);
  registry.Register(InterfaceIdOf<GalaxyModelQueries>(), clearing ? nullptr : &model_);
}

// The map value has 15 fraction bits: 16384 / 32768 gives 0.5.
float GalaxySystem::VolumeDensity(SystemAddress cell) const {
  return density_ == nullptr ? 0.0f : static_cast<float>(density_->PopulationMapValue(cell)) / 32768.0f;
}

float GalaxySystem::SecondVolumeValue(SystemAddress cell) const {
  return density_ == nullptr ? 0.0f : static_cast<float>(density_->VerticalFraction(cell)) / 32768.0f;
}

uint32_t GalaxySystem::SectorDensity(SystemAddress cell) const {
  return density_ == nullptr ? 0u : density_->VerticalFraction(cell);
}

// Works in runs of at most 64 cells so that the integer results fit in fixed stack buffers; 150
// cells take runs of 64, 64 and 22. Both output arrays must have room for n floats.
void GalaxySystem::ColumnVolumeValues(const SystemAddress* cells, size_t n, float* volume, float* second) const {
  if (density_ == nullptr) {
    std::fill(volume, volume + n, 0.0f);
    std::fill(second, second + n, 0.0f);
    return;
  }
  uint32_t population[64], vertical[64];
  for (size_t at = 0; at < n; at += 64) {
    const size_t count = std::min<size_t>(n - at, 64);
    density_->ColumnValues(cells + at, count, population, vertical);
    for (size_t k = 0; k < count; ++k) {
      volume[at + k] = static_cast<float>(population[k]) / 32768.0f;
      second[at + k] = static_cast<float>(vertical[k]) / 32768.0f;
    }
  }
}

// Plane density may exceed one in fixed point, so it is capped: 49152 / 32768 is 1.5 and returns
// 1.
float GalaxySystem::StarProbability(SystemAddress cell) const {
  if (density_ == nullptr) return 0.0f;
  return std::min(1.0f, static_cast<float>(density_->PlaneDensity(cell)) / 32768.0f);
}

// The galaxy name serves as both folder and file name: "MilkyWay" with the server variant ends in
// "MilkyWay/MilkyWayServer". The path carries no extension.
oStringA GalaxySystem::GalaxyFilePath(const char* galaxyName, bool serverVariant) {
  if (galaxyName == nullptr || galaxyName[0] == '\0') return oStringA();
  return oStringA::FromFormat("%s%s/%s%s", kGalaxiesFolder, galaxyName, galaxyName, serverVariant ? "Server" : "");
}

oStringA GalaxySystem::StarSystemsFilePath(const char* galaxyName) {
  if (galaxyName == nullptr || galaxyName[0] == '\0') return oStringA();
  return oStringA::FromFormat("%s%s/StarSystems/StarSystems", kGalaxiesFolder, galaxyName);
}

// The flag makes repeated calls harmless. The result of opening the galaxy file is not tested
// here, because BindGalaxyData reports a failed open through AppendWait.
void GalaxySystem::OnAttached() {
  if (filesOpened_ || galaxyName_.IsEmpty()) return;
  filesOpened_ = true;
  galaxyFile_.Open(GalaxyFilePath(galaxyName_.Text(), serverVariant_));
  starSystemsFile_.Open(StarSystemsFilePath(galaxyName_.Text()));
}

// Separates an absent file from one that exists but failed to load: only after a failed load is
// the disk checked, and a file that is present gives false. The extension is added here because
// the stored path has none.
bool GalaxySystem::IsStarSystemsFileMissing() const {
  if (!starSystemsFile_.HasFailed()) return false;
  ResourceManager* manager = ResourceManager::Get();
  const oStringA root = manager != nullptr ? manager->rootFolder : oStringA();
  return !oFileSystem::Exists(root + starSystemsFile_.Path() + oStringA(".ovl"));
}

// Reads the name straight from the loaded resource on each call, without the image cache or its
// lock.
oStringA GalaxySystem::AuthoredSystemName(const char* systemName) const {
  if (systemName == nullptr || systemName[0] == '\0' || !starSystemsFile_.IsLoaded()) return oStringA();
  ResourceRef ref(oStringA(systemName) + oStringA(":system"), starSystemsFile_.Node());
  BoundResource bound;
  if (!FindBoundResource(ref, &bound)) return oStringA();
  return authored_star_system::SystemName(bound);
}

// The attempt in the constructor can come before the service is registered, so an unresolved
// reference is tried again on each call. The const_cast lets const queries do this late lookup.
ISystemOverrides* GalaxySystem::Overrides() const {
  if (!overrides_.ref.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->Resolve(const_cast<ServiceRef&>(overrides_.ref));
  }
  return overrides_.Get();
}

// Repeated until it returns true. Each earlier exit gives its reason while density_, catalogue_
// and the cells are still untouched, so the next attempt starts afresh. With no galaxy name it
// keeps reporting that reason and access_ does not become ready.
bool GalaxySystem::BindGalaxyData(ReadinessReporter& reporter) {
  if (access_.IsReady()) return true;
  if (galaxyName_.IsEmpty()) return reporter.AddReasonText("No galaxy is configured: no galaxy file is opened");
  if (!galaxyFile_.IsLoaded()) return galaxyFile_.AppendWait(reporter);
  // The cells place authored systems: they wait for a present overrides
  // service to finish its index.
  ISystemOverrides* overrides = Overrides();
  if (overrides != nullptr && !overrides->IsReady()) {
    return reporter.AddReason(oStringA("Waiting for interface ") + oStringA(ISystemOverrides::kInterfaceName));
  }
  BoundResource density;
  BoundResource catalogue;
  ResourceRef densityRef(oStringA(kDensityName), galaxyFile_.Node());
  ResourceRef catalogueRef(oStringA(kCatalogueName), galaxyFile_.Node());
  if (!FindBoundResource(densityRef, &density)) {
    return reporter.AddReason(oStringA::FromFormat("%s holds no \"MilkyWay\"", galaxyFile_.Path().Text()));
  }
  if (!FindBoundResource(catalogueRef, &catalogue)) {
    return reporter.AddReason(oStringA::FromFormat("%s holds no \"StarData\"", galaxyFile_.Path().Text()));
  }
  oStringA error;
  const GalaxyDensityMap* map = GalaxyDensityMap::Bind(density.data, density.size, &error);
  if (map == nullptr) {
    return reporter.AddReason(oStringA::FromFormat("\"MilkyWay\" refused: %s", error.Text()));
  }
  StarData* stars = StarData::Bind(const_cast<uint8_t*>(catalogue.data), catalogue.size, &error);
  if (stars == nullptr) {
    return reporter.AddReason(oStringA::FromFormat("\"StarData\" refused: %s", error.Text()));
  }
  // Done before the catalogue is passed to the names, cells and queries, so none of them meets it
  // without its name tables.
  stars->PrepareNameTables();
  density_ = map;
  catalogue_ = stars;
  catalogueSize_ = catalogue.size;
  // Assigned in place: requests_ has held the address of names_ since construction.
  names_ = SystemNames(nullptr, stars);
  GalaxyCellSources sources;
  sources.density = map;
  sources.stars = stars;
  if (overrides != nullptr) {
    // The index belongs to the concrete component, not to the interface. With another
    // implementation of the service, the cells are bound without an override index.
    if (auto* component = dynamic_cast<SystemOverridesComponent*>(overrides)) sources.overrides = &component->Index();
  }
  cells_.Bind(sources);
  model_ = GalaxyModelQueries(map, stars);
  access_.BindCatalogue(stars);
  // Must stay last. Other threads test this readiness before generating, so all the bindings above
  // have to be complete when it turns true.
  access_.SetReady(true);
  return true;
}

// Reports one container at a time, requests before the cells they are built on. With 3 requests
// and 5 cells it reports the 3 requests until they are gone, then whatever cells remain.
bool GalaxySystem::WaitForRelease(ReadinessReporter& reporter) {
  if (const uint32_t requests = requests_.Count(); requests != 0) {
    return reporter.AppendContainerWait("m_systemRequests", requests);
  }
  if (const uint32_t cells = cells_.CellCount(); cells != 0) {
    return reporter.AppendContainerWait("m_sectors", cells);
  }
  if (!galaxyName_.IsEmpty()) {
    galaxyFile_.Close();
    CloseStarSystems();
  }
  return true;
}

// The three name queries return an empty string until the catalogue is bound, so no query runs on
// a null catalogue.
oStringA GalaxySystem::NameFromNumberInClass(uint64_t number, uint32_t nameClass) const {
  return catalogue_ != nullptr ? catalogue_->NameFromNumberInClass(number, nameClass) : oStringA();
}

oStringA GalaxySystem::FormatGeneratedName(uint64_t number, uint32_t nameClass) const {
  return catalogue_ != nullptr ? Queries().FormatGeneratedName(number, nameClass) : oStringA();
}

oStringA GalaxySystem::GeneratedName(uint64_t number) const {
  return catalogue_ != nullptr ? Queries().GeneratedName(number) : oStringA();
}

bool GalaxySystem::HasOverridesInCell(SystemAddress cell) const {
  ISystemOverrides* overrides = Overrides();
  return overrides != nullptr && overrides->HasOverridesInCell(cell);
}

// Null stands for no override as well as for no service; HasOverride relies on this.
const OverrideRecord* GalaxySystem::GetOverride(SystemAddress address) const {
  ISystemOverrides* overrides = Overrides();
  return overrides != nullptr ? overrides->GetOverride(address) : nullptr;
}

// Reads a field at a byte offset from the start of the catalogue block, or gives zero when the
// block is too short: a 4-byte value at 148 needs at least 152 bytes. memcpy avoids any alignment
// or aliasing demand on the address.
template <class T>
T GalaxySystem::HeaderValue(uint32_t offset) const {
  T value{};
  if (catalogue_ == nullptr || catalogueSize_ < offset + sizeof(T)) return value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(catalogue_) + offset, sizeof(T));
  return value;
}

int32_t GalaxySystem::HeaderInt144() const { return HeaderValue<int32_t>(144); }
int32_t GalaxySystem::HeaderInt148() const { return HeaderValue<int32_t>(148); }
float GalaxySystem::HeaderFloat140() const { return HeaderValue<float>(140); }
uint32_t GalaxySystem::HeaderWord100() const { return HeaderValue<uint32_t>(100); }
uint32_t GalaxySystem::HeaderWord104() const { return HeaderValue<uint32_t>(104); }

// The acquire load pairs with the release store in SetRegionSource, so a thread that sees the
// pointer also sees the source as it was before publication. Region 0 is returned while none is
// set.
uint16_t GalaxySystem::RegionOfPosition(const float point[3]) const {
  const IRegionOfPosition* source = regionSource_.load(std::memory_order_acquire);
  return source != nullptr ? source->RegionOfPosition(point) : 0;
}

// Has no effect before the catalogue is bound and remembers nothing, so it must be called after
// BindGalaxyData has succeeded. regionNames_ is filled before requests_ gets its address, and
// being a member it stays valid as long as requests_ does.
void GalaxySystem::AttachRegions(const RegionIndex* index, const IRegionOfPosition* regions) {
  if (catalogue_ == nullptr) return;
  regionNames_ = SystemNames(index, catalogue_);
  requests_.SetNames(&regionNames_);
  SetRegionSource(regions);
}
