/*
 * Opens the overrides file of the galaxy that IGalaxy names, indexes its records once it has
 * loaded, then answers look-ups by address. Attaching makes the first try to open the file and
 * each run of readiness phase 1 tries again, so the galaxy may turn up late. Until ready_ is set
 * the look-ups answer null or false. Authored data is read on demand against the resource block
 * that phase 1 stored, into a cache behind one mutex.
 */
#include "galaxy/service/system_overrides_component.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "galaxy/service/authored_star_system.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {
constexpr const char* kGalaxiesFolder = "Win32/Shared/Kilnstar/Galaxies/";
constexpr const char* kOverridesName = "Overrides:overridex";
// Where an override record's authored-system record begins.
constexpr uint64_t kAuthoredOffset = 60;
}  // namespace

// The mutex guards both the block and the map. The images sit behind pointers, so one already read
// stays in place while others are added, and the const AuthoredData can fill the cache through
// authored_.
struct SystemOverridesComponent::AuthoredCache {
  std::mutex lock;
  AuthoredBlock block;
  // By system address; a refused record is remembered as none.
  std::map<uint64_t, std::unique_ptr<AuthoredSystemImage>> images;
};

SystemOverridesComponent::SystemOverridesComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), authored_(std::make_unique<AuthoredCache>()) {}

SystemOverridesComponent::~SystemOverridesComponent() {
  {
    // The images and the block go before the file closes, since they were made from its loaded
    // data.
    std::lock_guard<std::mutex> guard(authored_->lock);
    authored_->images.clear();
    authored_->block = AuthoredBlock();
  }
  file_.Close();
}

void SystemOverridesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISystemOverrides>(registry, this, clearing);
  registry.Register(InterfaceIdOf<SystemOverrideIndex>(), clearing ? nullptr : &index_);
}

void SystemOverridesComponent::OnAttached() { OpenFile(); }

void SystemOverridesComponent::OpenFile() {
  if (file_.IsOpen()) return;
  if (!galaxy_.ref.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(galaxy_.ref);
  }
  IGalaxy* galaxy = galaxy_.Get();
  // Returning with the file still closed is no failure: phase 1 comes back here. For a galaxy
  // named X the path ends in Galaxies/X/Overrides/Overrides.
  if (galaxy == nullptr) return;
  const char* name = galaxy->GetGalaxyName();
  if (name == nullptr || name[0] == '\0') return;
  file_.Open(oStringA::FromFormat("%s%s/%s", kGalaxiesFolder, name, "Overrides/Overrides"));
}

bool SystemOverridesComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (ready_) return true;
  OpenFile();
  if (!file_.IsOpen()) {
    if (galaxy_.Get() == nullptr) return AppendInterfaceWait(reporter, *this, galaxy_);
    // The galaxy is there but gave no name, or the open did not take, so the file states the wait.
    return file_.AppendWait(reporter);
  }
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  ResourceRef ref(oStringA(kOverridesName), file_.Node());
  BoundResource bound;
  if (FindBoundResource(ref, &bound)) {
    oStringA error;
    const SystemOverrides* root = SystemOverrides::Bind(bound.data, bound.size, &error);
    // A refusal leaves ready_ false, so the look-ups stay shut and each later run binds again and
    // reports the reason.
    if (root == nullptr) {
      return reporter.AddReason(oStringA::FromFormat("Overrides in %s refused: %s", file_.Path().Text(), error.Text()));
    }
    index_.Add(*root);
    std::lock_guard<std::mutex> guard(authored_->lock);
    authored_->block = authored_star_system::BlockOf(bound);
  }
  // A file without an "OverrideData" resource has no overrides.
  ready_ = true;
  return true;
}

bool SystemOverridesComponent::ReadinessPhase4(ReadinessReporter&) {
  {
    std::lock_guard<std::mutex> guard(authored_->lock);
    authored_->images.clear();
    authored_->block = AuthoredBlock();
  }
  file_.Close();
  return true;
}

const OverrideRecord* SystemOverridesComponent::GetOverride(SystemAddress address) const {
  return ready_ ? index_.GetOverride(address) : nullptr;
}

bool SystemOverridesComponent::HasOverridesInCell(SystemAddress cell) const {
  return ready_ && index_.HasOverridesInCell(cell);
}

const void* SystemOverridesComponent::AuthoredData(SystemAddress address) const {
  const OverrideRecord* record = GetOverride(address);
  if (record == nullptr) return nullptr;
  // The lock is held through the read, so threads asking for one system at once read it a single
  // time.
  std::lock_guard<std::mutex> guard(authored_->lock);
  auto found = authored_->images.find(address.Value());
  if (found == authored_->images.end()) {
    std::unique_ptr<AuthoredSystemImage> image;
    const AuthoredBlock& block = authored_->block;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(record);
    // The record lies in the block it was indexed from; its authored part
    // is read against that block, its slots addresses in the file's space.
    if (block.base != nullptr && at >= block.base + block.start &&
        at + sizeof(OverrideRecord) <= block.base + block.end) {
      AuthoredBlock own = block;
      // A record 1000 bytes past the base gets root 1060. Working on a copy keeps the shared block
      // unchanged for the next record.
      own.root = static_cast<uint64_t>(at - block.base) + kAuthoredOffset;
      own.rootless = true;
      image = std::make_unique<AuthoredSystemImage>();
      oStringA error;
      if (!image->Read(own, &error)) {
        std::fprintf(stderr, "SystemOverridesComponent: authored data of the override of system %llu refused: %s\n",
                     static_cast<unsigned long long>(address.Value()), error.Text());
        image.reset();
      }
    }
    found = authored_->images.emplace(address.Value(), std::move(image)).first;
  }
  return found->second != nullptr ? found->second->System() : nullptr;
}
