// StreamingManager: serves one group of streams ("Textures", "Models"),
// owns the group's CPU and GPU budgets and runs the per-frame decision of
// which streams to load and which to drop so that what they take stays
// inside the budgets. It is also the line source of the streaming debug
// views ("Streams", "Overlays", "Priorities").
//
// Owned by the ResourceStreamingComponent. Every operation runs on the
// frame's update thread (the streaming passes and the IResourceStreaming
// operations); nothing here locks. Budgets, sizes and totals are 64-bit
// byte counts.
#pragma once

#include <cstdint>

#include "engine/streaming/counted_ptr.h"
#include "engine/streaming/resource_stream.h"
#include "engine/streaming/stream_provider.h"
#include "src/core/containers/array.h"
#include "src/core/diagnostics/debug_line_source.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class DebugPanel;

// Something that can free memory when the manager runs short.
class StreamReleaseHook {
 public:
  // Frees what it can towards `needed`; answers what it freed.
  virtual StreamSizes Release(const StreamSizes& needed) = 0;

 protected:
  ~StreamReleaseHook() = default;
};

// What the debug views show (all zero at construction).
struct StreamViewSettings {
  enum : uint32_t {
    kStateBits = 0xFFFFu,
    kPriorityAtLeast = 0x10000u,
    kPriorityAtMost = 0x20000u,
    kCpuAtLeast = 0x40000u,
    kGpuAtLeast = 0x80000u,
    kCpuAtMost = 0x100000u,
    kGpuAtMost = 0x200000u,
    kNameFilter = 0x400000u,
    kShowDummies = 0x800000u,
  };
  enum SortMode : int32_t { kByName = 0, kByState = 1, kByPriority = 2, kByCpu = 3, kByGpu = 4 };

  uint32_t filterFlags = 0;
  float priorityThreshold = 0.0f;
  uint64_t cpuThreshold = 0;
  uint64_t gpuThreshold = 0;
  int32_t sortMode = kByName;
  bool reverse = false;
  oArray<oStringA> nameFilters;
};

// Line colours of the views.
enum StreamViewColour : uint32_t {
  kViewWhite = 0xFFFFFFFFu,
  kViewGreen = 0xFF00FF00u,
  kViewRed = 0xFFFF0000u,
  kViewYellow = 0xFFFFFF00u,
  kViewCyan = 0xFF00FFFFu,
  kViewBadState = 0xFF00007Fu,
};

class StreamingManager final : public DebugLineSource {
 public:
  static constexpr uint32_t kMaxInFlight = 3;

  explicit StreamingManager(const oSymbol& group);
  ~StreamingManager() override;

  const oSymbol& Group() const { return group_; }
  void SetBudget(const StreamSizes& budget) { budget_ = budget; }
  const StreamSizes& Budget() const { return budget_; }
  const StreamSizes& Loaded() const { return loaded_; }
  const StreamSizes& External() const { return external_; }
  bool Evicted() const { return evicted_; }

  // Binds the request to the provider's stream of that name (made on first
  // use) with priority 0. False for a null provider.
  bool GetStreamRequest(StreamRequest& request, StreamProvider* provider, const oStringA& partName);

  void AddReleaseHook(StreamReleaseHook* hook);
  void RemoveReleaseHook(StreamReleaseHook* hook);
  uint32_t ReleaseHookCount() const { return hooks_.Count(); }

  // The per-frame steps.
  void Rebuild(const StreamSizes& external);
  void Notify();
  void Update(bool unloadIdle);
  // Steps every stream's four transitions only; true when every stream is
  // Unloaded and no provider record or release hook is left.
  bool StepAndCheckDrained();
  // The same answer without stepping.
  bool IsDrained() const;
  // 1.0 when a provider is not ready, else the largest priority among the
  // streams that are not Loaded (0 when none).
  float TopPendingPriority();
  // "Provider: %s\n" and each stream's description, for every provider
  // with a stream that is not Unloaded.
  oStringA DescribeLoaded();

  // Records, for views and tests.
  struct ProviderRecord {
    CountedPtr<StreamProvider> provider;
    oArray<ResourceStream*> streams;  // one reference each
  };
  struct PriorityEntry {
    float priority;
    ResourceStream* stream;
  };
  uint32_t ProviderCount() const { return records_.Count(); }
  const ProviderRecord& Record(uint32_t index) const { return *records_[index]; }
  const oArray<PriorityEntry>& PriorityList() const { return priorityList_; }

  // Debug views.
  StreamViewSettings& ViewSettings() { return view_; }
  void DrawStreamsView(DebugPanel* panel);
  void DrawOverlaysView(DebugPanel* panel);
  void DrawPrioritiesView(DebugPanel* panel);
  // The budget editor and the external usage line, first in every view.
  void DrawBudgetEditor(DebugPanel* panel);
  bool PassesFilter(ResourceStream* stream, StreamProvider* provider);
  bool PassesProviderFilter(StreamProvider* provider);

  // Line source.
  void GetTypeId(int32_t& out) const override;
  oStringA GetFirstString() const override;
  oStringA GetLabel() const override;
  uint32_t GetLineCount() override { return 3; }
  void GetLineText(oStringA& out, uint32_t line) override;
  // The argument is the DebugPanel to draw into.
  void OnLineAction(uint32_t line, void* argument) override;
  void QueryLine(uint32_t line, void*& outObject, uint32_t& outIndex) override;

 private:
  // Step 7: frees memory from the lowest priority upward, down to but not
  // including the considered entry; answers the new end of the walk.
  uint32_t MakeRoom(uint32_t considered, uint32_t end, const StreamSizes& need, StreamSizes& freed);
  StreamSizes AskHooks(const StreamSizes& need);

  oSymbol group_;
  StreamSizes budget_;
  StreamSizes loaded_;
  StreamSizes external_;
  oArray<ProviderRecord*> records_;
  oArray<PriorityEntry> priorityList_;
  oArray<StreamReleaseHook*> hooks_;
  bool evicted_ = false;
  uint64_t rebuildCount_ = 0;
  oArray<PriorityEntry> previousList_;
  oArray<ResourceStream*> dropped_;
  StreamViewSettings view_;
};
