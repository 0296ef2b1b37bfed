#include "src/core/streaming/resource_streaming_component.h"

#include <algorithm>

#include "engine/objects/interface_names.h"

namespace {

const ResourceStreamingConfig kNoConfig = {nullptr, 0, 0.0f, ""};

}  // namespace

ResourceStreamingComponent::ResourceStreamingComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      config_(data != nullptr ? static_cast<const ResourceStreamingConfig*>(data) : &kNoConfig),
      mainGroup_(oStringA(config_->mainGroup != nullptr ? config_->mainGroup : "")),
      lineGroup_(oStringA("Resource"), oStringA("Streaming")) {
  ApplyVideoMemory(0);
}

ResourceStreamingComponent::~ResourceStreamingComponent() {
  LeaveStreamingList(slot_, PassKey());
  lineGroup_.Clear();
  for (StreamingManager* manager : managers_) delete manager;
}

const UpdatePassInvoker& ResourceStreamingComponent::PassKey() {
  static const UpdatePass<ResourceStreamingComponent, &ResourceStreamingComponent::slot_, const StreamingPassArgument&,
                          &ResourceStreamingComponent::ComponentPass>
      key;
  return key;
}

uint64_t ResourceStreamingComponent::GpuBudgetFor(const StreamingBudgetEntry& entry, uint64_t videoMemoryBytes) {
  const uint64_t videoMB = videoMemoryBytes >> 20;
  // The largest threshold not above the video memory.
  const StreamingGpuTier* chosen = nullptr;
  for (uint32_t i = 0; entry.tiers != nullptr && i < entry.tierCount; ++i) {
    const StreamingGpuTier& tier = entry.tiers[i];
    if (tier.videoMemoryMB <= videoMB && (chosen == nullptr || tier.videoMemoryMB > chosen->videoMemoryMB)) {
      chosen = &tier;
    }
  }
  if (chosen == nullptr || chosen->gpuBudgetMB == 0) return kDefaultGpuBudget;
  return uint64_t{chosen->gpuBudgetMB} << 20;
}

void ResourceStreamingComponent::ApplyVideoMemory(uint64_t videoMemoryBytes) {
  for (uint32_t i = 0; config_->entries != nullptr && i < config_->entryCount; ++i) {
    const StreamingBudgetEntry& entry = config_->entries[i];
    if (entry.group == nullptr) continue;
    SetBudget(oSymbol(oStringA(entry.group)),
              StreamSizes{uint64_t{entry.cpuBudgetMB} << 20, GpuBudgetFor(entry, videoMemoryBytes)});
  }
}

int32_t ResourceStreamingComponent::GetInterfaceId() const { return InterfaceIdFor<IResourceStreaming>(); }

StreamingManager* ResourceStreamingComponent::FindManager(const oSymbol& group) const {
  for (StreamingManager* manager : managers_) {
    if (manager->Group() == group) return manager;
  }
  return nullptr;
}

StreamingManager* ResourceStreamingComponent::FindOrCreateManager(const oSymbol& group) {
  if (StreamingManager* manager = FindManager(group)) return manager;
  StreamingManager* manager = new StreamingManager(group);
  managers_.Append(manager);
  lineGroup_.AddChild(manager);
  return manager;
}

void ResourceStreamingComponent::SetBudget(const oSymbol& group, const StreamSizes& budget) {
  FindOrCreateManager(group)->SetBudget(budget);
}

bool ResourceStreamingComponent::GetStreamRequest(StreamRequest& request, const oSymbol& group,
                                                  StreamProvider* provider, const oStringA& partName) {
  return FindOrCreateManager(group)->GetStreamRequest(request, provider, partName);
}

void ResourceStreamingComponent::AddReleaseHook(const oSymbol& group, StreamReleaseHook* hook) {
  FindOrCreateManager(group)->AddReleaseHook(hook);
}

void ResourceStreamingComponent::RemoveReleaseHook(const oSymbol& group, StreamReleaseHook* hook) {
  FindOrCreateManager(group)->RemoveReleaseHook(hook);
}

bool ResourceStreamingComponent::IsAllUnloaded() {
  for (StreamingManager* manager : managers_) {
    if (!manager->StepAndCheckDrained()) return false;
  }
  return true;
}

bool ResourceStreamingComponent::IsIdle() {
  const float threshold = config_->idlePriorityThreshold;
  for (StreamingManager* manager : managers_) {
    if (!manager->Evicted() && manager->TopPendingPriority() > threshold) return false;
  }
  return true;
}

IMemoryAccounting* ResourceStreamingComponent::Accounting() {
  if (accounting_ == nullptr) accounting_ = LookupInterface<IMemoryAccounting>();
  return accounting_;
}

void ResourceStreamingComponent::FrameUpdate() {
  IMemoryAccounting* accounting = Accounting();
  for (StreamingManager* manager : managers_) {
    StreamSizes external;
    if (manager->Group() == mainGroup_ && accounting != nullptr) external.gpu = accounting->Total();
    manager->Rebuild(external);
  }
  for (StreamingManager* manager : managers_) manager->Notify();
  for (StreamingManager* manager : managers_) manager->Update(unloadIdle_);
  unloadIdle_ = false;
}

bool ResourceStreamingComponent::ComponentPass(const StreamingPassArgument& argument) {
  (void)argument;
  if (update_) FrameUpdate();
  return false;
}

void ResourceStreamingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IResourceStreaming>(registry, this, clearing);
}

void ResourceStreamingComponent::OnActivated() { JoinStreamingList(slot_, kStreamingListComponents, PassKey()); }

void ResourceStreamingComponent::OnDeactivated() { LeaveStreamingList(slot_, PassKey()); }

bool ResourceStreamingComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (IsAllUnloaded()) {
    lineGroup_.Clear();
    for (StreamingManager* manager : managers_) delete manager;
    managers_.Clear();
    return true;
  }
  FrameUpdate();
  oStringA reason("Overlays/Streams still loaded:\n");
  for (StreamingManager* manager : managers_) {
    if (manager->IsDrained()) continue;
    reason += manager->DescribeLoaded();
  }
  return reporter.AddReason(reason);
}
