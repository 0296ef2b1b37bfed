/*
 * Record-driven activities that glue the screen flow to other services: they store parameters,
 * hold movies loaded, poll for a pending report or a cancel press, and switch location rendering
 * off. Record words are read when an activity starts or on an update, and services come from the
 * owner by interface lookup, a missing one leaving its part of the work undone. The two polling
 * activities subscribe to frame updates in Start and ask the code state machine for the record's
 * state from there. What Start subscribes or keeps loaded is given up in Stop and again in the
 * destructor, so those release paths must tolerate running twice.
 */
#include "game/screens/flow_glue_activities.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_interface_ref.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/location_rendering.h"
#include "game/screens/screen_records.h"

namespace {

// Reads the text without a null check; both callers test for null first.
const char* SkipBlanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

// The table of the scope: 0 the owner's lookup, 1 the owner's parents
// only, 2 the owner object itself.
GenericParamTable* TableOf(IActivityOwner* owner, uint32_t scope) {
  if (owner == nullptr) return nullptr;
  if (scope == 0) return owner->LookupInterface<GenericParamTable>();
  GameObject* object = owner->GetGameObject();
  if (object == nullptr) return nullptr;
  const InterfaceId id = InterfaceIdFor<GenericParamTable>();
  if (scope == 2) return static_cast<GenericParamTable*>(object->LookupInterface(id));
  if (scope != 1) return nullptr;
  // The walk begins at the parent, so a table on the owner's own object is passed over and the
  // nearest ancestor holding one wins.
  for (GameObject* up = object->Parent(); up != nullptr; up = up->Parent()) {
    if (auto* table = static_cast<GenericParamTable*>(up->LookupInterface(id))) return table;
  }
  return nullptr;
}

template <class Traits>
bool Assign(GenericParamTable* table, const char* name, typename Traits::Type value) {
  // GetOrInsert receives a copy of the value, which matters when the name is new. An entry that
  // already exists comes back with its old content, so the assignment below is what overwrites it.
  typename Traits::Type* payload = table->GetOrInsert<Traits>(name, value);
  if (payload == nullptr) return false;  // the name holds another kind
  *payload = std::move(value);
  return true;
}

template <class ArrayTraits, class Element>
bool Append(GenericParamTable* table, const char* name, Element value) {
  // A new name starts as an empty array, so the first append leaves one element and later ones
  // extend it. When the payload is null nothing is added.
  typename ArrayTraits::Type* payload = table->GetOrInsert<ArrayTraits>(name, typename ArrayTraits::Type());
  if (payload == nullptr) return false;
  payload->push_back(std::move(value));
  return true;
}

}  // namespace

// --- SetGenericParamActivity --------------------------------------------------

SetGenericParamActivity::SetGenericParamActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

int32_t SetGenericParamActivity::ReadInt32(const char* text) {
  if (text == nullptr) return 0;
  text = SkipBlanks(text);
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // The magnitude may reach 2^31 for a negative value.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const uint64_t next = magnitude * 10 + static_cast<uint64_t>(*text - '0');
    // A digit that would pass the limit ends the reading and the digits before it stand; there is
    // no clamping. "2147483648" stops at 214748364, while "-2147483648" is read in full.
    if (next > limit) break;
    magnitude = next;
  }
  // Negating in 64 bits lets a magnitude of 2147483648 become the lowest int32_t; it would not fit
  // a positive int32_t beforehand.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

// Takes no sign: "-5" and "+5" both stop at the first character and give 0. Overflow keeps the
// leading digits, so "4294967296" gives 429496729.
uint32_t SetGenericParamActivity::ReadUInt32(const char* text) {
  if (text == nullptr) return 0;
  text = SkipBlanks(text);
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const uint64_t next = value * 10 + static_cast<uint64_t>(*text - '0');
    if (next > std::numeric_limits<uint32_t>::max()) break;
    value = next;
  }
  return static_cast<uint32_t>(value);
}

// Record words: 0 value type, 1 table scope, 2 append flag, 3 parameter name, 4 value as text. The
// results of Assign and Append are dropped, so a name already holding another kind is silently
// left as it is.
void SetGenericParamActivity::Start() {
  const uint32_t type = Param(0);
  const bool append = Param(2) != 0;
  const char* name = ScreenRecords::Text(Param(3));
  const char* text = ScreenRecords::Text(Param(4));
  GenericParamTable* table = TableOf(Owner(), Param(1));
  if (table == nullptr || name[0] == '\0') return;
  switch (type) {
    case 0:
      append ? Append<ParamTextArray>(table, name, oStringA(text)) : Assign<ParamText>(table, name, oStringA(text));
      return;
    case 1:
      append ? Append<ParamInt32Array>(table, name, ReadInt32(text)) : Assign<ParamInt32>(table, name, ReadInt32(text));
      return;
    case 2:
      // No array kind holds unsigned integers.
      if (!append) Assign<ParamUInt32>(table, name, ReadUInt32(text));
      return;
    case 3: {
      // strtod reads the longest numeric prefix, so "1.5s" gives 1.5 and text without a number
      // gives 0.
      const float value = static_cast<float>(std::strtod(text, nullptr));
      append ? Append<ParamFloatArray>(table, name, value) : Assign<::ParamFloat>(table, name, value);
      return;
    }
    // Stores the commander's object and ignores the value text. The owner needs no check here,
    // because TableOf returns no table for a null owner.
    case 4: {
      // No array kind holds handles either.
      auto* commanders = Owner()->LookupInterface<ICommanderDataService>();
      if (append || commanders == nullptr) return;
      GameObjectHandle player = commanders->GetCommanderObject();
      // An unset handle is not written, so an earlier value under this name survives.
      if (player.IsSet()) Assign<ParamHandle>(table, name, std::move(player));
      return;
    }
    default:
      return;
  }
}

// --- KeepMovieLoadedActivity --------------------------------------------------

KeepMovieLoadedActivity::KeepMovieLoadedActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      userInterface_(owner != nullptr ? owner->LookupInterface<IUserInterface>() : nullptr) {}

KeepMovieLoadedActivity::~KeepMovieLoadedActivity() { ReleaseAll(); }

void KeepMovieLoadedActivity::Start() {
  if (userInterface_ == nullptr) return;
  const uint32_t count = Param(1);
  // Word 0 is a block of one-word names and word 1 their count. A null block skips the loop.
  const uint32_t* names = ScreenRecords::Block(Param(0), count, 1);
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    const char* name = ScreenRecords::Text(names[i]);
    if (name[0] != '\0') kept_.push_back(new UIInterfaceRef(userInterface_, name));
  }
}

void KeepMovieLoadedActivity::Stop() { ReleaseAll(); }

// Clearing the list after the releases keeps the destructor from releasing again what Stop already
// gave up.
void KeepMovieLoadedActivity::ReleaseAll() {
  for (UIInterfaceRef* ref : kept_) ref->Release();
  kept_.clear();
}

// --- GoToReportPlayerActivity -------------------------------------------------

namespace {

// Subscribing and unsubscribing must name this same pass object.
const UpdatePass<GoToReportPlayerActivity, &GoToReportPlayerActivity::updateSlot, float,
                 &GoToReportPlayerActivity::FrameUpdate>
    kReportPass;

}  // namespace

GoToReportPlayerActivity::GoToReportPlayerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      machine_(owner != nullptr ? owner->LookupInterface<ICodeStateMachine>() : nullptr) {}

GoToReportPlayerActivity::~GoToReportPlayerActivity() { Leave(); }

void GoToReportPlayerActivity::Start() {
  // The flag is set only when the subscription succeeds, so a repeated Start does not subscribe
  // twice, a failed one can be retried, and Leave undoes only what was done.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot, kReportPass) != nullptr;
}

void GoToReportPlayerActivity::Stop() { Leave(); }

void GoToReportPlayerActivity::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, kReportPass);
  subscribed_ = false;
}

// Nothing here clears the report, so the state in word 0 is requested again on each update while
// one is pending.
bool GoToReportPlayerActivity::FrameUpdate(float seconds) {
  (void)seconds;
  if (commanders_ == nullptr || !commanders_->HasPendingPlayerReport()) return false;
  const StateRecord* state = ParamState(0);
  if (state != nullptr && machine_ != nullptr) machine_->GoToState(state);
  return false;
}

// --- BackButtonActivity -------------------------------------------------------

namespace {

const UpdatePass<BackButtonActivity, &BackButtonActivity::updateSlot, float, &BackButtonActivity::FrameUpdate>
    kBackPass;

}  // namespace

BackButtonActivity::BackButtonActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      input_(owner != nullptr ? owner->LookupInterface<IInputManager>() : nullptr),
      audio_(owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr),
      machine_(owner != nullptr ? owner->LookupInterface<ICodeStateMachine>() : nullptr) {
  // The sound object lives from construction to destruction, so it serves repeated starts and
  // stops.
  if (audio_ != nullptr) sound_ = audio_->CreateAudioObject(kClassName, 0);
}

// Leave comes first so that the frame update is unsubscribed before the control and sound it uses
// are dropped.
BackButtonActivity::~BackButtonActivity() {
  Leave();
  cancel_.Reset();
  if (sound_ != nullptr) sound_->Release();
  sound_ = nullptr;
}

void BackButtonActivity::Start() {
  if (input_ != nullptr) {
    // The group request is held in uiControls_ until Leave resets it, whereas cancel_ is kept
    // until destruction.
    uiControls_ = input_->RequestGroupEnabled(kGroup, 0);
    cancel_ = input_->GetControl(kCancel);
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot, kBackPass) != nullptr;
}

void BackButtonActivity::Stop() { Leave(); }

void BackButtonActivity::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, kBackPass);
  subscribed_ = false;
  uiControls_.Reset();
}

bool BackButtonActivity::FrameUpdate(float seconds) {
  (void)seconds;
  // An empty cancel_, as when there is no input manager, counts as no press.
  if (!cancel_ || cancel_->presses <= 0) return false;
  // Word 0 names the sound event, posted before the state in word 1 is requested and even when the
  // record has no state.
  if (sound_ != nullptr) sound_->PostEvent(ScreenRecords::Text(Param(0)));
  const StateRecord* state = ParamState(1);
  if (state != nullptr && machine_ != nullptr) machine_->GoToState(state);
  return false;
}

// --- SuppressLocationRenderingActivity -----------------------------------------

SuppressLocationRenderingActivity::SuppressLocationRenderingActivity(IActivityOwner* owner, const uint32_t* block,
                                                                     uint32_t words)
    : Activity(owner, block, words),
      rendering_(owner != nullptr ? owner->LookupInterface<ILocationRendering>() : nullptr) {}

void SuppressLocationRenderingActivity::Start() {
  if (rendering_ != nullptr) rendering_->SetLocationRenderingSuppressed(0, true);
}

// Must pass the same first argument as Start, since this call is what reverses the suppression set
// there.
void SuppressLocationRenderingActivity::Stop() {
  if (rendering_ != nullptr) rendering_->SetLocationRenderingSuppressed(0, false);
}
