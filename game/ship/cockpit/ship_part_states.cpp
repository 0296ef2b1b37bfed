/*
 * Keeps a registry of named parts and drives their state machines on or off according to the
 * requests in force. A request is a token held by the caller: NewToken files its raw pointer under
 * one part or under the whole registry, and dropping the last reference takes it out again through
 * Forget. Reconcile reads those sets, picks a level for a part and invokes the matching state. It
 * passes over parts whose settledState is 0, and the busy queries write that field, so they are
 * more than plain getters.
 */
#include "game/ship/cockpit/ship_part_states.h"

#include <cfloat>

#include "engine/objects/game_object.h"
#include "engine/objects/wildcard_match.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/entrance_volume.h"
#include "game/interfaces/game_phase_hubs.h"

namespace {

const UpdatePass<ShipPartStatesComponent, &ShipPartStatesComponent::slot_, float, &ShipPartStatesComponent::Reconcile>
    kPartStatesPass;

// The highest level with a live request; -1 for none.
template <class Set>
int32_t HighestLevel(const Set (&sets)[2]) {
  // On is tested before off, so a single on request outweighs any number of off requests in the
  // same pair of sets.
  if (!sets[1].empty()) return 1;
  if (!sets[0].empty()) return 0;
  return -1;
}

bool Matches(const oStringA& pattern, const char* name) {
  return name != nullptr && ObjectNames::WildcardMatch(pattern.Text(), name);
}

}  // namespace

ShipPartRequest::~ShipPartRequest() {
  // The owner is null once the registry has been destroyed; the token then has nothing to leave.
  if (owner_ != nullptr) owner_->Forget(this);
}

ShipPartStatesComponent::ShipPartStatesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  byName_.rehash(17);
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubH>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

ShipPartStatesComponent::~ShipPartStatesComponent() {
  // The hub must not keep a slot that lies inside a destroyed component, so a destruction without
  // OnDeactivated still unsubscribes here.
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kPartStatesPass);
  // Tokens may outlive the registry; they then count nowhere.
  for (ShipPartRequest* token : tokens_) token->owner_ = nullptr;
}

void ShipPartStatesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipPartStates>(registry, this, clearing);
}

void ShipPartStatesComponent::OnActivated() {
  // The flag records whether the subscription really came about. After a failed attempt it stays
  // false, so a later activation tries again and OnDeactivated has nothing to undo.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPartStatesPass) != nullptr;
}

void ShipPartStatesComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kPartStatesPass);
  subscribed_ = false;
}

// Checks the range first and then for the hole that an unregistered part leaves, so callers need
// one null test for both. The log flag belongs to the component and is never reset: later bad
// indices are silent, whichever index they name.
ShipPartStatesComponent::Entry* ShipPartStatesComponent::At(int32_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < entries_.size() && entries_[index] != nullptr) {
    return entries_[index].get();
  }
  if (!badIndexLogged_) {
    badIndexLogged_ = true;
    ObjectLogFormat(1, "%s: part index %d is not one of its %zu entries; answered empty", kClassName, index,
                    entries_.size());
  }
  return nullptr;
}

ShipPartStatesComponent::Entry* ShipPartStatesComponent::Named(const char* name) const {
  const int32_t index = FindPartIndex(name);
  // No null check is needed on the entry: UnregisterPart empties the slot and erases the name
  // together, so a name that is found leads to a live entry.
  return index >= 0 ? entries_[index].get() : nullptr;
}

int32_t ShipPartStatesComponent::FindPartIndex(const char* name) const {
  if (name == nullptr || *name == '\0') return -1;
  // The map is keyed by symbol handle, so the text has to become a symbol before the search.
  const oSymbol symbol{oStringA(name)};
  const auto found = byName_.find(symbol.Handle());
  return found != byName_.end() ? found->second : -1;
}

// Makes the token and files it in two places: the level's set, which Reconcile reads, and tokens_,
// which the destructor uses to cut the tokens loose. Both hold raw pointers, so the returned
// reference alone keeps the request in force; a caller that discards it withdraws the request at
// once.
ShipPartRequestRef ShipPartStatesComponent::NewToken(int32_t index, int32_t level) {
  // The level is used as an array index below, so anything but 0 and 1 has to be refused first.
  if (level != 0 && level != 1) {
    ObjectLogFormat(1, "%s: request level %d is neither 0 (off) nor 1 (on); refused", kClassName, level);
    return nullptr;
  }
  RequestSet* sets = requests_;
  if (index != -1) {
    Entry* entry = At(index);
    if (entry == nullptr) return nullptr;
    sets = entry->requests;
  }
  auto token = std::make_shared<ShipPartRequest>(this, index, level);
  sets[level].insert(token.get());
  tokens_.insert(token.get());
  return token;
}

void ShipPartStatesComponent::Forget(const ShipPartRequest* token) {
  // This comes before the early returns, because a token left in tokens_ would be written to after
  // its death when the registry is destroyed.
  tokens_.erase(const_cast<ShipPartRequest*>(token));
  RequestSet* sets = requests_;
  if (token->index_ != -1) {
    // The index is checked here and not through At, since a token may rightly outlive its part:
    // the slot can be a hole, or the array can have been emptied, and neither deserves a log line.
    if (token->index_ < 0 || static_cast<size_t>(token->index_) >= entries_.size()) return;
    Entry* entry = entries_[token->index_].get();
    if (entry == nullptr) return;
    sets = entry->requests;
  }
  sets[token->level_].erase(token);
}

ShipPartRequestRef ShipPartStatesComponent::MakeRequest(int32_t level) { return NewToken(-1, level); }

ShipPartRequestRef ShipPartStatesComponent::MakePartRequest(int32_t index, int32_t level) {
  return NewToken(index, level);
}

ShipPartRequestRef ShipPartStatesComponent::RequestByName(const char* name, int32_t level) {
  return MakePartRequest(FindPartIndex(name), level);
}

ShipPartRequestRef ShipPartStatesComponent::RequestPart(int32_t index, int32_t level) {
  Entry* entry = At(index);
  if (entry == nullptr) return nullptr;
  // Asking for a single part through this path also drops whatever is attached to it;
  // MakePartRequest leaves the attachment alone.
  entry->part->attached.reset();
  return NewToken(index, level);
}

ShipPartRequestRef ShipPartStatesComponent::RequestPartOffByName(const char* name) {
  const int32_t index = FindPartIndex(name);
  return index >= 0 ? RequestPart(index, 0) : nullptr;
}

ShipPartRequestRef ShipPartStatesComponent::RequestPartOff(int32_t index) { return RequestPart(index, 0); }

ShipPartRequestRef ShipPartStatesComponent::RequestPartOnByName(const char* name) {
  const int32_t index = FindPartIndex(name);
  return index >= 0 ? RequestPart(index, 1) : nullptr;
}

ShipPartRequestRef ShipPartStatesComponent::RequestPartOn(int32_t index) { return RequestPart(index, 1); }

// Adds one token for each registered part of the kind to the caller's list, which is appended to
// and not cleared. The requests last as long as the list holds them.
void ShipPartStatesComponent::RequestKind(int32_t kind, int32_t level, ShipPartRequestList& tokens) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry* entry = entries_[i].get();
    if (entry == nullptr || entry->part->kind != kind) continue;
    entry->part->attached.reset();
    tokens.push_back(NewToken(static_cast<int32_t>(i), level));
  }
}

void ShipPartStatesComponent::RequestKindOff(int32_t kind, ShipPartRequestList& tokens) {
  RequestKind(kind, 0, tokens);
}

void ShipPartStatesComponent::RequestKindOn(int32_t kind, ShipPartRequestList& tokens) { RequestKind(kind, 1, tokens); }

bool ShipPartStatesComponent::RegisterPart(ShipPartRecord* part) {
  if (part == nullptr || part->name.IsEmpty() || !part->name.IsValid()) return false;
  // Names are unique: a second part with a registered name is refused and the first stays.
  if (byName_.count(part->name.Handle()) != 0) return false;
  auto entry = std::make_unique<Entry>();
  // The record is borrowed, not copied, so it must stay alive until it is unregistered.
  entry->part = part;
  // The index is the size before the push. Holes are not reused: with three slots of which slot 1
  // is empty, the next part gets index 3.
  byName_.emplace(part->name.Handle(), static_cast<int32_t>(entries_.size()));
  entries_.push_back(std::move(entry));
  return true;
}

bool ShipPartStatesComponent::UnregisterPartByName(const char* name) {
  Entry* entry = Named(name);
  // A name that is not registered counts as success here, while UnregisterPart answers false for
  // an unregistered record.
  return entry == nullptr || UnregisterPart(entry->part);
}

bool ShipPartStatesComponent::UnregisterPart(ShipPartRecord* part) {
  if (part == nullptr) return false;
  const auto found = byName_.find(part->name.Handle());
  if (found == byName_.end()) return false;
  Entry& entry = *entries_[found->second];
  // A part with requests is not removed: the call clears them, answers false and leaves the part
  // registered. A repeated call then removes it, unless new requests have come in between.
  if (!entry.requests[0].empty() || !entry.requests[1].empty()) {
    entry.requests[0].clear();
    entry.requests[1].clear();
    return false;
  }
  entries_[found->second].reset();
  byName_.erase(found);
  // Indices start again from 0 after this, so an index kept from before may name another part
  // later.
  if (byName_.empty()) entries_.clear();
  return true;
}

void ShipPartStatesComponent::DropPartRequests(ShipPartRecord* part) {
  if (part == nullptr) return;
  const auto found = byName_.find(part->name.Handle());
  if (found == byName_.end()) return;
  Entry& entry = *entries_[found->second];
  entry.part->attached.reset();
  // The callers' tokens stay alive but no longer count; when they go, Forget finds nothing to
  // erase in the set.
  entry.requests[0].clear();
  entry.requests[1].clear();
}

// Only kind 0 is really measured, by the squared distance to the entrance volume. Parts of another
// kind all get the same value, and because the comparison is strict the lowest index wins.
int32_t ShipPartStatesComponent::Nearest(const oMatrix44& transform, int32_t kind) const {
  const oVector4 position = transform.Row(3);
  float best = FLT_MAX;
  int32_t nearest = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry* entry = entries_[i].get();
    if (entry == nullptr || entry->part->kind != kind) continue;
    float value = 0.0f;
    if (kind == 0) {
      // A part without an entrance volume keeps FLT_MAX, which is not below the starting best, so
      // it can never be chosen.
      value = FLT_MAX;
      if (const auto* volume = entry->part->partObject.GetInterface<IEntranceVolume>()) {
        value = LengthSquared3(volume->OffsetFrom(position)).x();
      }
    } else if (kind >= 1 && kind <= 3) {
      value = 1.0f;
    }
    if (value < best) {
      best = value;
      nearest = static_cast<int32_t>(i);
    }
  }
  return nearest;
}

int32_t ShipPartStatesComponent::FindNearestIndex(const oMatrix44& transform, int32_t kind) const {
  const int32_t nearest = Nearest(transform, kind);
  // No match is folded into index 0, so the caller can't tell it from a match at part 0.
  // FindNearestHandle keeps the two apart by returning an empty handle.
  return nearest >= 0 ? nearest : 0;
}

GameObjectHandle ShipPartStatesComponent::FindNearestHandle(const oMatrix44& transform, int32_t kind) const {
  const int32_t nearest = Nearest(transform, kind);
  return nearest >= 0 ? entries_[nearest]->part->partObject : GameObjectHandle();
}

oStringA ShipPartStatesComponent::GetNearestPartName(const oMatrix44& transform, int32_t kind) const {
  // Without this check the fallback index 0 would reach At in an empty registry and use up its one
  // log line.
  if (byName_.empty()) return oStringA();
  return GetPartName(FindNearestIndex(transform, kind));
}

GameObjectHandle ShipPartStatesComponent::GetPartHandleByName(const char* name) const {
  const Entry* entry = Named(name);
  return entry != nullptr ? entry->part->partObject : GameObjectHandle();
}

// Busy means that the machine runs and has a target state other than its current one. When it has
// arrived, the requested state is copied to settledState, which is what lets Reconcile take up the
// part. An unbound or stopped machine answers false and leaves settledState as it was.
bool ShipPartStatesComponent::IsBusy(Entry& entry) {
  const BoundInterface& machine = entry.part->stateMachine;
  if (!machine.IsBound() || !machine.IsRunning()) return false;
  const char* target = machine.GetTargetState();
  if (target != nullptr && !machine.MatchesName(target)) return true;
  entry.part->settledState = entry.part->requestedState;
  return false;
}

bool ShipPartStatesComponent::IsKindBusy(int32_t kind) {
  bool busy = false;
  for (const auto& slot : entries_) {
    // The loop does not stop at the first busy part, because IsBusy also has to record the settled
    // state of the remaining parts of this kind.
    if (slot != nullptr && slot->part->kind == kind && IsBusy(*slot)) busy = true;
  }
  return busy;
}

bool ShipPartStatesComponent::IsPartBusyByName(const char* name) {
  Entry* entry = Named(name);
  return entry != nullptr && IsBusy(*entry);
}

bool ShipPartStatesComponent::IsPartBusy(int32_t index) {
  Entry* entry = At(index);
  return entry != nullptr && IsBusy(*entry);
}

oSymbol ShipPartStatesComponent::GetPartStateName(int32_t index) const {
  const Entry* entry = At(index);
  if (entry == nullptr) return oSymbol();
  return oSymbol(oStringA(entry->part->stateMachine.GetName()));
}

GameObjectHandle ShipPartStatesComponent::GetPartHandle(int32_t index) const {
  const Entry* entry = At(index);
  return entry != nullptr ? entry->part->partObject : GameObjectHandle();
}

int32_t ShipPartStatesComponent::GetPartCount() const { return static_cast<int32_t>(entries_.size()); }

oStringA ShipPartStatesComponent::GetPartName(int32_t index) const {
  const Entry* entry = At(index);
  return entry != nullptr ? oStringA(entry->part->name.Text()) : oStringA();
}

std::shared_ptr<void> ShipPartStatesComponent::GetPartAttachment(int32_t index) const {
  const Entry* entry = At(index);
  return entry != nullptr ? entry->part->attached : nullptr;
}

void ShipPartStatesComponent::SetPartAttachment(int32_t index, std::shared_ptr<void> object) {
  if (Entry* entry = At(index)) entry->part->attached = std::move(object);
}

void ShipPartStatesComponent::ClearPartAttachment(int32_t index) {
  if (Entry* entry = At(index)) entry->part->attached.reset();
}

int32_t ShipPartStatesComponent::GetPartRequestedState(int32_t index) const {
  const Entry* entry = At(index);
  return entry != nullptr ? entry->part->requestedState : 0;
}

// Chooses between the part's own level, the registry's and the default, then invokes the state for
// it. Returning false keeps the pass subscribed.
bool ShipPartStatesComponent::Reconcile(float) {
  const int32_t registry = HighestLevel(requests_);
  for (const auto& slot : entries_) {
    if (slot == nullptr) continue;
    ShipPartRecord& part = *slot->part;
    // A part at 0 is left alone until a busy query finds its machine at rest and stores a
    // requested state that is not 0.
    if (part.settledState == 0) continue;
    const int32_t own = HighestLevel(slot->requests);
    int32_t level = part.defaultOn;
    // With own off (0) and registry on (1) the part goes on; with own on (1) and registry off (0)
    // it also goes on. Own off with no registry request (-1) gives off, even when the default is
    // on.
    if (own >= 0 && (registry < 0 || own >= registry)) {
      level = own;
    } else if (registry >= 0) {
      level = registry;
    }
    const BoundInterface& machine = part.stateMachine;
    if ((level & 1) != 0) {
      // The target is compared first, so a machine already heading for the on state is not sent
      // there by this step; the second test looks at the current state instead.
      if (!Matches(part.onStateName, machine.GetTargetState())) {
        machine.Invoke(part.onStateName.Text());
        part.requestedState = ShipPartRecord::kOn;
      }
      if (!machine.MatchesName(part.onStateName.Text())) {
        machine.Invoke(part.onStateName.Text());
        part.requestedState = ShipPartRecord::kOn;
      }
    } else {
      // Unlike the on side, the off state is invoked without looking at the target first.
      machine.Invoke(part.offStateName.Text());
      part.requestedState = ShipPartRecord::kOff;
      if (!machine.MatchesName(part.offStateName.Text())) {
        machine.Invoke(part.offStateName.Text());
        part.requestedState = ShipPartRecord::kOff;
      }
    }
  }
  return false;
}
