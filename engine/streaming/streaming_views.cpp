// The streaming debug views of a StreamingManager and the stream row.
#include <algorithm>
#include <cmath>

#include "engine/streaming/streaming_manager.h"
#include "src/core/diagnostics/debug_panel.h"

namespace {

constexpr double kMB = 1048576.0;

double InMB(uint64_t bytes) { return static_cast<double>(bytes) / kMB; }

// Subtraction that stops at 0, since unsigned operands would otherwise wrap: 3 - 5 gives 0, not a
// figure near 2^64.
uint64_t ViewFloorSub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// Position of a state in the "by state" order: Loaded, Loading, NtfyLoad,
// ReqLoad, NtfyUnload, ReqUnload, Unloading, Unloaded.
uint32_t StateRank(uint32_t state) {
  // Indexed by the state's value, so the 0 in entry 4 puts state 4 first. A value past the table
  // ranks 8 and sorts after the known states.
  static const uint32_t kRank[8] = {7, 3, 1, 2, 0, 4, 5, 6};
  return state < 8 ? kRank[state] : 8;
}

// Red marks a stream that is wanted (it has requests and a priority above 0) yet is neither Loaded
// nor on its way in; cyan covers the rest. The yellow range test relies on the loading states
// having consecutive values.
uint32_t StreamColour(ResourceStream* stream) {
  const uint32_t state = stream->State();
  if (state > kStreamUnloadingState) return kViewBadState;
  if (state == kStreamLoadedState) return kViewGreen;
  if (state >= kStreamReqLoad && state <= kStreamNtfyLoad) return kViewYellow;
  return stream->HasRequests() && stream->Priority() > 0.0f ? kViewRed : kViewCyan;
}

// One matching filter is enough. An empty list matches nothing, so turning the name filter on
// without any names hides every row.
bool NameMatches(const oArray<oStringA>& filters, const oStringA& text) {
  for (const oStringA& filter : filters) {
    if (text.FindNoCase(filter) >= 0) return true;
  }
  return false;
}

// The ordering must answer false for equal rows. The stable sort then keeps them in the order they
// were gathered, and reversing afterwards flips that order as well.
template <class T, class Less>
void SortRows(oArray<T>& rows, bool reverse, Less less) {
  std::stable_sort(rows.begin(), rows.end(), less);
  if (reverse) std::reverse(rows.begin(), rows.end());
}

}  // namespace

void ResourceStream::WriteDebugRow(DebugPanel* panel, const char* providerLabel) {
  const StreamSizes sizes = Sizes();
  const oStringA name = oStringA::FromFormat("%s:%s", providerLabel != nullptr ? providerLabel : "", Name().Text());
  DebugPanel::Printf(panel, StreamColour(this), "%-56s %-10s %8.3f %4u %7.2fKB %7.2fMB", name.Text(),
                     StreamStateName(State()), static_cast<double>(Priority()), RequestCount(),
                     static_cast<double>(sizes.cpu) / 1024.0, InMB(sizes.gpu));
}

// The views call this before anything else, so an edited budget already counts in the colour of
// the totals in the same draw.
void StreamingManager::DrawBudgetEditor(DebugPanel* panel) {
  float values[2] = {static_cast<float>(InMB(budget_.cpu)), static_cast<float>(InMB(budget_.gpu))};
  if (panel->EditFloat2("Memory Budget (CPU MBs/GPU MBs)", values)) {
    for (int i = 0; i < 2; ++i) {
      // An edit of either field rewrites both budgets, each cut to whole MB: 1.9 becomes 1, stored
      // as 1048576 bytes. The negated test below also turns NaN into 0. The cap is 2^44 - 1
      // because 2^44 shifted left by 20 would need 65 bits.
      const float v = std::trunc(values[i]);
      // Whole MB, at least 0 and at most what 64 bits hold in bytes.
      const uint64_t mb = !(v > 0.0f) ? 0 : v >= 17592186044416.0f ? 17592186044415ull : static_cast<uint64_t>(v);
      (i == 0 ? budget_.cpu : budget_.gpu) = mb << 20;
    }
  }
  DebugPanel::Printf(panel, kViewWhite, "External memory usage CPU: %7.2fMBs  GPU: %7.2fMBs", InMB(external_.cpu),
                     InMB(external_.gpu));
}

// The filter groups are combined with AND, while the state bits are alternatives within their
// group. A null provider is accepted and leaves the name filter with the stream's own name.
bool StreamingManager::PassesFilter(ResourceStream* stream, StreamProvider* provider) {
  const uint32_t flags = view_.filterFlags;
  // Tested before the shortcut for no flags, so dummies stay hidden even when no filter is set.
  if (stream->IsDummy() && (flags & StreamViewSettings::kShowDummies) == 0) return false;
  if (flags == 0) return true;
  if ((flags & StreamViewSettings::kStateBits) != 0) {
    const uint32_t state = stream->State();
    // Bit n of the flags stands for state n: state 4 passes when 0x10 is set. The limit of 15
    // keeps the shift inside kStateBits; state 16 would otherwise test kPriorityAtLeast.
    if (state > 15 || (flags & (1u << state)) == 0) return false;
  }
  if ((flags & (StreamViewSettings::kPriorityAtLeast | StreamViewSettings::kPriorityAtMost)) != 0) {
    const float priority = stream->Priority();
    // At-least and at-most share one threshold, so setting both keeps only streams exactly at it.
    // The negated comparison also rejects a NaN priority.
    if ((flags & StreamViewSettings::kPriorityAtLeast) != 0 && !(priority >= view_.priorityThreshold)) return false;
    if ((flags & StreamViewSettings::kPriorityAtMost) != 0 && !(priority <= view_.priorityThreshold)) return false;
  }
  if ((flags & StreamViewSettings::kNameFilter) != 0) {
    const bool match = NameMatches(view_.nameFilters, stream->Name()) ||
                       (provider != nullptr && NameMatches(view_.nameFilters, provider->GetDisplayName()));
    if (!match) return false;
  }
  const uint32_t sizeFlags = StreamViewSettings::kCpuAtLeast | StreamViewSettings::kGpuAtLeast |
                             StreamViewSettings::kCpuAtMost | StreamViewSettings::kGpuAtMost;
  if ((flags & sizeFlags) != 0) {
    const StreamSizes sizes = stream->Sizes();
    if ((flags & StreamViewSettings::kCpuAtLeast) != 0 && sizes.cpu < view_.cpuThreshold) return false;
    if ((flags & StreamViewSettings::kGpuAtLeast) != 0 && sizes.gpu < view_.gpuThreshold) return false;
    if ((flags & StreamViewSettings::kCpuAtMost) != 0 && sizes.cpu > view_.cpuThreshold) return false;
    if ((flags & StreamViewSettings::kGpuAtMost) != 0 && sizes.gpu > view_.gpuThreshold) return false;
  }
  return true;
}

// State, priority and dummy flags describe streams and are ignored here; only the name and size
// flags can reject a provider.
bool StreamingManager::PassesProviderFilter(StreamProvider* provider) {
  const uint32_t flags = view_.filterFlags;
  if (flags == 0) return true;
  if ((flags & StreamViewSettings::kNameFilter) != 0 && !NameMatches(view_.nameFilters, provider->GetDisplayName()))
    return false;
  const StreamSizes memory = provider->GetMemory(group_);
  if ((flags & StreamViewSettings::kCpuAtLeast) != 0 && memory.cpu < view_.cpuThreshold) return false;
  if ((flags & StreamViewSettings::kGpuAtLeast) != 0 && memory.gpu < view_.gpuThreshold) return false;
  if ((flags & StreamViewSettings::kCpuAtMost) != 0 && memory.cpu > view_.cpuThreshold) return false;
  if ((flags & StreamViewSettings::kGpuAtMost) != 0 && memory.gpu > view_.gpuThreshold) return false;
  return true;
}

namespace {

void StreamHeader(DebugPanel* panel) {
  DebugPanel::Printf(panel, kViewWhite, "%-54s  [LoadState]    [Pri]  [Num]  [CPU]    [GPU]", "[Stream Name]");
}

}  // namespace

void StreamingManager::DrawStreamsView(DebugPanel* panel) {
  DrawBudgetEditor(panel);
  struct Row {
    StreamProvider* provider;
    ResourceStream* stream;
  };
  oArray<Row> rows;
  StreamSizes all;
  StreamSizes filtered;
  StreamSizes providers;
  for (ProviderRecord* record : records_) {
    StreamProvider* provider = record->provider.Get();
    for (ResourceStream* stream : record->streams) {
      const bool loaded = stream->State() == kStreamLoadedState;
      // Only Loaded streams add to the totals. The overall sum is taken before the filter, so
      // filtering changes the rows and the filtered figure but not the whole.
      if (loaded) {
        const StreamSizes sizes = stream->Sizes();
        all.cpu += sizes.cpu;
        all.gpu += sizes.gpu;
      }
      if (!PassesFilter(stream, provider)) continue;
      if (loaded) {
        const StreamSizes sizes = stream->Sizes();
        filtered.cpu += sizes.cpu;
        filtered.gpu += sizes.gpu;
      }
      rows.Append({provider, stream});
    }
    // A provider that is not ready adds nothing to the provider total, though its streams are
    // still listed.
    if (provider->IsReady()) {
      const StreamSizes memory = provider->GetMemory(group_);
      providers.cpu += memory.cpu;
      providers.gpu += memory.gpu;
    }
  }
  const int32_t mode = view_.sortMode;
  // State ranks ascend, while priority and sizes put the largest first. Ties and the by-name mode
  // fall to the provider's label, ignoring case, so streams of one provider that tie keep their
  // record order.
  SortRows(rows, view_.reverse, [mode](const Row& a, const Row& b) {
    switch (mode) {
      case StreamViewSettings::kByState:
        if (StateRank(a.stream->State()) != StateRank(b.stream->State()))
          return StateRank(a.stream->State()) < StateRank(b.stream->State());
        break;
      case StreamViewSettings::kByPriority:
        if (a.stream->Priority() != b.stream->Priority()) return a.stream->Priority() > b.stream->Priority();
        break;
      case StreamViewSettings::kByCpu:
        if (a.stream->Sizes().cpu != b.stream->Sizes().cpu) return a.stream->Sizes().cpu > b.stream->Sizes().cpu;
        break;
      case StreamViewSettings::kByGpu:
        if (a.stream->Sizes().gpu != b.stream->Sizes().gpu) return a.stream->Sizes().gpu > b.stream->Sizes().gpu;
        break;
      default:
        break;
    }
    return oStringA::CompareNoCase(a.provider->GetLabel(), b.provider->GetLabel()) < 0;
  });
  const bool over =
      ViewFloorSub(budget_.cpu, loaded_.cpu) < all.cpu || ViewFloorSub(budget_.gpu, loaded_.gpu) < all.gpu;
  DebugPanel::Printf(panel, over ? kViewRed : kViewGreen,
                     "Totals (CPU/GPU): Providers: %5.2fMBs/%5.2fMBs  All Streams: %5.2fMBs/%5.2fMBs  Filt Streams: "
                     "%5.2fMBs/%5.2fMBs",
                     InMB(providers.cpu), InMB(providers.gpu), InMB(all.cpu), InMB(all.gpu), InMB(filtered.cpu),
                     InMB(filtered.gpu));
  StreamHeader(panel);
  for (const Row& row : rows) row.stream->WriteDebugRow(panel, row.provider->GetLabel().Text());
}

void StreamingManager::DrawOverlaysView(DebugPanel* panel) {
  DrawBudgetEditor(panel);
  struct Row {
    StreamProvider* provider;
    StreamSizes memory;
  };
  oArray<Row> rows;
  StreamSizes filtered;
  for (ProviderRecord* record : records_) {
    StreamProvider* provider = record->provider.Get();
    if (!PassesProviderFilter(provider)) continue;
    // Read once into the row, so the sort, the filtered total and the printed line use the same
    // figure.
    const StreamSizes memory = provider->GetMemory(group_);
    filtered.cpu += memory.cpu;
    filtered.gpu += memory.gpu;
    rows.Append({provider, memory});
  }
  const int32_t mode = view_.sortMode;
  SortRows(rows, view_.reverse, [mode](const Row& a, const Row& b) {
    if (mode == StreamViewSettings::kByCpu && a.memory.cpu != b.memory.cpu) return a.memory.cpu > b.memory.cpu;
    if (mode == StreamViewSettings::kByGpu && a.memory.gpu != b.memory.gpu) return a.memory.gpu > b.memory.gpu;
    // Equal sizes keep record order here. The label decides in the other modes, including by state
    // and by priority, for which these rows hold no value.
    if (mode == StreamViewSettings::kByCpu || mode == StreamViewSettings::kByGpu) return false;
    return oStringA::CompareNoCase(a.provider->GetLabel(), b.provider->GetLabel()) < 0;
  });
  const bool over = budget_.cpu < loaded_.cpu || budget_.gpu < loaded_.gpu;
  DebugPanel::Printf(panel, over ? kViewRed : kViewGreen,
                     "Loaded Totals: CPU (all): %7.2fMBs  GPU (all): %7.2fMBs  CPU (filt): %7.2fMBs  GPU (filt): "
                     "%7.2fMBs",
                     InMB(loaded_.cpu), InMB(loaded_.gpu), InMB(filtered.cpu), InMB(filtered.gpu));
  DebugPanel::Printf(panel, kViewWhite, "%-84s    [CPU]       [GPU]", "[Provider Name]");
  for (const Row& row : rows) {
    DebugPanel::Printf(panel, row.provider->IsReady() ? kViewGreen : kViewYellow, "%-84s %7.2fMBs %7.2fMBs",
                       row.provider->GetDisplayName().Text(), InMB(row.memory.cpu), InMB(row.memory.gpu));
  }
}

// Rows follow priorityList_ as it stands; the sort mode and the reverse flag have no effect here.
void StreamingManager::DrawPrioritiesView(DebugPanel* panel) {
  DrawBudgetEditor(panel);
  StreamHeader(panel);
  for (const PriorityEntry& entry : priorityList_) {
    // No provider is passed, so the name filter sees stream names alone and each printed name
    // starts with a bare colon.
    if (PassesFilter(entry.stream, nullptr)) entry.stream->WriteDebugRow(panel, nullptr);
  }
}
