/*
 * Holds, for each variable prefix, a queue of one-shot actions and one loop value, and feeds them
 * to the motion graph through its variables. Requests reach a handler by index through the block,
 * and they only change the handler's own state. WriteVariables then publishes the loop and the two
 * oldest one-shots before a decision, StreamAdded notes a completion event, and EndFrame retires
 * the front one-shot. That order matters, because EndFrame discards the flags the frame collected.
 * Request and completion counters let a caller holding a ticket ask later whether its action has
 * been served.
 */
#include "engine/motiongraph/motion_graph_action_block.h"

#include <strings.h>

#include <new>

#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"

namespace {

oStringA Suffixed(const oStringA& prefix, const char* suffix) {
  oStringA name(prefix);
  name.AppendCString(suffix);
  return name;
}

// For the prefix "Body" and the suffix "_LoopEnum" this gives "Body_LoopEnum:" followed by the
// tag.
oStringA EnumResourceName(const oStringA& prefix, const char* suffix) {
  oStringA name = Suffixed(prefix, suffix);
  name.AppendCString(":");
  name.AppendCString(kActionEnumTag);
  return name;
}

// A null entry is copied as an empty string and not skipped, so a name's position in the vector
// stays equal to its number in the enumeration.
void CopyNames(const MotionGraphActionEnumData* data, std::vector<oStringA>& out) {
  const Ptr32<const char>* names = data->names.Get();
  for (uint32_t i = 0; names != nullptr && i < data->count; ++i) {
    const char* name = names[i].Get();
    out.push_back(oStringA(name != nullptr ? name : ""));
  }
}

}  // namespace

MotionGraphActionHandler::MotionGraphActionHandler(const oStringA& prefix, MotionGraphVariableStore* store,
                                                   DataStreamHub* hub, const MotionGraphRuntime* runtime,
                                                   ResourceObject* scope)
    : store_(store),
      runtime_(runtime),
      hub_(hub),
      decisionEvent_(oStringA("DecisionEvent")),
      completionEvent_(Suffixed(prefix, "_CompletionEvent")),
      loopEnum_(EnumResourceName(prefix, "_LoopEnum"), scope),
      oneShotEnum_(EnumResourceName(prefix, "_OneShotEnum"), scope) {
  const MotionGraphActionEnumData* loops = CheckedActionEnum(loopEnum_, Suffixed(prefix, "_LoopEnum").Text());
  const MotionGraphActionEnumData* oneShots = CheckedActionEnum(oneShotEnum_, Suffixed(prefix, "_OneShotEnum").Text());
  if (loops != nullptr) CopyNames(loops, loopNames_);
  if (oneShots != nullptr) CopyNames(oneShots, oneShotNames_);
  if (store_ != nullptr) {
    loop_ = store_->Find(Suffixed(prefix, "_Loop"));
    action_ = store_->Find(Suffixed(prefix, "_Action"));
    pending_ = store_->Find(Suffixed(prefix, "_ActionPending"));
    update_ = store_->Find(Suffixed(prefix, "_Update"));
  }
  usable_ = loops != nullptr && oneShots != nullptr && loop_.IsValid() && action_.IsValid() && pending_.IsValid() &&
            update_.IsValid();
  // Only a usable handler listens to the hub. The destructor tests the same two conditions, so
  // usable_ and hub_ must not change after construction.
  if (usable_ && hub_ != nullptr) hub_->AddListener(this);
}

MotionGraphActionHandler::~MotionGraphActionHandler() {
  if (usable_ && hub_ != nullptr) hub_->RemoveHubListener(this);
}

// Only sets a flag; the queue is left alone until EndFrame. Several completion events in one frame
// therefore retire a single one-shot.
void MotionGraphActionHandler::StreamAdded(uint32_t key) {
  const DataStream* stream = hub_ != nullptr ? hub_->Find(key) : nullptr;
  if (stream != nullptr && stream->type == decisionEvent_ && stream->name == completionEvent_) completionSeen_ = true;
}

// Ignores case, and the first of several equal names wins. The -1 for a null or unknown name can
// be passed on to QueueOneShot or SetLoop, which ignore it.
int32_t MotionGraphActionHandler::Find(const std::vector<oStringA>& names, const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (strcasecmp(names[i].Text(), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

oStringA MotionGraphActionHandler::Name(const std::vector<oStringA>& names, int32_t value) {
  if (value < 0 || static_cast<size_t>(value) >= names.size()) return oStringA();
  return names[static_cast<size_t>(value)];
}

void MotionGraphActionHandler::QueueOneShot(int32_t value) {
  if (value == -1) return;
  // Only a one-shot that becomes the front of the queue marks a change. Queueing 4 on an empty
  // queue fires the update event with the next write; queueing 7 behind it just fills the pending
  // variable.
  if (queue_.empty()) changed_ = true;
  queue_.push_back(value);
  ++oneShotRequests_;
}

void MotionGraphActionHandler::SetLoop(int32_t value) {
  if (value == -1) return;
  // While one-shots are queued, a new loop value is still written by the next WriteVariables, but
  // it does not by itself cause an update event.
  if (queue_.empty()) changed_ = true;
  ++loopRequests_;
  loopValue_ = value;
}

void MotionGraphActionHandler::ClearOneShots() {
  queue_.clear();
  // Makes EndFrame ignore a completion seen in this frame. It would belong to a one-shot that was
  // just cleared, and could otherwise retire a new one queued after the clear.
  cleared_ = true;
  changed_ = true;
}

// A snapshot of the counters. Taken right after a QueueOneShot, its one-shot count includes that
// request.
MotionGraphActionTicket MotionGraphActionHandler::Ticket(uint32_t handler, uint32_t kind) const {
  return MotionGraphActionTicket{handler, oneShotRequests_, loopRequests_, kind};
}

// The changed_ test covers the time between a request and the next WriteVariables, when the
// runtime can still be settled in the state it had before the request.
bool MotionGraphActionHandler::StrictlyServed() const {
  return !changed_ && runtime_ != nullptr && runtime_->IsSettled() &&
         runtime_->RequestedState() == runtime_->CurrentState();
}

// For a count of 3, two completions give false and four give true even when strict. At exactly
// three, a strict caller also waits until the runtime has settled in its requested state.
bool MotionGraphActionHandler::IsServed(uint32_t oneShotCount, bool strict) const {
  if (completions_ > oneShotCount) return true;
  if (completions_ < oneShotCount) return false;
  return !strict || StrictlyServed();
}

bool MotionGraphActionHandler::IsTicketCurrent(uint32_t oneShotCount, uint32_t loopCount, uint32_t kind) const {
  if (kind == 1) {
    // This kind holds only while no further one-shot or loop has been requested since the ticket
    // was taken, and every requested one-shot has completed.
    return oneShotRequests_ == oneShotCount && loopRequests_ == loopCount && completions_ == oneShotRequests_ &&
           StrictlyServed();
  }
  return !(oneShotCount > completions_ || fourth_ >= oneShotCount);
}

void MotionGraphActionHandler::CurrentActions(int32_t* current, int32_t* pending) const {
  if (!queue_.empty()) {
    *current = queue_.front();
    *pending = -1;
  } else {
    *current = -1;
    *pending = loopValue_;
  }
}

// Uses store_ without a null check, so it must run only on usable handlers; AddHandler keeps no
// others. The three values are set before the event fires, and they are written on every call,
// while the event needs a change.
void MotionGraphActionHandler::WriteVariables() {
  store_->SetInt(loop_, loopValue_);
  store_->SetInt(action_, !queue_.empty() ? queue_[0] : -1);
  store_->SetInt(pending_, queue_.size() >= 2 ? queue_[1] : -1);
  if (changed_) {
    store_->FireEvent(update_);
    changed_ = false;
  }
}

void MotionGraphActionHandler::EndFrame() {
  // With 4 and 7 queued, a completion leaves 7 at the front. Because changed_ is set, the next
  // WriteVariables writes 7 as the action and -1 as pending, and fires the update event.
  if (completionSeen_ && !cleared_ && !queue_.empty()) {
    queue_.pop_front();
    ++completions_;
    changed_ = true;
  }
  // Both flags last one frame, so a completion that was ignored here cannot retire a one-shot
  // queued later.
  completionSeen_ = false;
  cleared_ = false;
}

// The block owns its handlers. Each one removes itself from the hub as it is deleted, so the hub
// must outlive the block.
MotionGraphActionBlock::~MotionGraphActionBlock() {
  for (MotionGraphActionHandler* handler : handlers_) delete handler;
}

MotionGraphActionHandler* MotionGraphActionBlock::At(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < handlers_.size() ? handlers_[static_cast<size_t>(index)] : nullptr;
}

int32_t MotionGraphActionBlock::AddHandler(const char* prefix) {
  if (prefix == nullptr) return -1;
  const oStringA text(prefix);
  auto found = byPrefix_.find(prefix);
  // The same prefix, compared with case, returns the same index. Indices stay valid for the
  // block's lifetime because handlers are only ever appended.
  if (found != byPrefix_.end()) return found->second;
  auto* handler = new (std::nothrow) MotionGraphActionHandler(text, store_, hub_, runtime_, scope_);
  if (handler == nullptr) return -1;
  // A failed prefix is not remembered, so a later call tries again, for example once its
  // enumerations have loaded.
  if (!handler->IsUsable()) {
    delete handler;
    return -1;
  }
  const int32_t index = static_cast<int32_t>(handlers_.size());
  handlers_.push_back(handler);
  byPrefix_[prefix] = index;
  return index;
}

MotionGraphActionLookup MotionGraphActionBlock::FindOneShot(int32_t index, const char* name) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr ? MotionGraphActionLookup{index, h->FindOneShot(name)} : MotionGraphActionLookup{};
}

MotionGraphActionLookup MotionGraphActionBlock::FindLoop(int32_t index, const char* name) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr ? MotionGraphActionLookup{index, h->FindLoop(name)} : MotionGraphActionLookup{};
}

oStringA MotionGraphActionBlock::OneShotName(int32_t index, int32_t value) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr ? h->OneShotName(value) : oStringA();
}

oStringA MotionGraphActionBlock::LoopName(int32_t index, int32_t value) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr ? h->LoopName(value) : oStringA();
}

void MotionGraphActionBlock::QueueOneShot(int32_t index, int32_t value) {
  if (MotionGraphActionHandler* h = At(index)) h->QueueOneShot(value);
}

void MotionGraphActionBlock::SetLoop(int32_t index, int32_t value) {
  if (MotionGraphActionHandler* h = At(index)) h->SetLoop(value);
}

void MotionGraphActionBlock::ClearOneShots(int32_t index) {
  if (MotionGraphActionHandler* h = At(index)) h->ClearOneShots();
}

MotionGraphActionTicket MotionGraphActionBlock::GetTicket(int32_t index, uint32_t kind) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr ? h->Ticket(static_cast<uint32_t>(index), kind) : MotionGraphActionTicket{};
}

// An index without a handler counts as not served, so a caller that waits for true must check its
// index first.
bool MotionGraphActionBlock::IsServed(int32_t index, uint32_t oneShotCount, bool strict) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr && h->IsServed(oneShotCount, strict);
}

bool MotionGraphActionBlock::IsTicketCurrent(int32_t index, uint32_t oneShotCount, uint32_t loopCount,
                                             uint32_t kind) const {
  MotionGraphActionHandler* h = At(index);
  return h != nullptr && h->IsTicketCurrent(oneShotCount, loopCount, kind);
}

// Both outputs are set before the lookup, so they hold -1 even when the index has no handler.
void MotionGraphActionBlock::CurrentActions(int32_t index, int32_t* current, int32_t* pending) const {
  *current = -1;
  *pending = -1;
  if (MotionGraphActionHandler* h = At(index)) h->CurrentActions(current, pending);
}

void MotionGraphActionBlock::WriteVariables() {
  for (MotionGraphActionHandler* handler : handlers_) handler->WriteVariables();
}

void MotionGraphActionBlock::EndFrame() {
  for (MotionGraphActionHandler* handler : handlers_) handler->EndFrame();
}
