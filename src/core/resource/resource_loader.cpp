#include "src/core/resource/resource_loader.h"

#include <algorithm>

#include "src/core/platform/locks.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_load_observer.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {
constexpr int32_t kIdleSpin = 128;
}

ResourceLoader::~ResourceLoader() = default;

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

const char* ResourceLoader::PartName(const Request& request) {
  if (request.part == kMainFilePart) return "_STATIC";
  if (request.part == kDebugPart) return "_DEBUG";
  return request.overlay->LoadInfo()->File().StreamName(request.part);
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
  if (observer_ != nullptr) observer_->OnRequestQueued(overlay, PartName(request), request.requesterTag, priority, deadline);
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
  if (hasCurrent_ && current_.overlay == overlay) {
    overlay->LoadInfo()->CloseFile();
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
      if (info->Stage() == kLoadLoaded && !info->DebugLoaded()) started = info->StartPart(kDebugPart, request.requesterTag);
    } else if (info->Stage() == kLoadLoaded &&
               info->StreamState(request.part) == kStreamNotLoaded) {
      started = info->StartPart(request.part, request.requesterTag);
    }
    if (started) {
      current_ = request;
      hasCurrent_ = true;
      lastServed_ = request.overlay;
      return true;
    }
    info->CloseFile();
    if (observer_ != nullptr) observer_->OnPartFailed(request.overlay, PartName(request));
    Drop(request);
  }
  return false;
}

void ResourceLoader::Process(uint64_t budgetMicroseconds) {
  const int64_t sliceStart = GetPerformanceCounter();
  const int64_t budgetTicks = static_cast<int64_t>(budgetMicroseconds * 1000);  // counter in nanoseconds
  for (;;) {
    if (hasCurrent_ && current_.overlay->LoadInfo()->Callbacks().Outstanding()) break;
    if (!hasCurrent_ && !StartNext()) break;
    ResourceLoadInfo* info = current_.overlay->LoadInfo();
    StageResult result;
    do {
      result = info->RunStage(sliceStart, budgetTicks);
    } while (result == kStageContinue);
    if (result == kStageWait) break;
    hasCurrent_ = false;
    if (result == kStageFinished) {
      if (current_.part == kMainFilePart) {
        info->SetStage(kLoadAwaitingFinalise);
        info->OpenDependencies();
      }
      if (observer_ != nullptr) {
        uint32_t mainMemory = 0;
        uint32_t secondMemory = 0;
        const uint32_t stream = current_.part == kMainFilePart ? info->MainStream() : current_.part;
        if (current_.part != kDebugPart) info->StreamMemory(stream, true, &mainMemory, &secondMemory);
        observer_->OnPartLoaded(current_.overlay, PartName(current_), current_.requesterTag, 0, 0, mainMemory,
                                secondMemory);
      }
      finalise_.push_back(current_);
    } else {
      if (observer_ != nullptr) observer_->OnPartFailed(current_.overlay, PartName(current_));
      info->CloseFile();
      if (info->Stage() != kLoadFailed) info->SetStage(kLoadFailed);
      LetGo(current_.overlay);
      Drop(current_);
    }
    if (budgetTicks != 0 && GetPerformanceCounter() - sliceStart > budgetTicks) break;
  }
  busy_ = !pending_.empty() || hasCurrent_;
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
    }
    if (observer_ != nullptr) observer_->OnPartFinalised(request.overlay, PartName(request));
    Drop(request);
  }
  std::vector<Request> releases;
  releases.swap(releases_);
  for (Request& request : releases) {
    ResourceLoadInfo* info = request.overlay->LoadInfo();
    if (info->Stage() != kLoadNotRequested && request.part != kDebugPart) info->ReleaseDataWords(request.part);
    if (observer_ != nullptr) observer_->OnUnloadQueued(request.overlay, PartName(request));
    unloads_.push_back(request);
  }
  ResourceSystem::ResolvePendingRefs();
}

void ResourceLoader::ProcessUnloads() {
  std::vector<Request> waiting;
  std::vector<Request> queue;
  queue.swap(unloads_);
  for (Request& request : queue) {
    ResourceLoadInfo* info = request.overlay->LoadInfo();
    const bool busyHere = (hasCurrent_ && current_.overlay == request.overlay) ||
                          std::any_of(finalise_.begin(), finalise_.end(),
                                      [&](const Request& r) { return r.overlay == request.overlay; });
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
  for (;;) {
    // Loads changed by this work (dependencies let go by an unload) are
    // taken up in the same run.
    if (!changed_.empty()) Poll();
    Process(0);
    Complete();
    ProcessUnloads();
    const bool outstanding = hasCurrent_ && current_.overlay->LoadInfo()->Callbacks().Outstanding();
    if (pending_.empty() && !hasCurrent_ && unloads_.empty() && finalise_.empty() && changed_.empty()) break;
    if (outstanding) SpinPause(kIdleSpin);
  }
}
