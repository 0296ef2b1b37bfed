#include "client/client_resources.h"

#include <new>

#include "client/client_skeletons.h"
#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/models/model2_resource.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/renderer/fragment_material.h"
#include "src/core/app/app_config.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "src/core/xml/xml_document.h"

namespace {

void* LookUpActivityFactory(uint32_t classKey) { return FindActivityFactory(classKey); }

// The stand-in sets mounted in the core node's last slots (searched after
// the base overlay and the start-up groups), each when the root folder
// holds it, until the game's data comes: the ship prototypes in the last
// slot; the travel set (the cruising ship, the drop's and the tunnel's
// objects and machines) in the slot before it; the station set (what the
// base's "StandInStation" is made with: its pads, services object and
// module base) before that.
struct StandInSet {
  const char* name;
  uint32_t slot;
};
constexpr StandInSet kStandInSets[] = {
    {"StandInShips", ResourceStartup::kNodeSlots - 1},
    {"StandInTravel", ResourceStartup::kNodeSlots - 2},
    {"StandInStations", ResourceStartup::kNodeSlots - 3},
};
constexpr uint32_t kStandInSetCount = sizeof kStandInSets / sizeof kStandInSets[0];
// The stand-in AI sets, in a node of their own in the slot before the
// station set (the slots before it hold the built-in resource objects): the
// AI set (the AI ships, their units' machines and tactics), its groups (the
// pilot states, group kinds, members and formations) and the traffic set
// (the locations' traffic keepers and the ship models their roles choose
// from), searched in that order.
constexpr const char* kStandInAISets[] = {"StandInAI", "StandInAIGroups", "StandInTraffic"};
constexpr uint32_t kStandInAISetCount = sizeof kStandInAISets / sizeof kStandInAISets[0];
constexpr uint32_t kStandInAISlot = ResourceStartup::kNodeSlots - 4;

// Whether the root folder holds "<name>.ovl" (the normalised root ends
// without a separator).
bool HasOverlayFile(const oStringA& root, const char* name) {
  oStringA file;
  CombinePath(file, root, oStringA(name) + ".ovl", 0);
  return oFileSystem::Exists(file);
}

}  // namespace

void ClientResourceSettings::Read(const XmlElement* documentRoot, oStringA* notes) {
  if (documentRoot == nullptr) return;
  const XmlElementRef section = XmlElementRef(const_cast<XmlElement*>(documentRoot)).FindChild("Resources");
  if (!section.IsValid()) return;
  SettingsSection s(section.Element(), notes);
  s.noted = SettingNotes::kClampsOnly;
  ReadSettingUIntClamped(s, "ArenaMB", arenaMegabytes, 1, kMaxArenaMegabytes);
  ReadSettingString(s, "RootFolder", rootFolder);
  ReadSettingString(s, "BaseOverlay", baseOverlay);
  ReadSettingUIntClamped(s, "FrameBudgetMicroseconds", frameBudgetMicroseconds, kMinFrameBudgetMicroseconds,
                         kMaxFrameBudgetMicroseconds);
}

struct ClientResources::State {
  JobQueue* queue = nullptr;
  PrototypeResourceType* prototypes = nullptr;
  StateMachineResourceType* machines = nullptr;
  ActivityFactoryType* factories = nullptr;
  ResourceStartup startup;
  ResourceOverlay* standInSets[kStandInSetCount] = {};
  ResourceOverlayNode* aiNode = nullptr;
  ResourceOverlay* aiSets[kStandInAISetCount] = {};
  bool headlessModels = false;
};

ClientResources::ClientResources() = default;

ClientResources::~ClientResources() { Stop(); }

bool ClientResources::Start(const ClientResourceSettings& settings, const oStringA& folder, uint32_t queueCapacity,
                            uint32_t queueMask, oStringA* log) {
  if (started_) return true;
  settings_ = settings;
  if (!ResourceSystem::Init(settings.arenaMegabytes)) {
    if (log != nullptr) {
      *log = oStringA::FromFormat("Resources: the system did not start (ArenaMB %u); running without resources",
                                  settings.arenaMegabytes);
    }
    return false;
  }
  started_ = true;
  state_ = new State();
  ResourceManager* manager = ResourceManager::Get();
  oStringA root;
  NormalisePath(root, folder + settings.rootFolder);
  manager->rootFolder = root;
  if (JobSystem* jobs = JobSystem::Instance()) {
    state_->queue = jobs->CreateQueueNamed("Application.ResourceQueue", queueCapacity, queueMask, 1);
    if (state_->queue != nullptr) manager->SetQueue(state_->queue);
  }
  state_->prototypes = new PrototypeResourceType();
  state_->machines = new StateMachineResourceType();
  state_->factories = new ActivityFactoryType();
  RegisterTextResourceType();
  RegisterParticleResourceType();
  // The base overlay carries materials (the fog volumes'); they load now
  // and the renderer builds their pass effects once it starts.
  RegisterFragmentMaterialType();
  ClientSkeletonListener::Instance().Add();
  ActivityFactoryType::SetLookup(&LookUpActivityFactory);
  state_->startup.Start(settings.baseOverlay.IsEmpty() ? nullptr : settings.baseOverlay.Text());
  for (uint32_t i = 0; i < kStandInSetCount && state_->startup.Node() != nullptr; ++i) {
    if (!HasOverlayFile(root, kStandInSets[i].name)) continue;
    state_->standInSets[i] = MountOverlay(state_->startup.Node(), kStandInSets[i].slot, kStandInSets[i].name);
  }
  for (uint32_t i = 0; i < kStandInAISetCount && state_->startup.Node() != nullptr; ++i) {
    if (!HasOverlayFile(root, kStandInAISets[i])) continue;
    if (state_->aiNode == nullptr) {
      state_->aiNode = ResourceSystem::NewOverlayNode(kStandInAISetCount);
      if (state_->aiNode == nullptr) break;
      state_->startup.Node()->SetSlot(kStandInAISlot, state_->aiNode);
    }
    state_->aiSets[i] = MountOverlay(state_->aiNode, i, kStandInAISets[i]);
  }
  manager->ProcessQueue();
  if (log != nullptr && !settings.baseOverlay.IsEmpty()) {
    ResourceOverlay* base = state_->startup.BaseOverlay();
    const int32_t loadState = base != nullptr ? base->GetLoadState() : -1;
    *log = oStringA::FromFormat("Resources: base overlay \"%s\" %s", settings.baseOverlay.Text(),
                                loadState == 2   ? "loaded"
                                : loadState == 1 ? "loading"
                                                 : "failed to load");
    const oStringA failure = BaseOverlayFailure();
    if (!failure.IsEmpty()) {
      log->AppendCString(": ");
      log->Append(failure);
    }
  }
  return true;
}

oStringA ClientResources::BaseOverlayFailure() const {
  if (!started_ || settings_.baseOverlay.IsEmpty()) return oStringA();
  ResourceOverlay* base = state_->startup.BaseOverlay();
  if (base == nullptr) return settings_.baseOverlay + oStringA(": the overlay could not be opened");
  if (base->GetLoadState() != -1) return oStringA();
  const ResourceLoadInfo* info = base->LoadInfo();
  const oStringA text = info != nullptr ? info->FailureText() : oStringA();
  return text.IsEmpty() ? base->Path() + oStringA(": the load failed") : text;
}

void ClientResources::Frame() {
  if (started_) ResourceStartup::ServiceFrame(settings_.frameBudgetMicroseconds);
}

void ClientResources::Stop() {
  if (!started_) return;
  started_ = false;
  for (uint32_t i = 0; i < kStandInSetCount; ++i) {
    if (state_->standInSets[i] != nullptr) {
      UnmountOverlay(state_->startup.Node(), kStandInSets[i].slot, &state_->standInSets[i]);
    }
  }
  if (state_->aiNode != nullptr) {
    for (uint32_t i = 0; i < kStandInAISetCount; ++i) {
      if (state_->aiSets[i] != nullptr) UnmountOverlay(state_->aiNode, i, &state_->aiSets[i]);
    }
    state_->startup.Node()->SetSlot(kStandInAISlot, nullptr);
    state_->aiNode->Release();
    state_->aiNode = nullptr;
  }
  state_->startup.Stop();
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
  if (state_->headlessModels) {
    UnregisterModelTypes();
    state_->headlessModels = false;
  }
  ActivityFactoryType::SetLookup(nullptr);
  ClientSkeletonListener::Instance().Remove();
  UnregisterFragmentMaterialType();
  UnregisterParticleResourceType();
  UnregisterTextResourceType();
  delete state_->factories;
  delete state_->machines;
  delete state_->prototypes;
  // The loader's last jobs run before the system goes; the queue after it.
  if (state_->queue != nullptr) {
    const uint32_t fence = state_->queue->CloseBatch();
    if (fence != 0) state_->queue->WaitForFence(fence, kJobWaitHelp);
  }
  ResourceSystem::Shutdown();
  DestroyJobQueue(state_->queue, kJobWaitHelp);
  delete state_;
  state_ = nullptr;
}

void ClientResources::UseHeadlessModelTypes() {
  if (started_ && !state_->headlessModels) state_->headlessModels = RegisterHeadlessModelTypes();
}

ResourceOverlayNode* ClientResources::CoreNode() const { return started_ ? state_->startup.Node() : nullptr; }
ResourceOverlay* ClientResources::BaseOverlay() const { return started_ ? state_->startup.BaseOverlay() : nullptr; }
ResourceRef* ClientResources::RootReference() const { return started_ ? &state_->startup.RootGameObject() : nullptr; }
PrototypeResourceType& ClientResources::Prototypes() const { return *state_->prototypes; }
StateMachineResourceType& ClientResources::Machines() const { return *state_->machines; }
