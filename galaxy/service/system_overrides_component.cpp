#include "galaxy/service/system_overrides_component.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {
constexpr const char* kGalaxiesFolder = "Win32/Shared/Kilnstar/Galaxies/";
constexpr const char* kOverridesName = "Overrides:overridex";
}  // namespace

SystemOverridesComponent::SystemOverridesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

SystemOverridesComponent::~SystemOverridesComponent() { file_.Close(); }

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
    return file_.AppendWait(reporter);
  }
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  ResourceRef ref(oStringA(kOverridesName), file_.Node());
  BoundResource bound;
  if (FindBoundResource(ref, &bound)) {
    oStringA error;
    const SystemOverrides* root = SystemOverrides::Bind(bound.data, bound.size, &error);
    if (root == nullptr) {
      return reporter.AddReason(oStringA::FromFormat("Overrides in %s refused: %s", file_.Path().Text(), error.Text()));
    }
    index_.Add(*root);
  }
  // A file without an "OverrideData" resource has no overrides.
  ready_ = true;
  return true;
}

bool SystemOverridesComponent::ReadinessPhase4(ReadinessReporter&) {
  file_.Close();
  return true;
}

const OverrideRecord* SystemOverridesComponent::GetOverride(SystemAddress address) const {
  return ready_ ? index_.GetOverride(address) : nullptr;
}

bool SystemOverridesComponent::HasOverridesInCell(SystemAddress cell) const {
  return ready_ && index_.HasOverridesInCell(cell);
}
