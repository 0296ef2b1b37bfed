/*
 * Decides which streams of one group load and which make way, within a main memory and a GPU
 * budget. Rebuild drops finished streams, sums the fixed memory into loaded_ and orders the rest
 * by priority. Notify moves streams out of their notification states. Update steps every stream,
 * then walks the list from the top, starting loads while MakeRoom evicts from the bottom. A stream
 * first bound through GetStreamRequest enters the list at the next Rebuild, so it cannot start
 * loading before that.
 */
#include "engine/streaming/streaming_manager.h"

#include <algorithm>

#include "src/core/serialisation/type_id.h"

namespace {

bool Covers(const StreamSizes& freed, const StreamSizes& need) {
  return freed.cpu >= need.cpu && freed.gpu >= need.gpu;
}

// Unsigned subtraction that stops at 0: 100 - 300 gives 0 instead of wrapping to a huge budget.
uint64_t FloorSub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

void Add(StreamSizes& to, const StreamSizes& more) {
  to.cpu += more.cpu;
  to.gpu += more.gpu;
}

}  // namespace

StreamingManager::StreamingManager(const oSymbol& group) : group_(group) {}

StreamingManager::~StreamingManager() {
  for (ProviderRecord* record : records_) {
    for (ResourceStream* stream : record->streams) stream->Release();
    delete record;
  }
}

// Keeps one record per provider and one stream per part name, so requests for the same part share
// a stream. Names are compared without case: "rock_L0" and "ROCK_l0" are the same part.
bool StreamingManager::GetStreamRequest(StreamRequest& request, StreamProvider* provider, const oStringA& partName) {
  if (provider == nullptr) return false;
  ProviderRecord* record = nullptr;
  for (ProviderRecord* r : records_) {
    if (r->provider.Get() == provider) {
      record = r;
      break;
    }
  }
  if (record == nullptr) {
    record = new ProviderRecord{CountedPtr<StreamProvider>(provider), {}};
    records_.Append(record);
  }
  ResourceStream* stream = nullptr;
  for (ResourceStream* s : record->streams) {
    if (oStringA::CompareNoCase(s->Name(), partName) == 0) {
      stream = s;
      break;
    }
  }
  if (stream == nullptr) {
    stream = provider->GetStream(partName);
    // This reference belongs to the record; Rebuild gives it back when it drops the stream,
    // otherwise the destructor does.
    stream->AddRef();
    record->streams.Append(stream);
  }
  request.Bind(stream);
  return true;
}

void StreamingManager::AddReleaseHook(StreamReleaseHook* hook) {
  if (hook != nullptr) hooks_.Append(hook);
}

void StreamingManager::RemoveReleaseHook(StreamReleaseHook* hook) { hooks_.Remove(hook); }

void StreamingManager::Rebuild(const StreamSizes& external) {
  external_ = external;
  loaded_ = external;
  // Marks: 2n for a stream that enters list n, 2n + 1 once it is placed.
  // The list is laid out in the previous list's order first, so that an
  // unchanged order needs no sorting; dropped streams are released only
  // after that walk, so the previous list never holds a freed stream.
  ++rebuildCount_;
  // Rebuild 5 marks with 10 and 11, rebuild 6 with 12 and 13, so a mark left from an earlier
  // rebuild never matches.
  const uint64_t entered = rebuildCount_ * 2;
  uint32_t enteredCount = 0;
  for (uint32_t r = 0; r < records_.Count();) {
    ProviderRecord* record = records_[r];
    oArray<ResourceStream*>& streams = record->streams;
    for (uint32_t s = 0; s < streams.Count();) {
      ResourceStream* stream = streams[s];
      // A stream without requests stays listed until it is fully unloaded, because it still has to
      // be stepped.
      if (stream->HasRequests() || stream->State() != kStreamUnloaded) {
        stream->SetRebuildMark(entered);
        ++enteredCount;
        ++s;
        continue;
      }
      // The last stream fills the gap and s stays put, so the moved stream is examined next.
      streams[s] = streams.Back();
      streams.EraseAt(streams.Count() - 1);
      dropped_.Append(stream);
    }
    if (!streams.IsEmpty()) {
      Add(loaded_, record->provider->GetMemory(group_));
      ++r;
      continue;
    }
    // Deleting the record gives up its reference on the provider, whose memory no longer counts in
    // loaded_.
    records_[r] = records_.Back();
    records_.EraseAt(records_.Count() - 1);
    delete record;
  }
  std::swap(previousList_, priorityList_);
  priorityList_.Clear();
  // If the list cannot be sized, the count becomes 0, both walks below place nothing, and the
  // streams stay in their records for the next rebuild.
  if (!priorityList_.Resize(enteredCount, PriorityEntry{0.0f, nullptr})) enteredCount = 0;
  uint32_t placed = 0;
  for (const PriorityEntry& entry : previousList_) {
    ResourceStream* stream = entry.stream;
    if (placed == enteredCount || stream->RebuildMark() != entered) continue;
    stream->SetRebuildMark(entered + 1);
    priorityList_[placed++] = {stream->Priority(), stream};
  }
  // Places the streams that the previous list did not have.
  for (ProviderRecord* record : records_) {
    for (ResourceStream* stream : record->streams) {
      if (placed == enteredCount || stream->RebuildMark() != entered) continue;
      stream->SetRebuildMark(entered + 1);
      priorityList_[placed++] = {stream->Priority(), stream};
    }
  }
  previousList_.Clear();
  for (ResourceStream* stream : dropped_) stream->Release();
  dropped_.Clear();
  const auto higher = [](const PriorityEntry& a, const PriorityEntry& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    // The address breaks ties, so streams of equal priority keep their order from frame to frame.
    return a.stream < b.stream;
  };
  if (!std::is_sorted(priorityList_.begin(), priorityList_.end(), higher)) {
    std::sort(priorityList_.begin(), priorityList_.end(), higher);
  }
}

void StreamingManager::Notify() {
  for (ProviderRecord* record : records_) {
    for (ResourceStream* stream : record->streams) {
      if (stream->State() == kStreamNtfyLoad) {
        stream->SetState(kStreamLoadedState);
      } else if (stream->State() == kStreamNtfyUnload) {
        stream->SetState(kStreamReqUnload);
      }
    }
  }
}

StreamSizes StreamingManager::AskHooks(const StreamSizes& need) {
  StreamSizes freed;
  for (uint32_t i = 0; i < hooks_.Count(); ++i) {
    // Each hook is told only what is still missing: if 100 bytes are needed and the first frees
    // 60, the second is asked for 40. Once the need is met, later hooks are asked for 0.
    const StreamSizes still{FloorSub(need.cpu, freed.cpu), FloorSub(need.gpu, freed.gpu)};
    Add(freed, hooks_[i]->Release(still));
  }
  return freed;
}

// Evicts from the low end of the list, never touching the considered entry or those above it, and
// returns the new end for Update's walk. With considered = 2 and end = 6 it tries 5, 4 and 3; if 4
// covers the need it returns 4, so entries 4 and 5 are not visited again in this update. If
// nothing suffices it returns 3, which ends the walk after entry 2.
uint32_t StreamingManager::MakeRoom(uint32_t considered, uint32_t end, const StreamSizes& need, StreamSizes& freed) {
  if (need.cpu == 0 && need.gpu == 0) return end;
  freed = {};
  bool askHooks = !hooks_.IsEmpty();
  for (uint32_t k = end; k-- > considered + 1;) {
    PriorityEntry& entry = priorityList_[k];
    // Streams of priority 0 go first, then the hooks are asked, once per call, and only then are
    // streams of positive priority evicted.
    if (askHooks && entry.priority > 0.0f) {
      Add(freed, AskHooks(need));
      askHooks = false;
      if (Covers(freed, need)) return k;
    }
    ResourceStream* stream = entry.stream;
    const ResourceStream* dependant = stream->Dependant();
    // A stream that another one depends on may go only after its dependant has been unloaded.
    if (stream->State() == kStreamLoadedState && stream->MayUnload() &&
        (dependant == nullptr || dependant->State() == kStreamUnloaded)) {
      // The sizes count as freed at once, although the stream has only entered kStreamNtfyUnload
      // and still holds its memory.
      Add(freed, stream->Sizes());
      stream->SetState(kStreamNtfyUnload);
      if (Covers(freed, need)) return k;
    }
  }
  if (askHooks) Add(freed, AskHooks(need));
  return considered + 1;
}

void StreamingManager::Update(bool unloadIdle) {
  const StreamSizes available{FloorSub(budget_.cpu, loaded_.cpu), FloorSub(budget_.gpu, loaded_.gpu)};
  bool allReady = true;
  // One provider that is not ready holds back new loads for all providers of the group.
  for (ProviderRecord* record : records_) {
    if (!record->provider->IsReady()) allReady = false;
  }
  uint32_t inFlight = 0;
  StreamSizes committed;
  StreamSizes used;
  for (ProviderRecord* record : records_) {
    for (ResourceStream* stream : record->streams) {
      stream->StepStateMachine();
      const uint32_t state = stream->State();
      // These comparisons rely on the order of the state values. Streams on their way out count in
      // used but not in committed: used decides whether a load may start, committed whether more
      // must be evicted.
      if (state == kStreamUnloaded || state > kStreamUnloadingState) continue;
      const StreamSizes sizes = stream->Sizes();
      if (state <= kStreamNtfyLoad) ++inFlight;
      if (state <= kStreamLoadedState) Add(committed, sizes);
      Add(used, sizes);
    }
  }

  evicted_ = false;
  StreamSizes freedThisPass;
  uint32_t end = priorityList_.Count();
  for (uint32_t i = 0; i < end; ++i) {
    ResourceStream* stream = priorityList_[i].stream;
    const float priority = priorityList_[i].priority;
    const bool wasLoaded = stream->State() == kStreamLoadedState;
    const bool fits = available.cpu >= used.cpu && available.gpu >= used.gpu;
    const bool mayStart = fits && allReady && inFlight < kMaxInFlight;
    const ResourceStream* dependency = stream->Dependency();
    const bool wants = priority > 0.0f && stream->HasRequests() && stream->State() == kStreamUnloaded &&
                       (dependency == nullptr || dependency->State() == kStreamLoadedState) && stream->MayRequest();
    bool started = false;
    if (wants && mayStart) {
      // The sizes stay added even when the load does not fit, so the eviction below sees the
      // shortfall. With 100 available, 80 in use and a stream of 30, both sums become 110 and need
      // is 10.
      const StreamSizes sizes = stream->Sizes();
      Add(committed, sizes);
      Add(used, sizes);
      if (available.cpu >= used.cpu && available.gpu >= used.gpu) {
        stream->SetState(kStreamReqLoad);
        ++inFlight;
        started = true;
      }
    }
    if (!started && !(mayStart && !wants) && (committed.cpu >= available.cpu || committed.gpu >= available.gpu)) {
      // Evictions do not lower committed, so what they freed is deducted here. If 30 was freed for
      // that need of 10, the next entry gets 0 and evicts nothing more.
      const StreamSizes need{FloorSub(FloorSub(committed.cpu, available.cpu), freedThisPass.cpu),
                             FloorSub(FloorSub(committed.gpu, available.gpu), freedThisPass.gpu)};
      if (need.cpu != 0 || need.gpu != 0) {
        StreamSizes freed;
        end = MakeRoom(i, end, need, freed);
        Add(freedThisPass, freed);
        evicted_ = true;
      }
    }
    const ResourceStream* dependant = stream->Dependant();
    if (wasLoaded && stream->State() == kStreamLoadedState && stream->MayUnload() &&
        (dependant == nullptr || dependant->State() == kStreamUnloaded)) {
      // A loaded stream nobody requests is unloaded even when the budget has room; one with
      // requests but priority 0 goes only when unloadIdle is set.
      if (!stream->HasRequests() || (unloadIdle && priority <= 0.0f)) stream->SetState(kStreamNtfyUnload);
    }
  }
}

// Does not stop at the first busy stream, since each one must be stepped. Records leave only in
// Rebuild, so this turns true only after a Rebuild has removed them.
bool StreamingManager::StepAndCheckDrained() {
  bool drained = records_.IsEmpty() && hooks_.IsEmpty();
  for (ProviderRecord* record : records_) {
    for (ResourceStream* stream : record->streams) {
      stream->StepStateMachine();
      if (stream->State() != kStreamUnloaded) drained = false;
    }
  }
  return drained;
}

bool StreamingManager::IsDrained() const {
  if (!records_.IsEmpty() || !hooks_.IsEmpty()) {
    for (const ProviderRecord* record : records_) {
      for (const ResourceStream* stream : record->streams) {
        if (stream->State() != kStreamUnloaded) return false;
      }
    }
    return false;
  }
  return true;
}

// Answers 1.0 at once for a provider that is not ready, and 0 when every stream is loaded.
float StreamingManager::TopPendingPriority() {
  float top = 0.0f;
  for (ProviderRecord* record : records_) {
    if (!record->provider->IsReady()) return 1.0f;
    for (ResourceStream* stream : record->streams) {
      if (stream->State() != kStreamLoadedState) top = std::max(top, stream->Priority());
    }
  }
  return top;
}

oStringA StreamingManager::DescribeLoaded() {
  oStringA text;
  for (ProviderRecord* record : records_) {
    oStringA streams;
    for (ResourceStream* stream : record->streams) {
      if (stream->State() != kStreamUnloaded) streams += stream->Describe();
    }
    // Providers whose streams are all unloaded get no heading.
    if (streams.IsEmpty()) continue;
    text += oStringA::FromFormat("Provider: %s\n", record->provider->GetLabel().Text());
    text += streams;
  }
  return text;
}

// --- Line source ------------------------------------------------------------

void StreamingManager::GetTypeId(int32_t& out) const {
  // Taken on the first call and shared by all managers.
  static const int32_t id = gClassTypeIdFamily.Next();
  out = id;
}

oStringA StreamingManager::GetFirstString() const { return oStringA("Streaming"); }

oStringA StreamingManager::GetLabel() const { return oStringA(group_.Text()); }

void StreamingManager::GetLineText(oStringA& out, uint32_t line) {
  // The order must match the cases in OnLineAction.
  static const char* const kLines[] = {"Streams", "Overlays", "Priorities"};
  out = line < 3 ? oStringA(kLines[line]) : oStringA();
}

void StreamingManager::OnLineAction(uint32_t line, void* argument) {
  DebugPanel* panel = static_cast<DebugPanel*>(argument);
  if (panel == nullptr) return;
  switch (line) {
    case 0:
      DrawStreamsView(panel);
      break;
    case 1:
      DrawOverlaysView(panel);
      break;
    case 2:
      DrawPrioritiesView(panel);
      break;
    default:
      break;
  }
}

// Passes the line through unchecked; OnLineAction ignores lines above 2.
void StreamingManager::QueryLine(uint32_t line, void*& outObject, uint32_t& outIndex) {
  outObject = this;
  outIndex = line;
}
