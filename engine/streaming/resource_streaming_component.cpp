/*
 * Turns a stored budget record into one StreamingManager per group and drives these managers
 * through the frame. The record is checked for staying inside its loaded block before its pointers
 * are followed, and the resulting budgets are applied in the constructor. Requests, budgets and
 * release hooks then find their manager by group, creating it on first use. Each frame update runs
 * rebuild, notify and update over all managers in turn. At shutdown the readiness phase keeps
 * updating until every manager is drained, then deletes them.
 */
#include "engine/streaming/resource_streaming_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {

constexpr uint64_t kUnbounded = ~uint64_t{0};

// How many bytes from p may be read: inside a loaded file, up to the end of
// the block that holds p (0 when it lies in none); memory the program built
// itself is its own affair.
uint64_t ReadableBytes(const void* p) {
  // Memory outside the arena, or without a known overlay, has no block to check against and counts
  // as unbounded. For a block at 0x100 of size 0x40, a pointer at offset 0x110 leaves 0x30 bytes.
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || !arena->Contains(p)) return kUnbounded;
  ResourceOverlay* overlay = ResourceSystem::FindAddress(p);
  if (overlay == nullptr || overlay->LoadInfo() == nullptr) return kUnbounded;
  const uint32_t offset = arena->OffsetOf(p);
  const ResourceLoadInfo::BlockSpan span = overlay->LoadInfo()->FindBlock(offset);
  // The order matters for unsigned values: the offset is known not to lie below the start before
  // the two are subtracted. Comparing the difference also avoids a start + size that could wrap in
  // 32 bits.
  if (span.size == 0 || offset < span.start || offset - span.start >= span.size) return 0;
  return uint64_t{span.start} + span.size - offset;
}

bool Fits(const void* p, uint64_t bytes) { return ReadableBytes(p) >= bytes; }

bool TextFits(const char* text) {
  const uint64_t readable = ReadableBytes(text);
  if (readable == kUnbounded) return true;
  // The terminator must lie within the readable bytes, so later string reads stop inside the
  // block.
  return readable != 0 && std::memchr(text, 0, readable) != nullptr;
}

}  // namespace

bool ResolveStreamingConfig(const ResourceStreamingConfigData* data, oArray<StreamingBudgetEntry>& entries,
                            ResourceStreamingConfig& config, oStringA* error) {
  entries.Clear();
  // Reset first, and filled only after the last check, so a failed or absent record leaves an
  // empty configuration with a non-null main group.
  config = ResourceStreamingConfig{nullptr, 0, 0.0f, ""};
  if (data == nullptr) return true;
  auto fail = [&](const oStringA& why) {
    entries.Clear();
    if (error != nullptr) *error = why;
    return false;
  };
  // The record itself has to fit before any of its fields is read, including the pointers checked
  // below.
  if (!Fits(data, sizeof(*data))) return fail(oStringA("the record leaves its block"));
  const char* mainGroup = data->mainGroup.Get();
  if (mainGroup != nullptr && !TextFits(mainGroup)) return fail(oStringA("the main group's name leaves its block"));
  const StreamingBudgetEntryData* stored = data->entries.Get();
  const uint32_t count = stored != nullptr ? data->entryCount : 0;
  // Widened to 64 bits before multiplying, so a large stored count cannot wrap to a small size and
  // pass.
  if (count != 0 && !Fits(stored, uint64_t{count} * sizeof(StreamingBudgetEntryData))) {
    return fail(oStringA::FromFormat("its %u budget entries leave their block", count));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const StreamingBudgetEntryData& e = stored[i];
    const char* group = e.group.Get();
    if (group != nullptr && !TextFits(group)) {
      return fail(oStringA::FromFormat("the group name of entry %u leaves its block", i));
    }
    const StreamingGpuTier* tiers = e.tiers.Get();
    const uint32_t tierCount = tiers != nullptr ? e.tierCount : 0;
    if (tierCount != 0 && !Fits(tiers, uint64_t{tierCount} * sizeof(StreamingGpuTier))) {
      return fail(oStringA::FromFormat("the %u tiers of entry %u leave their block", tierCount, i));
    }
    // The entry keeps the tier pointer rather than copying the tiers, so the record must outlive
    // the resolved entries.
    entries.Append(StreamingBudgetEntry{group, e.cpuBudgetMB, tierCount, tiers});
  }
  // config points into entries from here on; the array must stay alive and unchanged while config
  // is in use.
  config.entries = entries.IsEmpty() ? nullptr : entries.Data();
  config.entryCount = entries.Count();
  config.idlePriorityThreshold = data->idlePriorityThreshold;
  config.mainGroup = mainGroup != nullptr ? mainGroup : "";
  return true;
}

namespace {

// The resolved configuration of a record; a record that does not check is
// reported and counts as none.
const char* ResolveOrReport(const void* data, oArray<StreamingBudgetEntry>& entries, ResourceStreamingConfig& config) {
  oStringA error;
  if (!ResolveStreamingConfig(static_cast<const ResourceStreamingConfigData*>(data), entries, config, &error)) {
    ObjectLogFormat(1, "ResourceStreamingComponent: the configuration is ignored: %s", error.Text());
  }
  return config.mainGroup;
}

}  // namespace

// Resolving the record inside the mainGroup_ initialiser fills entries_ and resolved_ by
// reference, so both must be declared before mainGroup_. Otherwise their own initialisation would
// run afterwards.
ResourceStreamingComponent::ResourceStreamingComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      mainGroup_(oStringA(ResolveOrReport(data, entries_, resolved_))),
      lineGroup_(oStringA("Resource"), oStringA("Streaming")) {
  // With 0 bytes of video memory only a tier whose threshold is 0 can match; other groups start
  // with the default GPU budget.
  ApplyVideoMemory(0);
}

// Leaves the pass first, so no update can reach managers being deleted, and empties the line group
// while its children still exist.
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

// Tiers may be stored in any order. With thresholds 2048 and 4096 and 6144 MB of video memory, the
// 4096 tier is chosen; with 1024 MB none matches and the default applies, as it does for a chosen
// tier whose budget is 0. Of two equal thresholds the first wins.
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

// May be called again when the video memory becomes known: existing managers are found by group
// and just get a new budget. CPU budgets do not depend on the argument.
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

// managers_ owns the new manager, while the line group only refers to it; the line group must
// therefore be cleared before managers are deleted.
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
    // Stops at the first manager that is not drained, so the ones after it are not stepped in this
    // call.
    if (!manager->StepAndCheckDrained()) return false;
  }
  return true;
}

bool ResourceStreamingComponent::IsIdle() {
  const float threshold = config_->idlePriorityThreshold;
  for (StreamingManager* manager : managers_) {
    // A pending priority equal to the threshold still counts as idle, and an evicted manager never
    // holds the answer back.
    if (!manager->Evicted() && manager->TopPendingPriority() > threshold) return false;
  }
  return true;
}

IMemoryAccounting* ResourceStreamingComponent::Accounting() {
  // A failed lookup is not remembered, so the interface is found even if it is registered later.
  if (accounting_ == nullptr) accounting_ = LookupInterface<IMemoryAccounting>();
  return accounting_;
}

// Three separate loops let each phase finish for all managers before the next begins. Only the
// main group's manager is given the externally charged memory, as GPU bytes, so it is not counted
// once per group.
void ResourceStreamingComponent::FrameUpdate() {
  IMemoryAccounting* accounting = Accounting();
  for (StreamingManager* manager : managers_) {
    StreamSizes external;
    if (manager->Group() == mainGroup_ && accounting != nullptr) external.gpu = accounting->Total();
    manager->Rebuild(external);
  }
  for (StreamingManager* manager : managers_) manager->Notify();
  for (StreamingManager* manager : managers_) manager->Update(unloadIdle_);
  // The idle unload is a one-time order: every manager sees it in this update, then it lapses.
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
    // Emptying the array keeps the destructor from deleting the managers a second time, and makes
    // a repeated call succeed at once.
    managers_.Clear();
    return true;
  }
  // Runs whatever update_ says, because unloading must go on during shutdown even when the regular
  // pass is switched off.
  FrameUpdate();
  oStringA reason("Overlays/Streams still loaded:\n");
  for (StreamingManager* manager : managers_) {
    if (manager->IsDrained()) continue;
    reason += manager->DescribeLoaded();
  }
  return reporter.AddReason(reason);
}
