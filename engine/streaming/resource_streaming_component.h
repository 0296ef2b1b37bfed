// ResourceStreamingComponent: owns the streaming managers of all groups,
// derives their budgets from its configuration and the graphics adapter's
// video memory, offers IResourceStreaming, runs the per-frame streaming
// update in the streaming hub's component pass and, at shutdown, keeps
// streaming until everything is unloaded.
//
// Made by its component type (class key 0xAA63172C) with a
// ResourceStreamingConfigData as its data (null: no budget entries, main
// group ""): the stored record a prototype carries, whose slots the
// component resolves once, at construction, into the ResourceStreamingConfig
// it works from. Slots into a loaded file must keep their tables and texts
// inside the block that holds each: a record that does not is logged and
// ignored as a whole (no budget entries). Game thread for the hooks; the
// pass and the service run on the frame's update thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/streaming/streaming_hub.h"
#include "engine/streaming/streaming_interfaces.h"
#include "engine/streaming/streaming_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/diagnostics/debug_line_group.h"
#include "src/core/memory/ptr32.h"

struct StreamingGpuTier {
  uint32_t videoMemoryMB;  // threshold
  uint32_t gpuBudgetMB;
};

struct StreamingBudgetEntry {
  const char* group;
  uint32_t cpuBudgetMB;
  uint32_t tierCount;
  const StreamingGpuTier* tiers;
};

struct ResourceStreamingConfig {
  const StreamingBudgetEntry* entries;
  uint32_t entryCount;
  float idlePriorityThreshold;
  const char* mainGroup;
};

// The stored forms: the same fields with 4-byte slots into the resource
// arena.
struct StreamingBudgetEntryData {
  Ptr32<const char> group;
  uint32_t cpuBudgetMB;
  uint32_t tierCount;
  Ptr32<const StreamingGpuTier> tiers;
};
static_assert(sizeof(StreamingGpuTier) == 8);
static_assert(sizeof(StreamingBudgetEntryData) == 16);

struct ResourceStreamingConfigData {
  Ptr32<const StreamingBudgetEntryData> entries;
  uint32_t entryCount;
  float idlePriorityThreshold;
  Ptr32<const char> mainGroup;
};
static_assert(sizeof(ResourceStreamingConfigData) == 16);

// Resolves a stored record into config (its entries in the array); false
// with the reason when a slot leaves its block, and then nothing is kept.
bool ResolveStreamingConfig(const ResourceStreamingConfigData* data, oArray<StreamingBudgetEntry>& entries,
                            ResourceStreamingConfig& config, oStringA* error);

class ResourceStreamingComponent final : public ComponentBase, public IResourceStreaming {
 public:
  static constexpr uint32_t kClassKey = 0xAA63172Cu;
  static constexpr const char* kClassName = "ResourceStreamingComponent";
  static constexpr uint64_t kDefaultGpuBudget = 536870912ull;  // 512 MiB

  ResourceStreamingComponent(GameObject* owner, const void* data);
  ~ResourceStreamingComponent() override;

  // The budgets of every configured group for the adapter's dedicated video
  // memory in bytes (0 when none is known).
  void ApplyVideoMemory(uint64_t videoMemoryBytes);
  // The GPU budget an entry gives for the video memory.
  static uint64_t GpuBudgetFor(const StreamingBudgetEntry& entry, uint64_t videoMemoryBytes);

  // IResourceStreaming.
  int32_t GetInterfaceId() const override;
  void SetBudget(const oSymbol& group, const StreamSizes& budget) override;
  bool GetStreamRequest(StreamRequest& request, const oSymbol& group, StreamProvider* provider,
                        const oStringA& partName) override;
  void UnloadIdle() override { unloadIdle_ = true; }
  bool IsAllUnloaded() override;
  bool IsIdle() override;
  void AddReleaseHook(const oSymbol& group, StreamReleaseHook* hook) override;
  void RemoveReleaseHook(const oSymbol& group, StreamReleaseHook* hook) override;

  // Component hooks: the interface, joining and leaving the passes, and the
  // shutdown check.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // One frame's streaming: rebuild, notification, update of every manager.
  void FrameUpdate();
  bool ComponentPass(const StreamingPassArgument& argument);
  static const UpdatePassInvoker& PassKey();

  StreamingManager* FindManager(const oSymbol& group) const;
  StreamingManager* FindOrCreateManager(const oSymbol& group);
  uint32_t ManagerCount() const { return managers_.Count(); }
  StreamingManager* Manager(uint32_t index) const { return managers_[index]; }
  DebugLineGroup& LineGroup() { return lineGroup_; }
  const oSymbol& MainGroup() const { return mainGroup_; }

 private:
  IMemoryAccounting* Accounting();

  oArray<StreamingBudgetEntry> entries_;
  ResourceStreamingConfig resolved_{nullptr, 0, 0.0f, ""};
  const ResourceStreamingConfig* config_ = &resolved_;
  oArray<StreamingManager*> managers_;
  oSymbol mainGroup_;
  IMemoryAccounting* accounting_ = nullptr;
  DebugLineGroup lineGroup_;
  SubscriberSlot slot_;
  bool update_ = true;
  bool unloadIdle_ = false;
};
