/*
 * Runs the load life of one named part. Requests hold a counted reference and sit in the stream's
 * list; binding, unbinding or a new priority only marks the stream, and the next Priority call
 * walks the list. The request states come in through SetState, after which StepStateMachine starts
 * the work and polls until it is finished. An overlay stream passes each call on to all its
 * holders, and the last release of a holder lets its overlay go.
 */
#include "engine/streaming/resource_stream.h"

#include "src/core/platform/engine_assert.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"

const char* StreamStateName(uint32_t state) {
  static const char* const kNames[] = {"Unloaded", "ReqLoad",    "Loading",   "NtfyLoad",
                                       "Loaded",   "NtfyUnload", "ReqUnload", "Unloading"};
  return state < 8 ? kNames[state] : "?";
}

// --- StreamRequest -----------------------------------------------------------

StreamRequest::StreamRequest(const StreamRequest& other) : StreamRequestLink() {
  // Bind resets the priority to 0, so it has to be copied afterwards. Bind has already marked the
  // stream, which reads the value only when Priority is next called.
  Bind(other.stream_);
  priority_ = other.priority_;
}

StreamRequest& StreamRequest::operator=(const StreamRequest& other) {
  // Without this check a self-assignment would lose the priority, since Bind zeroes it before it
  // is read back.
  if (this != &other) {
    Bind(other.stream_);
    priority_ = other.priority_;
  }
  return *this;
}

void StreamRequest::Bind(ResourceStream* stream) {
  // The new reference comes before Unbind: when the request is bound again to the same stream and
  // holds its last reference, the stream would otherwise be deleted in between.
  if (stream != nullptr) stream->AddRef();
  Unbind();
  priority_ = 0.0f;
  stream_ = stream;
  if (stream_ == nullptr) return;
  LinkBefore(&stream_->requests_);
  stream_->MarkPriorityDirty();
}

void StreamRequest::Unbind() {
  ResourceStream* stream = stream_;
  if (stream == nullptr) return;
  Unlink();
  stream_ = nullptr;
  stream->MarkPriorityDirty();
  // Must come last, as it may delete the stream. The request is unlinked by then, which the
  // destructor's assertion relies on.
  stream->Release();
}

void StreamRequest::SetPriority(float priority) {
  priority_ = priority;
  if (stream_ != nullptr) stream_->MarkPriorityDirty();
}

// --- ResourceStream ----------------------------------------------------------

ResourceStream::ResourceStream(const oStringA& name, Kind kind)
    : name_(name), kind_(kind), priorityDirty_(kind != kDummy) {}

ResourceStream::~ResourceStream() {
  // Requests keep their stream alive, so none can be left here.
  ENGINE_ASSERT(!requests_.IsLinked());
}

void ResourceStream::Release() {
  ENGINE_ASSERT(refCount_ > 0);
  if (--refCount_ == 0) delete this;
}

StreamSizes ResourceStream::Sizes() {
  // The figures are written even when the answer is false, so a caller gets the present sums and
  // the next call computes them again.
  if (!sizesKnown_) sizesKnown_ = ComputeSizeFigures(sizes_);
  return sizes_;
}

float ResourceStream::Priority() {
  if (priorityDirty_) {
    float best = 0.0f;
    bool any = false;
    for (StreamRequestLink* link = requests_.next; link != &requests_; link = link->next) {
      const float p = StreamRequest::FromLink(link)->priority_;
      // The first request is taken whatever its value, so priorities of -5 and -2 give -2 and not
      // the starting 0.
      if (!any || p > best) best = p;
      any = true;
    }
    priority_ = best;
    priorityDirty_ = false;
  }
  return priority_;
}

uint32_t ResourceStream::RequestCount() const {
  uint32_t count = 0;
  for (const StreamRequestLink* link = requests_.next; link != &requests_; link = link->next) ++count;
  return count;
}

// Makes at most one transition per call, so a load needs one step to start and at least one more
// to be seen as finished. States without a case here stay as they are until SetState changes them.
void ResourceStream::StepStateMachine() {
  switch (state_) {
    case kStreamReqLoad:
      StartLoad();
      state_ = kStreamLoadingState;
      break;
    case kStreamLoadingState:
      if (IsLoadFinished()) state_ = kStreamLoadedState;
      break;
    case kStreamReqUnload:
      StartUnload();
      state_ = kStreamUnloadingState;
      break;
    case kStreamUnloadingState:
      if (IsUnloadFinished()) state_ = kStreamUnloaded;
      break;
    default:
      break;
  }
}

// --- OverlayHolder -----------------------------------------------------------

OverlayHolder* OverlayHolder::Adopt(ResourceOverlay* overlay) {
  if (overlay == nullptr) return nullptr;
  return new OverlayHolder(overlay);
}

void OverlayHolder::Release() {
  // Only the caller that takes the count from 1 to 0 goes on. The overlay's own reference is
  // released after CancelLoad because the pointer may not be used once it is given up.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  overlay_->CancelLoad();
  overlay_->Release();
  delete this;
}

// --- OverlayStream -----------------------------------------------------------

OverlayStream::OverlayStream(const oStringA& name, OverlayHolder* const* holders, uint32_t count)
    : ResourceStream(name, kOverlay) {
  holders_.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    holders[i]->AddRef();
    holders_.Append(holders[i]);
  }
}

OverlayStream::~OverlayStream() {
  for (OverlayHolder* holder : holders_) holder->Release();
}

oStringA OverlayStream::Describe() const {
  oStringA text;
  if (holders_.IsEmpty()) return text;
  text = Name().PlusCString(":\n");
  for (const OverlayHolder* holder : holders_) {
    text += holder->Overlay()->Path();
    text.AppendChar('\n');
  }
  return text;
}

bool OverlayStream::ComputeSizeFigures(StreamSizes& out) const {
  out = {};
  for (const OverlayHolder* holder : holders_) {
    const ResourceLoadInfo::MemoryFigures figures = holder->Overlay()->LoadInfo()->MemoryUse(Name().Text());
    out.cpu += figures.mainMemory;
    out.gpu += figures.secondMemory;
  }
  // Two zero sums are final only once the part is loaded everywhere; before that they may just
  // mean that nothing is known yet.
  return out.cpu != 0 || out.gpu != 0 || IsLoadFinished();
}

// Asks about the overlays as a whole, not the part: a single overlay at another stage holds the
// request back.
bool OverlayStream::MayRequest() const {
  for (const OverlayHolder* holder : holders_) {
    if (holder->Overlay()->LoadInfo()->Stage() != kLoadLoaded) return false;
  }
  return true;
}

bool OverlayStream::IsLoadFinished() const {
  for (const OverlayHolder* holder : holders_) {
    if (!holder->Overlay()->IsPartLoaded(Name().Text())) return false;
  }
  return true;
}

bool OverlayStream::IsUnloadFinished() const {
  for (const OverlayHolder* holder : holders_) {
    if (holder->Overlay()->LoadInfo()->GetPartState(Name().Text()) != 0) return false;
  }
  return true;
}

void OverlayStream::StartLoad() {
  for (OverlayHolder* holder : holders_) holder->Overlay()->RequestPart(Name().Text(), -1, -86400.0f);
}

void OverlayStream::StartUnload() {
  for (OverlayHolder* holder : holders_) holder->Overlay()->ReleasePart(Name().Text());
}

// --- DummyStream -------------------------------------------------------------

oStringA DummyStream::Describe() const { return Name().PlusCString(":\nDummy Stream\n"); }
