/*
 * Runs data-driven activities that listen for game events, play step sequences, drive float
 * parameters and act on objects or the cursor. A consequence subscribes to the list of its event
 * kind; Dispatch lets the listeners test the event and offer themselves to a weighted table, and a
 * triggered consequence creates a sequence that passes through a pending, a running and a
 * finishing list in the frame update. The parameter operators look up their floats once in Start
 * and write through the kept pointers each frame until Stop. Per-frame work hangs on a subscriber
 * slot, which the destructors release. The event lists are shared by the whole process and have no
 * lock here.
 */
#include "game/genericparams/generic_param_activities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/activities/activity_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/game_window.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/location.h"
#include "game/interfaces/object_faction.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/space_ship.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/window/window_system.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Longest faction name taken from a "last in faction" condition; longer text is cut to this many
// characters before it is compared.
constexpr uint32_t kMaxFactionName = 254;

// The parameter word is not the text itself but a reference that DataText resolves in the
// activity's data. Callers in this file treat a null result as an absent text.
const char* TextParam(const Activity& activity, uint32_t n) { return activity.DataText(activity.Param(n)); }

// Built on first use, so a subscriber running during static initialisation still finds the lists
// in place. The outer vector keeps its size afterwards, so an index from ListOf stays valid.
std::vector<std::vector<Consequence*>>& Lists() {
  static std::vector<std::vector<Consequence*>> lists(ConsequenceEventLists::kLists);
  return lists;
}

// While a lookup is set here it replaces the star system manager as the source of system names in
// OfferInStarSystem.
Consequence::SystemNameLookup& NameLookup() {
  static Consequence::SystemNameLookup lookup;
  return lookup;
}

// Keeps the message about a missing number to one per process, however many consequences have that
// condition and however often they are tested.
std::atomic<bool> gCountDeadReported{false};

bool EqualsNoCase(const char* a, const char* b) { return oStringA::EqualsNoCase(oStringA(a), oStringA(b)); }

// The length must equal the prefix's own length, trailing blank included, because callers read the
// argument from condition + length.
bool StartsWithExact(const char* text, const char* prefix, size_t length) {
  return std::strncmp(text, prefix, length) == 0;
}

bool StartsWithNoCase(const char* text, const char* prefix, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Ends at the text's terminator, so a condition shorter than the prefix is refused without
    // reading past its end.
    if (text[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

template <class I>
I* InterfaceOf(const GameObject* object) {
  // A null object gives a null interface, which lets callers pass the result of FromHandle
  // straight in and test once.
  return object != nullptr ? static_cast<I*>(object->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

// The siblings of an object: its parent's children (itself alone without a
// parent).
std::vector<GameObject*> Siblings(GameObject* object) {
  // The result includes the object itself, so the "last ..." conditions also weigh the target they
  // are asked about.
  if (object->Parent() == nullptr) return {object};
  return object->Parent()->Children();
}

// Locking the weak reference keeps the record alive while the caller compares it. Null stands for
// both an object without the interface and a record that has expired.
std::shared_ptr<const interfaces::FactionRecord> FactionOf(const GameObject* object) {
  const IObjectFaction* faction = InterfaceOf<IObjectFaction>(object);
  return faction != nullptr ? faction->GetFaction().lock() : nullptr;
}

// Splits at blanks and tabs; a double quote runs to the next one.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  const size_t n = std::strlen(text);
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    std::string token;
    // A quote counts only at the start of a token: 2 "wing a" b gives 2, wing a and b, while x"y
    // z" splits at its blank into x"y and z". An empty pair of quotes gives an empty token.
    if (text[i] == '"') {
      ++i;
      while (i < n && text[i] != '"') token.push_back(text[i++]);
      // Steps over the closing quote; an unclosed one has already run to the end of the text.
      if (i < n) ++i;
    } else {
      while (i < n && text[i] != ' ' && text[i] != '\t') token.push_back(text[i++]);
    }
    tokens.push_back(token);
  }
  return tokens;
}

}  // namespace

// Reads three parameter words from stepsParam on: the list's place, the step count and the flags.
// The result points into storage, so storage must outlive it and must not be changed afterwards.
SequenceSteps ReadSequenceSteps(const Activity& activity, uint32_t stepsParam,
                                std::vector<ActivityDescription>& storage) {
  storage.clear();
  SequenceSteps steps{nullptr, 0, 0, 0};
  const uint32_t flags = activity.Param(stepsParam + 2);
  // The lowest byte is the loop flag and the next one the blocking flag: 0x0100 means blocking
  // without loop.
  steps.loop = static_cast<uint8_t>(flags & 0xFF);
  steps.blocking = static_cast<uint8_t>((flags >> 8) & 0xFF);
  const uint32_t count = activity.Param(stepsParam + 1);
  // The list and every step's block lie in the activity's own data.
  const ActivityEntry* entries = activity.DataTable<ActivityEntry>(activity.Param(stepsParam), count);
  ResourceArena* arena = ResourceArena::Get();
  // Without a readable list or an arena the sequence has no steps, though its flags are already
  // filled in.
  if (entries == nullptr || arena == nullptr) return steps;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t words = entries[i].wordCount;
    const uint32_t* block = activity.DataTable<uint32_t>(entries[i].block.Offset(), words);
    if (block == nullptr) {
      // An unreadable block still takes an entry, so the step positions and the count keep
      // matching the list in the data.
      storage.push_back({nullptr, nullptr, 0});
      continue;
    }
    ActivityFactory* factory = nullptr;
    // The first word of a block names the factory in one of two ways: as an arena cell that points
    // to the factory, or as a key for FindActivityFactory. A factory that is not found leaves a
    // null in the step, which is kept.
    if (arena->IsCell(block[0])) {
      const OutsideCell<ActivityFactory>* cell = Ptr32<OutsideCell<ActivityFactory>>::FromOffset(block[0]).Get();
      factory = cell != nullptr ? cell->object : nullptr;
    } else {
      factory = FindActivityFactory(block[0]);
    }
    storage.push_back({factory, block, words});
  }
  // Taken only after the loop, because push_back may move the array while it grows.
  steps.steps = storage.data();
  steps.count = static_cast<uint32_t>(storage.size());
  return steps;
}

// --- Event lists ----------------------------------------------------------------

void ConsequenceEventLists::Subscribe(Consequence* consequence, uint32_t kind) {
  const int32_t list = ListOf(kind);
  if (list < 0 || consequence == nullptr) return;
  std::vector<Consequence*>& l = Lists()[list];
  // A consequence stands in a list at most once, so subscribing again does not give it a second
  // offer for the same event.
  if (std::find(l.begin(), l.end(), consequence) == l.end()) l.push_back(consequence);
}

// Removing a consequence that is not in the list changes nothing.
void ConsequenceEventLists::Unsubscribe(Consequence* consequence, uint32_t kind) {
  const int32_t list = ListOf(kind);
  if (list < 0) return;
  std::vector<Consequence*>& l = Lists()[list];
  l.erase(std::remove(l.begin(), l.end(), consequence), l.end());
}

uint32_t ConsequenceEventLists::ListenerCount(uint32_t kind) {
  const int32_t list = ListOf(kind);
  return list < 0 ? 0 : static_cast<uint32_t>(Lists()[list].size());
}

// Works in two phases: first the listeners add themselves to a fresh table, then one Trigger call
// draws from it. Triggering inside the loop would let early listeners run before later ones had
// been weighed.
void ConsequenceEventLists::Dispatch(const ConsequenceEvent& event, const WeightedEventTable::Draw& draw) {
  const int32_t list = ListOf(event.kind);
  if (list < 0) return;
  WeightedEventTable table;
  // A copy, because the Unsubscribe below erases from the list itself and would upset a loop
  // running over it.
  const std::vector<Consequence*> listeners = Lists()[list];
  for (Consequence* consequence : listeners) {
    // True from OfferFor means that the listener is finished with this kind of event; it does not
    // say whether it became a candidate.
    if (consequence->OfferFor(event, table)) Unsubscribe(consequence, event.kind);
  }
  table.Trigger(draw);
}

// --- Consequence ---------------------------------------------------------------------

const UpdatePass<Consequence, &Consequence::slot_, float, &Consequence::Update> Consequence::kPass;

void Consequence::SetSystemNameLookup(SystemNameLookup lookup) { NameLookup() = std::move(lookup); }

Consequence::Consequence(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {
  // Parameters 3 to 5 hold the sequence. The steps are read once here and shared by every sequence
  // this consequence starts, so steps_ must stay unchanged for as long as one of them lives.
  sequenceSteps_ = ReadSequenceSteps(*this, 3, steps_);
}

// Leaves the event list and the frame update before the sequences are freed, so neither can reach
// a half-destroyed consequence. The three lists own their sequences, and a sequence stands in only
// one of them.
Consequence::~Consequence() {
  if (listening_) ConsequenceEventLists::Unsubscribe(this, static_cast<uint32_t>(EventKind()));
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  for (auto* list : {&pending_, &running_, &finishing_}) {
    for (ActivitySequence* sequence : *list) delete sequence;
    list->clear();
  }
}

const char* Consequence::GroupName() const { return TextParam(*this, 2); }
const char* Consequence::Condition() const { return TextParam(*this, 7); }

GenericParamTable* Consequence::OwnerTable() const {
  return Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
}

GameObjectHandle Consequence::OwnerHandle() const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

void Consequence::Start() {
  const int32_t kind = EventKind();
  // A kind outside the known range leaves the consequence unsubscribed, and with listening_ unset
  // Stop and the destructor skip the unsubscribing.
  if (kind < 0 || kind >= static_cast<int32_t>(ConsequenceEvent::kKinds)) return;
  ConsequenceEventLists::Subscribe(this, static_cast<uint32_t>(kind));
  listening_ = true;
}

// Ends what is pending or running but does not delete it: ended sequences wait in finishing_ until
// they report themselves ready to be destroyed.
void Consequence::Stop() {
  if (listening_) ConsequenceEventLists::Unsubscribe(this, static_cast<uint32_t>(EventKind()));
  listening_ = false;
  for (auto* list : {&pending_, &running_}) {
    for (ActivitySequence* sequence : *list) {
      sequence->End();
      finishing_.push_back(sequence);
    }
    list->clear();
  }
  // The frame update is what drains finishing_, so it has to go on after the stop while sequences
  // are left there.
  if (!finishing_.empty()) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

bool Consequence::IsReadyToDestroy(ReadinessReporter& reporter) {
  // A slot without a subscription means that no sequence is left to drain. Otherwise the owner
  // must wait, and the reporter is given the number still finishing.
  if (slot_.GetState() == SubscriberSlot::kNone) return true;
  return reporter.AppendContainerWait("Consequence sequences", static_cast<uint32_t>(finishing_.size()));
}

// The shortest time left among the running sequences, or 0 when none runs: with 4.5 and 2 seconds
// left the answer is 2. Pending and finishing sequences have no say.
float Consequence::GetFloat() const {
  if (running_.empty()) return 0.0f;
  float smallest = running_.front()->GetRemaining();
  for (const ActivitySequence* sequence : running_) smallest = std::min(smallest, sequence->GetRemaining());
  return smallest;
}

// Completions of sequences that have left running_ plus those of the ones still in it. Update adds
// a sequence's count to the total just as it moves the sequence out, so none is counted twice.
int32_t Consequence::GetInt() const {
  int32_t total = completedTotal_;
  for (const ActivitySequence* sequence : running_) total += sequence->CompletionCount();
  return total;
}

bool Consequence::Offer(WeightedEventTable& table) {
  const char* group = GroupName();
  table.AddCandidate(this, group != nullptr ? group : "", Weight());
  // False keeps the consequence subscribed, since Dispatch unsubscribes on true. A missing group
  // name has been replaced by the empty one.
  return false;
}

bool Consequence::OfferOnFlaggedEvent(WeightedEventTable& table, uint32_t, uint8_t flag) {
  if (!(Weight() > 0.0f)) return false;
  const char* condition = Condition();
  if (condition != nullptr && !EqualsNoCase(condition, "not transition") && flag != 0) return false;
  return Offer(table);
}

bool Consequence::OfferInStarSystem(WeightedEventTable& table) {
  // Written as a negated comparison so that a weight that is not a number is refused along with
  // zero and negative ones.
  if (!(Weight() > 0.0f)) return false;
  const char* condition = Condition();
  // Without a condition any system will do, and neither the player nor the ship is looked up. With
  // one, each link from the player service to the ship's location must be there, or the event is
  // passed over.
  if (condition == nullptr) return Offer(table);
  const IPlayerService* players = Owner() != nullptr ? Owner()->LookupInterface<IPlayerService>() : nullptr;
  if (players == nullptr) return false;
  const GameObjectHandle ship = players->GetLocalShip();
  if (!ship.IsGoingLiveOrLater()) return false;
  const ILocation* location = InterfaceOf<ILocation>(GameObject::FromHandle(ship));
  if (location == nullptr || !location->IsValid()) return false;
  const uint64_t address = location->GetSystemAddress();
  oStringA name;
  bool found = false;
  // The lookup, when set, has the last word: if it finds no name, the manager is not asked.
  if (NameLookup()) {
    found = NameLookup()(Owner(), address, name);
  } else if (IKilnstar* manager = Owner()->LookupInterface<IKilnstar>()) {
    StarSystemRef system = manager->FindStarSystem(SystemAddress(address));
    if (system.Get() != nullptr) {
      name = system->Name();
      found = true;
    }
  }
  if (!found || !name.EqualsCString(condition)) return false;
  return Offer(table);
}

// Condition text after the prefix: a number, then names of parameters holding a handle or a list
// of handles. Plain 2 asks for at least two dead and =2 for exactly two. With "=2 a b", where a
// holds a dead object and b a list with the event's object and two live ones, the count is 1 + 1
// and the condition holds.
bool Consequence::CountDeadOf(const char* rest, const GameObjectHandle& object) {
  const std::vector<std::string> tokens = Tokens(rest);
  if (tokens.empty()) {
    if (!gCountDeadReported.exchange(true)) {
      ObjectLogWrite(0, oStringA("Consequence: \"count dead of\" without a number is not accepted"));
    }
    return false;
  }
  const std::string& first = tokens[0];
  const bool exact = !first.empty() && first[0] == '=';
  // Text that is not a number reads as 0, which the plain form meets with any count.
  const uint32_t required = static_cast<uint32_t>(std::strtoul(first.c_str() + (exact ? 1 : 0), nullptr, 10));
  GenericParamTable* table = OwnerTable();
  uint32_t count = 0;
  // The event's own object counts whatever its state is, so the result does not depend on whether
  // it has already reached a dead state when the event arrives.
  auto counts = [&object](const GameObjectHandle& handle) { return handle.GetState() < 2 || handle == object; };
  // Names that are missing or of another type add nothing, and without a table the count stays 0.
  // An object named by two parameters is counted twice.
  for (size_t i = 1; i < tokens.size() && table != nullptr; ++i) {
    ParamValueRef value = table->Get(tokens[i].c_str());
    if (GameObjectHandle* handle = PayloadOf<ParamHandle>(value.Get())) {
      if (counts(*handle)) ++count;
    } else if (std::vector<GameObjectHandle>* list = PayloadOf<ParamHandleList>(value.Get())) {
      for (const GameObjectHandle& element : *list) {
        if (counts(element)) ++count;
      }
    }
  }
  return exact ? count == required : count >= required;
}

// The target must still resolve to an object, even for an empty condition, which accepts any.
// Unknown condition texts are refused. The "ship type " and "key ship " prefixes must match in
// case, the other forms need not.
bool Consequence::AcceptsTarget(const char* condition, const GameObjectHandle& object) {
  GameObject* target = GameObject::FromHandle(object);
  if (target == nullptr) return false;
  if (condition == nullptr || condition[0] == '\0') return true;
  if (EqualsNoCase(condition, "player")) {
    const IShipControl* control = InterfaceOf<IShipControl>(target);
    return control != nullptr && control->IsPilotedByLocalPlayer();
  }
  if (StartsWithExact(condition, "ship type ", 10)) {
    const ISpaceShip* ship = InterfaceOf<ISpaceShip>(target);
    return ship != nullptr && oStringA::EqualsNoCase(ship->GetShipType(), oStringA(condition + 10));
  }
  if (StartsWithExact(condition, "key ship ", 9)) {
    GenericParamTable* table = OwnerTable();
    if (table == nullptr) return false;
    ParamValueRef value = table->Get(condition + 9);
    const GameObjectHandle* handle = PayloadOf<ParamHandle>(value.Get());
    // An unset parameter must not match, hence the IsSet test before the comparison.
    return handle != nullptr && handle->IsSet() && *handle == object;
  }
  if (EqualsNoCase(condition, "last npc")) {
    const IShipControl* control = InterfaceOf<IShipControl>(target);
    if (control == nullptr || !control->IsOwned()) return false;
    uint32_t count = 0;
    for (GameObject* sibling : Siblings(target)) {
      const IShipControl* c = InterfaceOf<IShipControl>(sibling);
      const ISpaceShip* s = InterfaceOf<ISpaceShip>(sibling);
      // The target is among its own siblings, so the condition can hold only once the target
      // itself is out of the count.
      if (c != nullptr && c->IsOwned() && s != nullptr && !s->IsOutOfTheCount()) ++count;
    }
    return count == 0;
  }
  // Holds when no sibling ship still in the count belongs to the named faction. The target's own
  // faction is not tested, and ships without a faction record are ignored.
  if (StartsWithNoCase(condition, "last in faction ", 16)) {
    const std::string faction = std::string(condition + 16).substr(0, kMaxFactionName);
    uint32_t count = 0;
    for (GameObject* sibling : Siblings(target)) {
      const ISpaceShip* s = InterfaceOf<ISpaceShip>(sibling);
      if (s == nullptr || s->IsOutOfTheCount()) continue;
      const std::shared_ptr<const interfaces::FactionRecord> record = FactionOf(sibling);
      if (record != nullptr && record->name.EqualsCString(faction.c_str())) ++count;
    }
    return count == 0;
  }
  if (EqualsNoCase(condition, "last hostile npc")) {
    const IShipControl* control = InterfaceOf<IShipControl>(target);
    if (control == nullptr || !control->IsOwned()) return false;
    const IPlayerService* players = Owner() != nullptr ? Owner()->LookupInterface<IPlayerService>() : nullptr;
    if (players == nullptr) return false;
    const IPlayerCharacter* character =
        InterfaceOf<IPlayerCharacter>(GameObject::FromHandle(players->GetLocalCharacter()));
    if (character == nullptr) return false;
    const GameObject* playerShip = GameObject::FromHandle(character->GetCurrentShip());
    const IObjectFaction* shipFaction = InterfaceOf<IObjectFaction>(playerShip);
    if (shipFaction == nullptr) return false;
    const std::shared_ptr<const interfaces::FactionRecord> own = shipFaction->GetFaction().lock();
    if (own == nullptr) return true;
    uint32_t count = 0;
    for (GameObject* sibling : Siblings(target)) {
      const IShipControl* c = InterfaceOf<IShipControl>(sibling);
      if (c == nullptr || !c->IsOwned()) continue;
      const std::shared_ptr<const interfaces::FactionRecord> record = FactionOf(sibling);
      if (record != nullptr && record->id != own->id) ++count;
    }
    return count == 0;
  }
  if (StartsWithNoCase(condition, "count dead of ", 14)) return CountDeadOf(condition + 14, object);
  if (EqualsNoCase(condition, "self") || EqualsNoCase(condition, "this")) {
    const GameObjectHandle own = OwnerHandle();
    return own.IsSet() && own == object;
  }
  return false;
}

bool Consequence::OfferForTarget(WeightedEventTable& table, const GameObjectHandle& object) {
  if (!(Weight() > 0.0f)) return false;
  if (!AcceptsTarget(Condition(), object)) return false;
  // Remembered before the draw, because OnTriggered gets no event and hands this handle to the new
  // sequence. It is overwritten by the next match even if this offer loses.
  lastMatched_ = object;
  return Offer(table);
}

bool Consequence::OfferFor(const ConsequenceEvent& event, WeightedEventTable& table) {
  switch (event.kind) {
    case 2:
      return OfferOnFlaggedEvent(table, event.value, event.flag);
    case 3:
    case 4:
    case 5:
      return OfferForTarget(table, event.object);
    case 8:
      return OfferInStarSystem(table);
    default:
      // The named cases test the weight in their own functions; the remaining kinds have no
      // condition, so the weight is tested here.
      return Weight() > 0.0f ? Offer(table) : false;
  }
}

void Consequence::OnTriggered() {
  // A single runner ignores triggers while a sequence is pending or running. One that is only
  // finishing does not block a new start.
  if (SingleRunner() && (!pending_.empty() || !running_.empty())) return;
  auto* sequence = new (std::nothrow) ActivitySequence(Owner(), sequenceSteps_);
  if (sequence == nullptr) return;
  // Set before Begin, so that steps reading "ShipObject" find it from their start on.
  if (GameObjectHandle* ship = sequence->Params().GetOrInsertHandle("ShipObject")) *ship = lastMatched_;
  sequence->Begin();
  if (sequence->IsReadyToStart()) {
    running_.push_back(sequence);
  } else {
    pending_.push_back(sequence);
  }
  // Needed for both lists: the update starts pending sequences and advances running ones.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

// Handles the lists in the order of a sequence's life, so one sequence can become ready, complete
// and be deleted within a single frame. Erasing returns the next element, hence the advance only
// in the other branch.
bool Consequence::Update(float seconds) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    ActivitySequence* sequence = *it;
    sequence->Update(seconds);
    if (sequence->IsReadyToStart()) {
      sequence->StartReady();
      running_.push_back(sequence);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = running_.begin(); it != running_.end();) {
    ActivitySequence* sequence = *it;
    sequence->Advance(seconds);
    // The first completion ends the sequence here; its count must be added before it leaves
    // running_, or GetInt would drop back.
    if (sequence->CompletionCount() != 0) {
      completedTotal_ += sequence->CompletionCount();
      sequence->End();
      finishing_.push_back(sequence);
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = finishing_.begin(); it != finishing_.end();) {
    ActivitySequence* sequence = *it;
    sequence->Update(seconds);
    if (sequence->IsReadyToDestroy()) {
      delete sequence;
      it = finishing_.erase(it);
    } else {
      ++it;
    }
  }
  // True only when all three lists are empty. The other updates in this file answer false, as they
  // run until Stop.
  return pending_.empty() && running_.empty() && finishing_.empty();
}

// --- Sequence ----------------------------------------------------------------------------

const UpdatePass<SequenceActivity, &SequenceActivity::slot_, float, &SequenceActivity::Update> SequenceActivity::kPass;

// Members are initialised in the order of their declaration, so steps_, sequenceSteps_ and
// sequence_ must be declared in that order: each is built from the one before. The sequence's
// three words begin at parameter 0.
SequenceActivity::SequenceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      sequenceSteps_(ReadSequenceSteps(*this, 0, steps_)),
      sequence_(owner, sequenceSteps_) {}

SequenceActivity::~SequenceActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void SequenceActivity::Start() {
  // An activity without steps never begins its sequence, so Stop has the same test and does not
  // end one that was not begun.
  if (sequenceSteps_.count == 0) return;
  sequence_.Begin();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void SequenceActivity::Stop() {
  if (sequenceSteps_.count == 0) return;
  // Taken off the frame update before End, so that an ended sequence is not advanced again.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  sequence_.End();
}

bool SequenceActivity::Update(float seconds) {
  sequence_.Advance(seconds);
  return false;
}

// --- Parameter operators --------------------------------------------------------------------

float* BindFloatParameter(const Activity& activity, const char* name, bool fromAncestor, float defaultValue) {
  // The operators keep the returned pointer across frames, so the table must hold the value in
  // place while they run. Null means there is no name, owner or table, and the updates then write
  // nothing.
  if (name == nullptr || activity.Owner() == nullptr) return nullptr;
  GenericParamTable* table = nullptr;
  if (fromAncestor) {
    GameObject* object = activity.Owner()->GetGameObject();
    // The search begins at the parent and takes the nearest ancestor with a table; the object's
    // own table is passed over even if it has one.
    for (GameObject* up = object != nullptr ? object->Parent() : nullptr; up != nullptr && table == nullptr;
         up = up->Parent()) {
      table = static_cast<GenericParamTable*>(up->LookupInterface(InterfaceIdFor<GenericParamTable>()));
    }
  } else {
    table = activity.Owner()->LookupInterface<GenericParamTable>();
  }
  return table != nullptr ? table->GetOrInsertFloat(name, defaultValue) : nullptr;
}

const UpdatePass<GenericParamOperatorPower, &GenericParamOperatorPower::slot_, float,
                 &GenericParamOperatorPower::Update>
    GenericParamOperatorPower::kPass;

GenericParamOperatorPower::~GenericParamOperatorPower() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// Parameters 0 and 1 name the input and say whether it is an ancestor's, 2 and 3 do the same for
// the output, and 4 is the exponent. Input 3 with exponent 2 writes 9.
void GenericParamOperatorPower::Start() {
  input_ = BindFloatParameter(*this, TextParam(*this, 0), Param(1) != 0, 0.0f);
  output_ = BindFloatParameter(*this, TextParam(*this, 2), Param(3) != 0, 0.0f);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void GenericParamOperatorPower::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool GenericParamOperatorPower::Update(float) {
  if (input_ != nullptr && output_ != nullptr) {
    *output_ = static_cast<float>(std::pow(static_cast<double>(*input_), static_cast<double>(ParamFloat(4))));
  }
  return false;
}

const UpdatePass<GenericParamOperatorThreshold, &GenericParamOperatorThreshold::slot_, float,
                 &GenericParamOperatorThreshold::Update>
    GenericParamOperatorThreshold::kPass;

GenericParamOperatorThreshold::~GenericParamOperatorThreshold() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void GenericParamOperatorThreshold::Start() {
  input_ = BindFloatParameter(*this, TextParam(*this, 0), Param(1) != 0, 0.0f);
  output_ = BindFloatParameter(*this, TextParam(*this, 2), Param(3) != 0, 0.0f);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void GenericParamOperatorThreshold::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// Moves state_ towards 1 while the input is above the threshold and towards -1 otherwise, an equal
// input included, then maps it to the output. Changing sides midway turns the movement round from
// where it stands, so the output does not jump.
bool GenericParamOperatorThreshold::Update(float seconds) {
  if (input_ == nullptr || output_ == nullptr) return false;
  const float threshold = ParamFloat(4);
  const float above = ParamFloat(5);
  const float below = ParamFloat(6);
  const float transition = ParamFloat(7);
  const float target = *input_ > threshold ? 1.0f : -1.0f;
  // The way from -1 to 1 is 2 long, hence the factor: a transition of 0.5 seconds and a frame of
  // 0.1 give a step of 0.4, five frames in all. Without a transition the step covers the whole way
  // at once.
  const float step = transition > 0.0f ? 2.0f * seconds / transition : 2.0f;
  if (target < state_ - step) {
    state_ -= step;
  } else if (target > state_ + step) {
    state_ += step;
  } else {
    // Within one step of the target the state lands on it exactly, which prevents overshooting and
    // swinging around it.
    state_ = target;
  }
  *output_ = (std::sin(state_ * kPi * 0.5f) * (above - below) + (above + below)) * 0.5f;
  return false;
}

const UpdatePass<GenericParamSetLerpTime, &GenericParamSetLerpTime::slot_, float, &GenericParamSetLerpTime::Update>
    GenericParamSetLerpTime::kPass;

GenericParamSetLerpTime::~GenericParamSetLerpTime() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void GenericParamSetLerpTime::Start() {
  // The start value is also the default, so a parameter that did not exist yet holds it before the
  // first update.
  output_ = BindFloatParameter(*this, TextParam(*this, 0), Param(1) != 0, ParamFloat(2));
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void GenericParamSetLerpTime::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// Goes on writing the end value after the duration, so other writers of the parameter are
// overridden until Stop. From 2 to 10 over 4 seconds, one second gives a fraction of 0.25 and the
// value 4.
bool GenericParamSetLerpTime::Update(float seconds) {
  elapsed_ += seconds;
  if (output_ == nullptr) return false;
  const float start = ParamFloat(2);
  const float end = ParamFloat(3);
  const float duration = ParamFloat(4);
  // A duration of zero or less keeps this fraction, which gives the end value at once and avoids
  // the division.
  float f = 1.0f;
  if (duration > 0.0f) f = std::clamp(elapsed_ / duration, 0.0f, 1.0f);
  *output_ = start + (end - start) * f;
  return false;
}

// --- Object and cursor activities ---------------------------------------------------------

void KillThisObject::Start() {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object != nullptr) object->Handle().KillObject(0);
}

void LockCursor::Start() {
  WindowSystem* windows = WindowSystem::Get();
  const IGameWindow* provider = Owner() != nullptr ? Owner()->LookupInterface<IGameWindow>() : nullptr;
  oWindow* window = provider != nullptr ? provider->GetWindow() : nullptr;
  if (windows != nullptr && window != nullptr) windows->ClipCursorToCentre(window);
}

// Needs neither owner nor window, so the cursor is released even when the window can no longer be
// reached.
void LockCursor::Stop() {
  if (WindowSystem* windows = WindowSystem::Get()) windows->ClipCursorToCentre(nullptr);
}

void ReferenceKillObjectWhenUnreferenced::Start() {
  const char* name = TextParam(*this, 0);
  GenericParamTable* table = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
  if (name == nullptr || table == nullptr) return;
  ParamValueRef value = table->Get(name);
  const GameObjectHandle* handle = PayloadOf<ParamHandle>(value.Get());
  if (handle == nullptr || !handle->IsGoingLiveOrLater()) return;
  IKillWhenUnreferenced* kill = handle->GetInterface<IKillWhenUnreferenced>();
  if (kill == nullptr) return;
  kill->AddReference();
  // Kept only once the reference has been added, so Stop gives back a reference exactly when Start
  // took one.
  held_ = kill;
  object_ = *handle;
}

void ReferenceKillObjectWhenUnreferenced::Stop() {
  IKillWhenUnreferenced* held = held_;
  // Cleared before the release, so a second Stop finds nothing to give back. Until the comparison
  // below succeeds the old pointer is compared but not followed.
  held_ = nullptr;
  // The object may be gone already: its interface is asked again.
  if (held != nullptr && object_.IsSet() && object_.GetInterfacePlain<IKillWhenUnreferenced>() == held) {
    held->ReleaseReference();
  }
  object_.Reset();
}
