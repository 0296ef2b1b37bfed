#include "src/core/resource/resource_loader.h"

#include <algorithm>

#include "src/core/file/file_zlib.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_load_observer.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {
constexpr int32_t kIdleSpin = 128;
// Rounds of spinning before ProcessAll waits for the file operations.
constexpr uint32_t kSpinRounds = 64;
constexpr uint32_t kOpenMode = 0x81;  // read, with the loader's flag 0x80
constexpr uint64_t kFileBufferBytes = 65536;

uint64_t LoaderMilliseconds() { return static_cast<uint64_t>(oTime(true).ToMilliseconds()); }
}  // namespace

uint32_t FileOpCallbacks::Take(const ResourceLoadInfo* info) {
  oScopedLock<oCriticalSection> guard(lock_);
  uint32_t id = 0;
  while (id < slots_.size() && slots_[id].state != 0) ++id;
  if (id == slots_.size()) slots_.emplace_back();
  slots_[id].state = 1;
  slots_[id].info = info;
  outstanding_.fetch_add(1, std::memory_order_acq_rel);
  return id;
}

void FileOpCallbacks::OnComplete(oFileRequest* request, bool ok) {
  if (!ok && request != nullptr) {
    const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request->context));
    const oFileAsyncState* state = request->state;
    oStringA text("Failed file op ");
    text.AppendInt(request->operation);
    text.AppendCString(" phase=");
    text.AppendInt(request->Status());
    text.AppendCString(" len=");
    text.AppendUInt64(request->length);
    text.AppendCString(" bytes=");
    text.AppendUInt64(request->bytesDone);
    text.AppendCString(" cbId=");
    text.AppendUInt(id);
    text.AppendCString(" prio=");
    text.AppendInt(request->priority);
    text.AppendCString(" deadline=");
    text.AppendUInt64(request->deadline);
    text.AppendCString(" name=");
    if (state != nullptr) text.Append(state->givenName);
    text.AppendCString(" path=");
    {
      oScopedLock<oCriticalSection> guard(lock_);
      if (id < slots_.size() && slots_[id].info != nullptr) text.Append(slots_[id].info->Path());
    }
    const uint64_t size = state != nullptr ? state->size : 0;
    text.AppendCString(" size=");
    text.AppendUInt64(size);
    // The file layer keeps no raw positions, region sizes or aligned
    // operation sizes: those fields read 0.
    text.AppendCString(" rawSize=0 maxRawPos=0 headPos=");
    text.AppendUInt64(state != nullptr ? state->position.load(std::memory_order_relaxed) : 0);
    text.AppendCString(" fileSize=");
    text.AppendUInt64(size);
    text.AppendCString(" regionFileSize=0 sortKey=");
    text.AppendUInt64(request->sequence);
    text.AppendCString(" alignedOpSize=0 flags=");
    text.AppendUInt(state != nullptr ? state->flags : 0);
    text.AppendCString(" ok=");
    text.AppendInt(state != nullptr && state->good.load(std::memory_order_acquire) ? 1 : 0);
    text.AppendCString(" open=");
    text.AppendInt(state != nullptr && state->open.load(std::memory_order_acquire) ? 1 : 0);
    {
      oScopedLock<oCriticalSection> guard(lock_);
      lastError_ = text;
    }
    failed_.store(true, std::memory_order_release);
  }
  OnRequestDone(request != nullptr ? request->context : nullptr, ok);
}

void FileOpCallbacks::OnRequestDone(void* context, bool ok) {
  const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
  oScopedLock<oCriticalSection> guard(lock_);
  if (id >= slots_.size() || slots_[id].state != 1) return;
  slots_[id].state = ok ? 3 : 2;
  if (outstanding_.fetch_sub(1, std::memory_order_acq_rel) == 1) settled_.Set();
}

void FileOpCallbacks::WaitSettled(uint32_t milliseconds) {
  settled_.Reset();
  if (!Outstanding()) return;
  settled_.Wait(milliseconds);
}

void FileOpCallbacks::FreeSettled() {
  oScopedLock<oCriticalSection> guard(lock_);
  for (Slot& slot : slots_) {
    if (slot.state >= 2) slot = Slot();
  }
}

oStringA FileOpCallbacks::LastError() {
  oScopedLock<oCriticalSection> guard(lock_);
  return lastError_;
}

ResourceLoader::~ResourceLoader() { CloseFile(); }

oFileAsync* ResourceLoader::OpenFile(const oStringA& name) {
  if (file_.IsOpen() && file_.IsGood() && oStringA::EqualsNoCase(fileName_, name)) return &file_;
  CloseFile();
  file_ = oFileAsync(name, kOpenMode, new oFileZlib, kFileBufferBytes);
  fileName_ = name;
  if (!file_.IsGood() || !file_.WaitOpen()) {
    CloseFile();
    return nullptr;
  }
  return &file_;
}

void ResourceLoader::CloseFile() {
  if (file_.IsOpen()) file_.CloseAndWait();
  file_ = oFileAsync();
  fileName_ = oStringA();
}

void ResourceLoader::AddExternalLoad(const ResourceLoadInfo* info, ExternalLoadRecord* record) {
  externalLoads_.push_back({info, record});
}

void ResourceLoader::ForgetExternalLoads(const ResourceLoadInfo* info) {
  externalLoads_.erase(std::remove_if(externalLoads_.begin(), externalLoads_.end(),
                                      [&](const ExternalLoad& e) { return e.info == info; }),
                       externalLoads_.end());
}

bool ResourceLoader::ExternalLoadsOutstanding() {
  externalLoads_.erase(std::remove_if(externalLoads_.begin(), externalLoads_.end(),
                                      [](const ExternalLoad& e) { return !e.record->Outstanding(); }),
                       externalLoads_.end());
  return !externalLoads_.empty();
}

void ResourceLoader::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void ResourceLoader::Hold(ResourceOverlay* overlay) {
  if (overlay->loaderHeld_) return;
  overlay->loaderHeld_ = true;
  overlay->AddRef();
}

void ResourceLoader::LetGo(ResourceOverlay* overlay) {
  if (!overlay->loaderHeld_) return;
  overlay->loaderHeld_ = false;
  overlay->Release();
}

const char* ResourceLoader::PartName(ResourceOverlay* overlay, uint32_t part) {
  if (part == kMainFilePart) return "_STATIC";
  if (part == kDebugPart) return "_DEBUG";
  return overlay->LoadInfo()->File().StreamName(part);
}

void ResourceLoader::Drop(Request& request) {
  if (request.overlay != nullptr) request.overlay->Release();
  request.overlay = nullptr;
}

void ResourceLoader::MarkChanged(ResourceOverlay* overlay) {
  Hold(overlay);
  if (std::find(changed_.begin(), changed_.end(), overlay) == changed_.end()) changed_.push_back(overlay);
}

void ResourceLoader::QueuePart(ResourceOverlay* overlay, uint32_t part, int32_t priority, uint64_t deadline) {
  overlay->AddRef();
  Request request;
  request.overlay = overlay;
  request.part = part;
  request.priority = priority;
  request.deadline = deadline;
  pending_.push_back(request);
  busy_ = true;
  if (observer_ != nullptr)
    observer_->OnRequestQueued(overlay, PartName(request), request.requesterTag, priority, deadline);
}

void ResourceLoader::QueueRelease(ResourceOverlay* overlay, uint32_t part) {
  overlay->AddRef();
  Request request;
  request.overlay = overlay;
  request.part = part;
  releases_.push_back(request);
}

void ResourceLoader::RemoveFor(std::vector<Request>& queue, ResourceOverlay* overlay, bool mainOnly,
                               std::vector<Request>* removed) {
  for (size_t i = 0; i < queue.size();) {
    if (queue[i].overlay == overlay && (!mainOnly || queue[i].part == kMainFilePart)) {
      removed->push_back(queue[i]);
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
      if (mainOnly) return;
    } else {
      ++i;
    }
  }
}

void ResourceLoader::Forget(ResourceOverlay* overlay) {
  std::vector<Request> removed;
  RemoveFor(pending_, overlay, false, &removed);
  RemoveFor(finalise_, overlay, false, &removed);
  RemoveFor(releases_, overlay, false, &removed);
  RemoveFor(unloads_, overlay, false, &removed);
  for (size_t i = batch_.size(); i > 0; --i) {
    if (batch_[i - 1].overlay != overlay) continue;
    // The batch's end may be mid-read: its file goes with it.
    if (i == batch_.size()) CloseFile();
    overlay->Release();
    batch_.erase(batch_.begin() + static_cast<std::ptrdiff_t>(i - 1));
  }
  if (hasCurrent_ && current_.overlay == overlay) {
    // The loads it pulled in stay loaded but unfinalised: they go back to
    // the changed list with their own requests.
    for (BatchEntry& entry : batch_) {
      entry.overlay->Release();
    }
    batch_.clear();
    CloseFile();
    removed.push_back(current_);
    hasCurrent_ = false;
  }
  changed_.erase(std::remove(changed_.begin(), changed_.end(), overlay), changed_.end());
  if (lastServed_ == overlay) lastServed_ = nullptr;
  for (Request& request : removed) Drop(request);
  LetGo(overlay);
}

bool ResourceLoader::Poll() {
  bool changed = ResourceSystem::HasPendingRefs();
  ResourceSystem::ResolvePendingRefs();
  std::vector<ResourceOverlay*> overlays;
  overlays.swap(changed_);
  for (ResourceOverlay* overlay : overlays) {
    changed = true;
    ResourceLoadInfo* info = overlay->LoadInfo();
    const bool requested = info->requestCount + info->partRequestCount != 0;
    std::vector<Request> removed;
    switch (info->Stage()) {
      case kLoadNotRequested:
        if (requested) {
          QueuePart(overlay, kMainFilePart, 0, 0);
          info->SetStage(kLoadQueued);
        } else {
          LetGo(overlay);
        }
        break;
      case kLoadQueued:
        if (!requested) {
          RemoveFor(pending_, overlay, true, &removed);
          // A pulled-in load not yet started leaves the batch.
          for (size_t i = batch_.size(); i > 0; --i) {
            if (batch_[i - 1].overlay != overlay) continue;
            overlay->Release();
            batch_.erase(batch_.begin() + static_cast<std::ptrdiff_t>(i - 1));
          }
          info->Reset();
          LetGo(overlay);
        }
        break;
      case kLoadAwaitingFinalise:
        if (!requested) {
          RemoveFor(finalise_, overlay, true, &removed);
          info->Reset();
          LetGo(overlay);
        }
        break;
      case kLoadLoaded:
        if (!requested) {
          overlay->AddRef();
          Request request;
          request.overlay = overlay;
          request.part = kMainFilePart;
          unloads_.push_back(request);
          info->SetStage(kLoadUnloading);
          if (observer_ != nullptr) observer_->OnUnloadQueued(overlay, "_STATIC");
        }
        break;
      case kLoadUnloading:
        if (requested) {
          RemoveFor(unloads_, overlay, true, &removed);
          info->SetStage(kLoadLoaded);
        }
        break;
      case kLoadLoading:
        // Loaded in a batch but never finalised: nothing needs it now.
        if (!requested && !InBatch(overlay) && !(hasCurrent_ && current_.overlay == overlay)) {
          info->Reset();
          LetGo(overlay);
        }
        break;
      default:
        if (!requested) LetGo(overlay);
        break;
    }
    for (Request& request : removed) Drop(request);
  }
  return changed;
}

bool ResourceLoader::StartNext() {
  while (!pending_.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < pending_.size(); ++i) {
      const Request& a = pending_[i];
      const Request& b = pending_[best];
      if (a.priority != b.priority) {
        if (a.priority > b.priority) best = i;
        continue;
      }
      if (a.deadline != b.deadline) {
        if (a.deadline < b.deadline) best = i;
        continue;
      }
      const bool aLast = a.overlay == lastServed_;
      const bool bLast = b.overlay == lastServed_;
      if (aLast != bLast) {
        if (aLast) best = i;
        continue;
      }
      if (aLast && a.part != b.part) {
        // The main file first, then the lower stream index.
        const uint32_t ka = a.part == kMainFilePart ? 0 : a.part + 1;
        const uint32_t kb = b.part == kMainFilePart ? 0 : b.part + 1;
        if (ka < kb) best = i;
      }
    }
    Request request = pending_[best];
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(best));
    ResourceLoadInfo* info = request.overlay->LoadInfo();
    bool started = false;
    if (request.part == kMainFilePart) {
      if (info->Stage() == kLoadQueued) {
        info->SetStage(kLoadLoading);
        started = info->StartPart(kMainFilePart, request.requesterTag);
        if (!started) LetGo(request.overlay);
      }
    } else if (request.part == kDebugPart) {
      if (info->Stage() == kLoadLoaded && !info->DebugLoaded())
        started = info->StartPart(kDebugPart, request.requesterTag);
    } else if (info->Stage() == kLoadLoaded && info->StreamState(request.part) == kStreamNotLoaded) {
      started = info->StartPart(request.part, request.requesterTag);
    }
    if (started) {
      current_ = request;
      hasCurrent_ = true;
      lastServed_ = request.overlay;
      request.overlay->AddRef();
      batch_.push_back({request.overlay, request.part});
      completed_ = 0;
      batchStart_ = LoaderMilliseconds();
      return true;
    }
    CloseFile();
    if (observer_ != nullptr) observer_->OnPartFailed(request.overlay, PartName(request));
    Drop(request);
  }
  return false;
}

bool ResourceLoader::InBatch(const ResourceOverlay* overlay) const {
  return std::any_of(batch_.begin(), batch_.end(), [&](const BatchEntry& e) { return e.overlay == overlay; });
}

void ResourceLoader::ActivateDependency(ResourceOverlay* overlay) {
  ResourceLoadInfo* info = overlay->LoadInfo();
  if (!hasCurrent_ || info->Stage() != kLoadNotRequested || InBatch(overlay)) {
    MarkChanged(overlay);
    return;
  }
  changed_.erase(std::remove(changed_.begin(), changed_.end(), overlay), changed_.end());
  Hold(overlay);
  info->SetStage(kLoadQueued);
  overlay->AddRef();
  batch_.push_back({overlay, kMainFilePart});
}

void ResourceLoader::PopBatch() {
  batch_.back().overlay->Release();
  batch_.pop_back();
}

bool ResourceLoader::OpenBatchEnd() {
  while (!batch_.empty()) {
    BatchEntry& entry = batch_.back();
    ResourceLoadInfo* info = entry.overlay->LoadInfo();
    if (info->Stage() == kLoadQueued) {
      info->SetStage(kLoadLoading);
      if (info->StartPart(kMainFilePart, current_.requesterTag)) {
        batchStart_ = LoaderMilliseconds();
        return true;
      }
      // The start noted the failure (stage 6).
      CloseFile();
      if (observer_ != nullptr) observer_->OnPartFailed(entry.overlay, "_STATIC");
      LetGo(entry.overlay);
    }
    PopBatch();
  }
  return false;
}

void ResourceLoader::EndBatch() {
  hasCurrent_ = false;
  // The file stays open only for a request waiting to follow: a file
  // replaced on disk later is read afresh.
  if (pending_.empty()) CloseFile();
  if (completed_ == 0) {
    Drop(current_);
    return;
  }
  if (current_.part == kMainFilePart) current_.overlay->LoadInfo()->SetStage(kLoadAwaitingFinalise);
  finalise_.push_back(current_);
}

void ResourceLoader::Process(uint64_t budgetMicroseconds) {
  const int64_t sliceStart = GetPerformanceCounter();
  const int64_t budgetTicks = static_cast<int64_t>(budgetMicroseconds * 1000);  // counter in nanoseconds
  if (reset_) {
    reset_ = false;
    if (observer_ != nullptr) AnnounceLoaded();
  }
  // Nothing runs while an operation or an outside load is in flight.
  if (!callbacks_.Outstanding() && !ExternalLoadsOutstanding()) {
    callbacks_.FreeSettled();
    for (;;) {
      if (!hasCurrent_ && !StartNext()) break;
      if (batch_.empty()) {
        // Every load left was taken out of the batch.
        EndBatch();
        continue;
      }
      // The batch is worked from its end: loads pulled in later run first.
      BatchEntry entry = batch_.back();
      ResourceLoadInfo* info = entry.overlay->LoadInfo();
      StageResult result;
      do {
        result = info->RunStage(sliceStart, budgetTicks);
      } while (result == kStageContinue);
      if (result == kStageWait) break;
      const bool own = entry.overlay == current_.overlay && entry.part == current_.part;
      const uint64_t now = LoaderMilliseconds();
      info->lastDuration = now > batchStart_ ? now - batchStart_ : 0;
      info->lastLateness = own && batchStart_ > current_.deadline ? batchStart_ - current_.deadline : 0;
      entry.overlay->AddRef();
      PopBatch();
      if (result == kStageFinished) {
        ++completed_;
        if (observer_ != nullptr) {
          uint32_t mainMemory = 0;
          uint32_t secondMemory = 0;
          const uint32_t stream = entry.part == kMainFilePart ? info->MainStream() : entry.part;
          if (entry.part != kDebugPart) info->StreamMemory(stream, true, &mainMemory, &secondMemory);
          observer_->OnPartLoaded(entry.overlay, PartName(entry.overlay, entry.part), current_.requesterTag,
                                  info->lastLateness, info->lastDuration, mainMemory, secondMemory);
        }
        if (entry.part == kMainFilePart) info->OpenDependencies();
        // A pulled-in load that lost its request meanwhile is let go by the
        // next poll.
        if (!own && info->requestCount + info->partRequestCount == 0) MarkChanged(entry.overlay);
      } else {
        if (observer_ != nullptr) observer_->OnPartFailed(entry.overlay, PartName(entry.overlay, entry.part));
        CloseFile();
        if (info->Stage() != kLoadFailed) info->SetStage(kLoadFailed);
        LetGo(entry.overlay);
      }
      entry.overlay->Release();
      if (!OpenBatchEnd()) EndBatch();
      if (budgetTicks != 0 && GetPerformanceCounter() - sliceStart > budgetTicks) break;
    }
  }
  busy_ = !pending_.empty() || hasCurrent_ || reset_;
}

void ResourceLoader::AnnounceLoaded() {
  observer_->OnReset();
  for (ResourceOverlay* overlay : ResourceSystem::Overlays()) {
    ResourceLoadInfo* info = overlay->LoadInfo();
    if (info->Stage() != kLoadLoaded) continue;
    auto loaded = [&](uint32_t part, uint32_t stream) {
      uint32_t mainMemory = 0;
      uint32_t secondMemory = 0;
      if (part != kDebugPart) info->StreamMemory(stream, true, &mainMemory, &secondMemory);
      observer_->OnPartLoaded(overlay, PartName(overlay, part), oStringA(), info->lastLateness, info->lastDuration,
                              mainMemory, secondMemory);
    };
    loaded(kMainFilePart, info->MainStream());
    observer_->OnRequestCountChanged(overlay, "_STATIC", info->requestCount);
    if (info->DebugLoaded()) loaded(kDebugPart, 0);
    for (uint32_t s = 0; s < info->File().Streams().Count(); ++s) {
      if (s != info->MainStream() && info->StreamState(s) >= kStreamLoaded) loaded(s, s);
    }
  }
}

void ResourceLoader::FinaliseDependencies(ResourceLoadInfo* info) {
  for (uint32_t i = 0; i < info->DependencyCount(); ++i) {
    ResourceOverlay* dependency = info->Dependency(i);
    ResourceLoadInfo* nested = dependency->LoadInfo();
    // Loaded in the batch of the load that needed it, not yet finalised.
    if (nested->Stage() != kLoadLoading || InBatch(dependency)) continue;
    nested->SetStage(kLoadAwaitingFinalise);
    nested->FinalisePart(kMainFilePart);
    dependency->QueueForResolve();
    dependency->NotifyDependants();
    dependency->AnnounceLoadedFile(nested);
    if (observer_ != nullptr) observer_->OnPartFinalised(dependency, "_STATIC");
    FinaliseDependencies(nested);
  }
}

void ResourceLoader::Complete() {
  std::vector<Request> done;
  done.swap(finalise_);
  for (Request& request : done) {
    ResourceLoadInfo* info = request.overlay->LoadInfo();
    info->FinalisePart(request.part);
    if (request.part == kMainFilePart) {
      request.overlay->QueueForResolve();
      request.overlay->NotifyDependants();
      request.overlay->AnnounceLoadedFile(info);
    }
    if (observer_ != nullptr) observer_->OnPartFinalised(request.overlay, PartName(request));
    if (request.part == kMainFilePart) FinaliseDependencies(info);
    Drop(request);
  }
  std::vector<Request> releases;
  releases.swap(releases_);
  std::vector<ResourceLoadInfo*> renew;
  for (Request& request : releases) {
    ResourceLoadInfo* info = request.overlay->LoadInfo();
    if (info->Stage() != kLoadNotRequested && request.part != kDebugPart) {
      info->ReleaseDataWords(request.part);
      if (info->notifyMode)
        info->NotifyStreamReferences(request.part);
      else
        renew.push_back(info);
    }
    if (observer_ != nullptr) observer_->OnUnloadQueued(request.overlay, PartName(request));
    unloads_.push_back(request);
  }
  // Each file's refs are looked up again once, in address order (the
  // unload requests hold the files).
  std::sort(renew.begin(), renew.end());
  renew.erase(std::unique(renew.begin(), renew.end()), renew.end());
  for (ResourceLoadInfo* info : renew) info->RenewReferences();
  ResourceSystem::ResolvePendingRefs();
}

void ResourceLoader::ProcessUnloads() {
  std::vector<Request> waiting;
  std::vector<Request> queue;
  queue.swap(unloads_);
  for (Request& request : queue) {
    ResourceLoadInfo* info = request.overlay->LoadInfo();
    const bool busyHere =
        (hasCurrent_ && current_.overlay == request.overlay) || InBatch(request.overlay) ||
        std::any_of(finalise_.begin(), finalise_.end(), [&](const Request& r) { return r.overlay == request.overlay; });
    if (busyHere) {
      waiting.push_back(request);
      continue;
    }
    if (observer_ != nullptr) observer_->OnUnloadStarted(request.overlay, PartName(request));
    if (request.part == kMainFilePart) {
      if (info->Stage() == kLoadUnloading) {
        info->Reset();
        LetGo(request.overlay);
      }
    } else if (request.part == kDebugPart) {
      info->FreeDebugData();
    } else {
      info->UnloadStream(request.part);
    }
    Drop(request);
  }
  for (Request& request : waiting) unloads_.push_back(request);
}

void ResourceLoader::ProcessAll() {
  uint32_t idleRounds = 0;
  for (;;) {
    // Loads changed by this work (dependencies let go by an unload) are
    // taken up in the same run.
    if (!changed_.empty()) Poll();
    Process(0);
    Complete();
    ProcessUnloads();
    const bool outstanding = callbacks_.Outstanding() || !externalLoads_.empty();
    if (pending_.empty() && !hasCurrent_ && unloads_.empty() && finalise_.empty() && changed_.empty()) break;
    if (!outstanding) {
      idleRounds = 0;
    } else if (++idleRounds < kSpinRounds) {
      SpinPause(kIdleSpin);
    } else {
      // A long wait (a large read, an outside load) leaves the processor
      // to the threads doing the work.
      callbacks_.WaitSettled(1);
    }
  }
}
