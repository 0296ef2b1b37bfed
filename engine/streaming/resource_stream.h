// ResourceStream: one named part of a provider's overlays, loaded and
// unloaded as a unit by a StreamingManager. OverlayStream stands for the
// part in the overlays that have it; DummyStream stands for a part no
// overlay has (it never takes memory). StreamRequest is a client's wish for
// a stream with a priority; the stream's priority is the largest of its
// requests'.
//
// Streams are reference counted with plain counts: the manager and the
// request holders use them on the frame's update thread (the thread that
// runs the streaming passes and the IResourceStreaming operations). Sizes
// are 64-bit byte counts.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class DebugPanel;
class ResourceOverlay;
class ResourceStream;

// Stream states (the debug views print StreamStateName).
enum StreamState : uint32_t {
  kStreamUnloaded = 0,
  kStreamReqLoad = 1,
  kStreamLoadingState = 2,
  kStreamNtfyLoad = 3,
  kStreamLoadedState = 4,
  kStreamNtfyUnload = 5,
  kStreamReqUnload = 6,
  kStreamUnloadingState = 7,
};
// "Unloaded", "ReqLoad", ... "Unloading"; "?" above 7.
const char* StreamStateName(uint32_t state);

struct StreamSizes {
  uint64_t cpu = 0;
  uint64_t gpu = 0;
};

// The link of a request in its stream's request list.
struct StreamRequestLink {
  StreamRequestLink* next = this;
  StreamRequestLink* previous = this;
  bool IsLinked() const { return next != this; }
  void Unlink() {
    previous->next = next;
    next->previous = previous;
    next = previous = this;
  }
  // Links this before `position` (at the end of a list whose head it is).
  void LinkBefore(StreamRequestLink* position) {
    next = position;
    previous = position->previous;
    previous->next = this;
    position->previous = this;
  }
};

// A client's wish for a stream. Bound to at most one stream; copying binds
// the copy to the same stream with the same priority (a second request).
class StreamRequest : private StreamRequestLink {
 public:
  StreamRequest() = default;
  StreamRequest(const StreamRequest& other);
  StreamRequest& operator=(const StreamRequest& other);
  ~StreamRequest() { Unbind(); }

  // Binds to stream (a new reference) with priority 0; an earlier binding
  // goes first. A null stream leaves the request unbound.
  void Bind(ResourceStream* stream);
  void Unbind();
  ResourceStream* Stream() const { return stream_; }
  float Priority() const { return priority_; }
  // Stores the priority and marks the stream's priority for recomputation
  // (overlay streams only).
  void SetPriority(float priority);
  // Stores the priority only.
  void StorePriority(float priority) { priority_ = priority; }

 private:
  friend class ResourceStream;
  static StreamRequest* FromLink(StreamRequestLink* link) { return static_cast<StreamRequest*>(link); }
  ResourceStream* stream_ = nullptr;
  float priority_ = 0.0f;
};

class ResourceStream {
 public:
  enum Kind : uint8_t { kDummy = 0, kOverlay = 1 };

  ResourceStream(const oStringA& name, Kind kind);
  ResourceStream(const ResourceStream&) = delete;
  ResourceStream& operator=(const ResourceStream&) = delete;

  void AddRef() { ++refCount_; }
  void Release();
  int32_t RefCount() const { return refCount_; }

  // One debug row: colour and text (see StreamingManager's views).
  virtual void WriteDebugRow(DebugPanel* panel, const char* providerLabel);
  // The name and ":\n", then what the stream stands for.
  virtual oStringA Describe() const = 0;
  // The stream's memory; answers false while the figures may still change
  // (an overlay stream whose part has neither a memory table entry nor
  // loaded blocks yet), so Sizes asks again later.
  virtual bool ComputeSizeFigures(StreamSizes& out) const = 0;
  virtual bool MayRequest() const = 0;
  virtual bool MayUnload() const = 0;
  virtual bool IsLoadFinished() const = 0;
  virtual bool IsUnloadFinished() const = 0;
  virtual void StartLoad() = 0;
  virtual void StartUnload() = 0;
  virtual bool IsDummy() const = 0;

  const oStringA& Name() const { return name_; }
  Kind GetKind() const { return kind_; }
  uint32_t State() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  // Sizes, computed on first use and kept once final.
  StreamSizes Sizes();
  bool SizesKnown() const { return sizesKnown_; }
  // The largest request priority (0 without requests), recomputed when dirty.
  float Priority();
  // A DummyStream's priority stays 0: only overlay streams are marked.
  void MarkPriorityDirty() {
    if (kind_ == kOverlay) priorityDirty_ = true;
  }
  bool HasRequests() const { return requests_.IsLinked(); }
  uint32_t RequestCount() const;
  // The two stream links: created null and never set here.
  ResourceStream* Dependency() const { return dependency_; }
  ResourceStream* Dependant() const { return dependant_; }

  // The owning manager's mark of its last priority-list rebuild.
  uint64_t RebuildMark() const { return rebuildMark_; }
  void SetRebuildMark(uint64_t mark) { rebuildMark_ = mark; }

  // The four transitions of the state machine: 1 starts the load, 2 ends it
  // when finished, 6 starts the unload, 7 ends it when finished.
  void StepStateMachine();

 protected:
  virtual ~ResourceStream();

 private:
  friend class StreamRequest;
  oStringA name_;
  Kind kind_;
  StreamRequestLink requests_;
  ResourceStream* dependency_ = nullptr;
  ResourceStream* dependant_ = nullptr;
  uint32_t state_ = kStreamUnloaded;
  StreamSizes sizes_;
  bool sizesKnown_ = false;
  float priority_ = 0.0f;
  bool priorityDirty_;
  int32_t refCount_ = 0;
  uint64_t rebuildMark_ = 0;
};

// An overlay shared by a provider and its streams: {atomic count, overlay
// with one reference}. The last release cancels one load request of the
// overlay and releases it.
class OverlayHolder {
 public:
  // Takes over one reference and one load request of the caller's.
  static OverlayHolder* Adopt(ResourceOverlay* overlay);
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  ResourceOverlay* Overlay() const { return overlay_; }

 private:
  explicit OverlayHolder(ResourceOverlay* overlay) : overlay_(overlay) {}
  std::atomic<int32_t> count_{1};
  ResourceOverlay* overlay_;
};

class OverlayStream final : public ResourceStream {
 public:
  // Holds each holder (a new reference); at least one.
  OverlayStream(const oStringA& name, OverlayHolder* const* holders, uint32_t count);

  oStringA Describe() const override;
  // The part's memory summed over the overlays.
  bool ComputeSizeFigures(StreamSizes& out) const override;
  // Every overlay is loaded.
  bool MayRequest() const override;
  bool MayUnload() const override { return true; }
  bool IsLoadFinished() const override;
  bool IsUnloadFinished() const override;
  void StartLoad() override;
  void StartUnload() override;
  bool IsDummy() const override { return false; }
  uint32_t OverlayCount() const { return holders_.Count(); }

 private:
  ~OverlayStream() override;
  oArray<OverlayHolder*> holders_;
};

class DummyStream final : public ResourceStream {
 public:
  explicit DummyStream(const oStringA& name) : ResourceStream(name, kDummy) {}

  oStringA Describe() const override;
  bool ComputeSizeFigures(StreamSizes& out) const override {
    out = {};
    return true;
  }
  bool MayRequest() const override { return !loaded_; }
  bool MayUnload() const override { return loaded_; }
  bool IsLoadFinished() const override { return loaded_; }
  bool IsUnloadFinished() const override { return !loaded_; }
  void StartLoad() override { loaded_ = true; }
  void StartUnload() override { loaded_ = false; }
  bool IsDummy() const override { return true; }

 private:
  ~DummyStream() override = default;
  bool loaded_ = false;
};
