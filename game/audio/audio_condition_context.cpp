/*
 * Keeps the game state that audio conditions ask about and turns condition texts into shared,
 * counted conditions. Reports write the state into named data items and mark them changed, while
 * questions read those items or ask the player's ship directly. Update, run once per frame pass
 * while the owner is active, derives the station and atmosphere state, ages the encounter records
 * and then lets each listed item notify its bindings, which is when cached conditions turn stale.
 * Factories are registered on attachment, the item table opens in ReadinessPhase2, and
 * ReadinessPhase4 or the destructor drops the cached conditions.
 */
#include "game/audio/audio_condition_context.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_conditions.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/landing_gear.h"
#include "game/interfaces/location.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_component_state.h"
#include "game/interfaces/space_ship.h"

namespace {

// Binds no data item and so needs no notification: the answer given at construction holds for its
// whole life.
class ConstantCondition final : public AudioCondition {
 public:
  explicit ConstantCondition(bool value) : value_(value) {}
  bool Evaluate() override { return value_; }

 private:
  bool value_;
};

// The result carries no reference yet, like that of the registered factories, so the receiver must
// call AddRef before anyone calls Release.
AudioCondition* MakeAlwaysFalse() { return new ConstantCondition(false); }

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits at blanks alone, and runs of blanks yield no empty words: "  Name  2 " gives "Name" and
// "2". A tab stays part of its word.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

namespace {
// The position in this table is the index into menus_, and positions 0 to 4 are also the menu
// kinds of SetAtMenu and IsAtMenu, so the order must not change.
constexpr const char* kMenuItems[6] = {"AtIdentMenu",   "AtMainMenu",  "AtVictoryMenu",
                                       "AtFailureMenu", "AtDeathMenu", "AtTransitionMenu"};
}  // namespace

// The item list is filled before the owner is tested, so a context made without an owner still has
// its items and merely lacks the services.
AudioConditionContext::AudioConditionContext(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (auto& menu : menus_) menu.value = false;
  ListDataItems();
  if (owner == nullptr) return;
  owner->ResolveInHierarchy(random_.ref);
  owner->ResolveInHierarchy(music_.ref);
  owner->ResolveInHierarchy(players_.ref);
  owner->ResolveInHierarchy(input_.ref);
  owner->ResolveInHierarchy(flight_.ref);
  owner->ResolveInHierarchy(audio_.ref);
  owner->ResolveInHierarchy(atmosphericMix_.ref);
}

// An override wins over the service found in the hierarchy; the random source, input, flight and
// player services follow the same rule.
IMusicEngine* AudioConditionContext::GetMusicEngine() const {
  return musicOverride_ != nullptr ? musicOverride_ : music_.Get();
}

RandomNumberService* AudioConditionContext::GetRandomSource() const {
  return randomOverride_ != nullptr ? randomOverride_ : random_.Get();
}

// Leaves the frame pass first, so that no update can reach the object while its conditions and
// tables are being dropped.
AudioConditionContext::~AudioConditionContext() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  Clear();
}

// Subscribing and unsubscribing both pass this one static key, which ties the slot member to the
// method that the pass calls.
const UpdatePassInvoker& AudioConditionContext::PassKey() {
  static const UpdatePass<AudioConditionContext, &AudioConditionContext::slot_, float,
                          &AudioConditionContext::FrameUpdate>
      key;
  return key;
}

// The two input controls are looked up again at each activation and let go at deactivation.
// Without an input manager the references stay as they are, and ActionIdle answers false for an
// empty one.
void AudioConditionContext::OnActivated() {
  if (IInputManager* input = inputOverride_ != nullptr ? inputOverride_ : input_.Get()) {
    rotationCorrect_ = input->GetControl("DisableRotationCorrect");
    flightAssist_ = input->GetControl("FlightAssistFinal");
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioConditionContext::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  flightAssist_.Reset();
  rotationCorrect_.Reset();
}

// Compares lane 0 of both vectors, bounds included: 12 seconds in the state satisfies a question
// for 12. Without a flight service the answer is false whatever the seconds.
bool AudioConditionContext::CurrentLocationDurationAtLeast(const oVector4& seconds) const {
  const IFlightTransitionControl* flight = flightOverride_ != nullptr ? flightOverride_ : flight_.Get();
  return flight != nullptr && flight->GetFlightStateTime().x() >= seconds.x();
}

// Idle has to be shown: a ship that is not live or a control that was not found answers false, the
// same as a control held down.
bool AudioConditionContext::ActionIdle(const InputControlRef& action) const {
  return GetPlayerShip().IsLive() && action && action->down == 0;
}

// Stays in the list for as long as the owner is active.
bool AudioConditionContext::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

// Both interfaces lead to this one object, so what is reported through the first is what the
// questions of the second read.
void AudioConditionContext::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioConditionData>(registry, this, clearing);
  RegisterInterface<IAudioConditionManager>(registry, this, clearing);
}

void AudioConditionContext::OnAttached() { BindNames(); }

void AudioConditionContext::BindNames() {
  size_t count = 0;
  const AudioConditionFactoryEntry* factories = AudioConditionFactories(&count);
  for (size_t i = 0; i < count; ++i) RegisterFactory(factories[i].name, factories[i].make);
}

// Names are stored in lower case to match the lookup in GetCondition. Registering a name again
// replaces its earlier factory.
void AudioConditionContext::RegisterFactory(const char* name, Factory factory) { names_[Lower(name)] = factory; }

bool AudioConditionContext::ReadinessPhase2(ReadinessReporter& reporter) {
  (void)reporter;
  // Opens the item table. Until this copy is made FindDataItem finds nothing, so a condition that
  // binds items must be asked for after this phase, or its subscription does nothing.
  dataItems_ = items_;
  ready_ = true;
  ObjectLogFormat(2, "Audio conditions: %u names, %u data items", static_cast<uint32_t>(names_.size()),
                  static_cast<uint32_t>(dataItems_.size()));
  return true;
}

bool AudioConditionContext::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  // Readiness is withdrawn before the tables are emptied, so IsReady does not promise conditions
  // that can no longer be made.
  ready_ = false;
  Clear();
  return true;
}

// Gives back the cache's references; a condition that a caller still holds lives on until that
// caller releases it. The shared unknown condition has one reference per cached text plus the one
// of unknown_, which is why it is released once more after the loop. items_ stays filled, because
// conditions destroyed here or later still unsubscribe through it.
void AudioConditionContext::Clear() {
  for (auto& [text, condition] : cache_) condition->Release();
  cache_.clear();
  if (unknown_ != nullptr) unknown_->Release();
  unknown_ = nullptr;
  names_.clear();
  dataItems_.clear();
}

// The key is the whole text in lower case, so texts that differ only in letter case share one
// condition, with the arguments as the first caller wrote them. Texts that differ in their blanks
// get separate entries, even when their words are equal. A null text is treated as the empty one.
AudioCondition* AudioConditionContext::GetCondition(const char* text) {
  if (text == nullptr) text = "";
  const std::string key = Lower(text);
  if (auto it = cache_.find(key); it != cache_.end()) {
    it->second->AddRef();
    return it->second;
  }
  // Split from the text itself and not from the key, so the arguments keep their letter case; only
  // the first word is lowered for the factory lookup. A text without words goes the way of an
  // unknown name.
  const std::vector<std::string> words = Words(text);
  AudioCondition* condition = nullptr;
  const auto factory = words.empty() ? names_.end() : names_.find(Lower(words[0].c_str()));
  if (factory != names_.end()) {
    condition = factory->second();
    // The caller's reference. The owner must be set before Bind, because BindItem subscribes
    // through the owner and without one the binding would never reach an item.
    condition->AddRef();
    condition->SetOwner(this);
    oStringA arguments;
    for (size_t i = 1; i < words.size(); ++i) {
      if (i > 1) arguments += oStringA(" ");
      arguments += oStringA(words[i].c_str());
    }
    condition->Bind(arguments);
  } else {
    // The result is cached below like any other, so an unknown text is logged on its first request
    // and not again until the cache is cleared.
    ObjectLogFormat(1, "Audio condition '%s' is unknown; it never holds", text);
    // One never-holding condition serves all unknown texts. unknown_ keeps a reference of its own,
    // so after the first such request the count is 3: unknown_, the caller and the cache.
    if (unknown_ == nullptr) {
      unknown_ = MakeAlwaysFalse();
      unknown_->AddRef();
      unknown_->SetOwner(this);
    }
    condition = unknown_;
    condition->AddRef();
  }
  // A newly made condition leaves here with 2 references. The cache's one keeps it alive after the
  // last caller lets go, so a later request for the same text finds it with its last result and
  // bindings.
  condition->AddRef();  // the cache's
  cache_[key] = condition;
  return condition;
}

// The table holds plain pointers to members of this object, which therefore must stay at its
// address while the table is in use. The names are keys that conditions give letter for letter, so
// changing a spelling here cuts off each condition that binds the old one.
void AudioConditionContext::ListDataItems() {
  for (int i = 0; i < 6; ++i) items_.emplace_back(kMenuItems[i], &menus_[i]);
  const std::pair<const char*, ConditionDataItem*> items[] = {
      {"AtGalaxyMap", &atGalaxyMap_},
      {"AtSystemMap", &atSystemMap_},
      {"PlayersCurrentTarget", &currentTarget_},
      {"ShipData", &ships_},
      {"NavBeaconData", &navBeacons_},
      {"ForceFieldData", &forceFields_},
      {"CommsTowerData", &commsTowers_},
      {"ShipsPlayerHasShot", &playerShot_},
      {"ShipsThatHaveShotPlayer", &shotPlayer_},
      {"ShipsPlayerHasKilled", &playerKilled_},
      {"PlayerCurrentTargetSensorData", &targetSensorData_},
      {"AtmosphereRTPCValue", &atmosphereRtpc_},
      {"PlayerIsInAtmosphere", &inAtmosphere_},
      {"StationNearby", &stationNearby_},
      {"CurrentStationFaction", &stationFaction_},
      {"PlayerPreviouslyInStation", &previouslyInStation_},
      {"PlayerCurrentlyInStation", &currentlyInStation_},
      {"PlayerIsInStationTimer", &inStationTimer_},
      {"PlayerIsInDockingBay", &inDockingBay_},
      {"OutpostNearby", &outpostNearby_},
      {"ExplorationDiscoveryPing", &discoveryPing_},
      {"PreviousTransitionState", &previousTransition_},
      {"CurrentTransitionState", &currentTransition_},
      {"SoundInSpace", &soundInSpace_},
      {"InterdictionIsHappening", &interdiction_},
      {"TimeSinceLastInterdiction", &sinceInterdiction_},
      {"CurrentSystemFaction", &systemFaction_},
      {"CurrentSystem", &currentSystem_},
      {"VistedSystems", &visitedSystems_},
      {"CurrentHeadlookTarget", &headlookTarget_},
      {"PowerDistributorMalfunctioning", &powerMalfunction_},
      {"DistanceToRing", &distanceToRing_},
      {"CanonpyCrackStepsThreshold", &canopyCrack_},
      {"PlayerBeingScanned", &beingScanned_},
      {"CapitalShipObjectiveControl", &objectiveControl_},
      {"CaptialShipObjectiveCount", &objectiveCounts_},
      {"PlayerFuelScoopActive", &fuelScoop_},
  };
  for (const auto& item : items) items_.push_back(item);
}

namespace {

// The comparison minds letter case, unlike that of condition names. A null name finds nothing.
ConditionDataItem* FindIn(const std::vector<std::pair<const char*, ConditionDataItem*>>& items, const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& [itemName, item] : items) {
    if (std::strcmp(itemName, name) == 0) return item;
  }
  return nullptr;
}

}  // namespace

ConditionDataItem* AudioConditionContext::FindDataItem(const char* name) const { return FindIn(dataItems_, name); }

// An unlisted name or a null binding leaves everything as it was; the condition then keeps a
// binding that is never marked.
void AudioConditionContext::SubscribeDataItem(ConditionDataBinding* binding, const char* item) {
  if (ConditionDataItem* found = FindDataItem(item); found != nullptr && binding != nullptr) found->Subscribe(binding);
}

// A binding leaves its item also after shutdown has emptied the table, so
// that no item keeps a binding whose condition is gone.
void AudioConditionContext::UnsubscribeDataItem(ConditionDataBinding* binding, const char* item) {
  if (ConditionDataItem* found = FindIn(items_, item)) found->Unsubscribe(binding);
}

// Walks all six menus, the transition menu included.
bool AudioConditionContext::IsAtAnyMenu() const {
  for (const auto& menu : menus_) {
    if (menu.value) return true;
  }
  return false;
}

// The transition menu has no kind of its own: only IsAtAnyMenu sees it.
bool AudioConditionContext::IsAtMenu(int32_t kind) const { return kind >= 0 && kind < 5 && menus_[kind].value; }

// Kind 5 is turned away although menus_ has a sixth entry, so the transition menu cannot be set
// through this report.
void AudioConditionContext::SetAtMenu(int32_t kind, bool on) {
  if (kind >= 0 && kind < 5) menus_[kind].Set(on);
}

// The seconds are counted from the start by Update, so they mean nothing until a report has come;
// the flag hides them until then.
float AudioConditionContext::TimeSinceLastInterdiction() const {
  return interdictionRecorded_ ? sinceInterdiction_.value : 3.4028235e38f;
}

// Either value counts as a first report, also false. The running seconds are left alone here.
void AudioConditionContext::SetInterdictionHappening(bool on) {
  interdiction_.Set(on);
  interdictionRecorded_ = true;
}

void AudioConditionContext::SetTransitionState(int32_t state) {
  // The old state must be copied before it is overwritten. Going from 0 to 1 leaves previous 0 and
  // current 1; reporting 1 again leaves both at 1.
  previousTransition_.Set(currentTransition_.value);
  currentTransition_.Set(state);
}

// The answer rests on the addresses given to AddVisitedSystem. A current system whose address has
// already been added counts as visited, so the reporter decides when to add it.
bool AudioConditionContext::HasVisitedCurrentSystemBefore() const {
  return visitedSystems_.value.count(currentSystem_.value) != 0;
}

void AudioConditionContext::AddVisitedSystem(uint64_t address) {
  visitedSystems_.value.insert(address);
  visitedSystems_.MarkChanged();
}

// Liveness is not asked: a record of this kind counts until RemoveShip takes it away or
// SetShipKind changes it.
bool AudioConditionContext::IsCapitalShipNearby() const {
  for (const auto& [ship, record] : ships_.value) {
    if (record.kind == 3) return true;
  }
  return false;
}

// Marking before the caller writes the field does no harm, because bindings hear of the change
// only when Update notifies. A ship without a record gets one with the defaults, so the questions
// must not come through here.
ConditionShipRecord& AudioConditionContext::ShipRecord(const GameObjectHandle& ship) {
  ships_.MarkChanged();
  return ships_.value[ship];
}

// The whole record is replaced, so this report has to come before the others for the same ship: a
// shield reported down earlier would be back at its default.
void AudioConditionContext::SetShipKind(const GameObjectHandle& ship, int32_t kind) {
  ConditionShipRecord& record = ShipRecord(ship);
  record = ConditionShipRecord();
  record.kind = kind;
}

void AudioConditionContext::SetShipShieldDown(const GameObjectHandle& ship) { ShipRecord(ship).shieldOnline = false; }
void AudioConditionContext::SetShipShieldUp(const GameObjectHandle& ship) { ShipRecord(ship).shieldOnline = true; }
void AudioConditionContext::SetShipCockpitBreached(const GameObjectHandle& ship, bool on) {
  ShipRecord(ship).cockpitBreached = on;
}
void AudioConditionContext::SetShipLifeSupport(const GameObjectHandle& ship, bool on) {
  ShipRecord(ship).lifeSupportActive = on;
}
void AudioConditionContext::SetShipRelativeSpeed(const GameObjectHandle& ship, const oVector4& speed) {
  ShipRecord(ship).relativeSpeed = speed;
}
void AudioConditionContext::SetShipAcceleration(const GameObjectHandle& ship, const oVector4& acceleration) {
  ShipRecord(ship).acceleration = acceleration;
}

void AudioConditionContext::RemoveShip(const GameObjectHandle& ship) {
  ships_.value.erase(ship);
  ships_.MarkChanged();
}

// The radar's record of the new target is looked up on the player's ship;
// until a ship gives one, the item holds none and stays unchanged.
void AudioConditionContext::SetCurrentTarget(const GameObjectHandle& target) {
  currentTarget_.Set(target);
  const GameObjectHandle ship = GetPlayerShip();
  if (!ship.IsLive()) return;
  const auto* contacts = ship.GetInterfacePlain<ISensorContacts>();
  if (contacts == nullptr) return;
  // Starts as not present, so a target that the radar does not list replaces the previous target's
  // record and the standing questions answer false for it. The standing is a copy taken now; those
  // questions read the copy and not the radar.
  ConditionTargetContact record;
  if (const RadarContactMap* map = contacts->GetContactMap()) {
    if (const auto* node = map->Find(target)) {
      record.present = true;
      record.standing = node->value.relation;
    }
  }
  targetSensorData_.Set(record);
}

// The flag lives in the player ship's record, which only its reporter makes.
void AudioConditionContext::SetPlayerSilentRunning(bool on) {
  const auto it = ships_.value.find(GetPlayerShip());
  if (it != ships_.value.end()) it->second.silentRunning = on;
  ships_.MarkChanged();
}

void AudioConditionContext::SetPlayerBeingScanned(bool on) {
  if (beingScanned_.value != on) beingScanned_.Set(on);
}

// A further encounter with the same ship restarts its age instead of adding a record, so there is
// one record per ship, holding the latest time.
void AudioConditionContext::Record(ConditionDataValue<ConditionEncounters>* item, const GameObjectHandle& ship) {
  // A new record starts with gone time 0; an old one keeps its gone time.
  item->value[ship].age = 0.0f;
  item->MarkChanged();
}

bool AudioConditionContext::Within(const ConditionDataValue<ConditionEncounters>& item, const oVector4& seconds) {
  const float window = seconds.x();
  // Written as a negated comparison so that a window that is not a number also lands here. With
  // ages 2 and 7, a window of 5 holds through the first, a window of 1 does not hold, and a window
  // of 0 asks merely whether a record is left.
  if (!(window > 0.0f)) return !item.value.empty();
  for (const auto& [ship, record] : item.value) {
    if (record.age <= window) return true;
  }
  return false;
}

bool AudioConditionContext::IsShieldOnline(int32_t who) const {
  if (who != 0 && who != 1) return true;
  // Uses find so that asking makes no record. With no ship or target the lookup normally finds
  // none either, and the shield counts as online.
  const auto it = ships_.value.find(who == 0 ? GetPlayerShip() : currentTarget_.value);
  return it == ships_.value.end() || it->second.shieldOnline;
}

// --- The player's ship and its target ---------------------------------------------------

namespace {

constexpr float kLargestFloat = 3.4028235e38f;

// Row 3 of the object's location transform; zero without a location.
oVector4 PositionOf(const GameObjectHandle& object) {
  oMatrix44 transform;
  return LocationTransformOf(object, &transform) ? transform.translation : oVector4::Zero();
}

// Only the first three lanes count: a difference of (3, 4, 0) gives 5, whatever the fourth lanes
// hold.
float DistanceOf(const oVector4& a, const oVector4& b) {
  const oVector4 d = a - b;
  return std::sqrt(Dot3f(d, d));
}

// The distance in lane 0; the lanes after it carry no meaning.
oVector4 DistanceVector(float distance) {
  // The searches start from kLargestFloat, so a value still equal to it means nothing was found
  // and fills every lane. A found distance of 12 gives (12, 0, 0, 0).
  return distance < kLargestFloat ? oVector4(distance, 0.0f, 0.0f, 0.0f) : oVector4::Splat(kLargestFloat);
}

}  // namespace

// Asked anew by each question and not kept, so a change of ship takes effect at once. Without a
// player service the empty handle makes the callers fall back to their neutral values.
GameObjectHandle AudioConditionContext::GetPlayerShip() const {
  const IPlayerService* players = playersOverride_ != nullptr ? playersOverride_ : players_.Get();
  return players != nullptr ? players->GetLocalShip() : GameObjectHandle();
}

// Any other choice answers false here, whereas IsShieldOnline answers true for it.
bool AudioConditionContext::IsShipLive(int32_t who) const {
  if (who == 0) return GetPlayerShip().IsLive();
  if (who == 1) return currentTarget_.value.IsLive();
  return false;
}

namespace {

// An interface of the player's ship while it is live.
template <typename T>
const T* OnLiveShip(const GameObjectHandle& ship) {
  // Folds two cases into null, a ship that is not live and one without the interface, so callers
  // test once. The pointer is for immediate use, as it holds no reference to the ship.
  return ship.IsLive() ? ship.GetInterfacePlain<T>() : nullptr;
}

}  // namespace

GameObjectHandle AudioConditionContext::GetPlayerShipLinkedObject() const {
  const auto* ship = OnLiveShip<ISpaceShip>(GetPlayerShip());
  return ship != nullptr ? ship->GetCockpitObject() : GameObjectHandle();
}

oVector4 AudioConditionContext::GetCockpitFeedbackValue() const {
  const auto* feedback = OnLiveShip<ICockpitFeedback>(GetPlayerShip());
  return feedback != nullptr ? oVector4(feedback->GetCockpitShakeLevel(), 0.0f, 0.0f, 0.0f) : oVector4::Zero();
}

oVector4 AudioConditionContext::GetPlayerHullDamage() const {
  const auto* damage = OnLiveShip<IDamageStatus>(GetPlayerShip());
  // Health is turned round: 0.75 gives a damage of 0.25. A missing status also gives 0 in lane 0,
  // so it reads like a whole ship.
  return damage != nullptr ? oVector4(1.0f - damage->GetHealth(), 0.0f, 0.0f, 0.0f) : oVector4::Zero();
}

oVector4 AudioConditionContext::GetPlayerShieldStrength() const {
  const auto* damage = OnLiveShip<IDamageStatus>(GetPlayerShip());
  // Average shield damage 0.4 gives (0.6, 1, 1, 1). The ones in the other lanes tell a shield at
  // strength 0 from a missing status, which is zero throughout.
  return damage != nullptr ? oVector4(1.0f - damage->GetAverageShieldDamage(), 1.0f, 1.0f, 1.0f) : oVector4::Zero();
}

oVector4 AudioConditionContext::GetShipComponentValue() const {
  const auto* state = OnLiveShip<IShipComponentState>(GetPlayerShip());
  // An invalid state is treated like a missing one, so its fraction is not read.
  return state != nullptr && state->IsValid() ? oVector4(state->GetFraction(), 0.0f, 0.0f, 0.0f) : oVector4::Zero();
}

oVector4 AudioConditionContext::GetDriveVector() const {
  const auto* drive = OnLiveShip<IDriveProperties>(GetPlayerShip());
  return drive != nullptr ? drive->GetDriveVector() : oVector4::Zero();
}

bool AudioConditionContext::IsLandingGearDeployed() const {
  const auto* gear = OnLiveShip<LandingGearSet>(GetPlayerShip());
  return gear != nullptr && gear->AllGearsDeployed();
}

bool AudioConditionContext::IsLandingGearDeploying() const {
  const auto* gear = OnLiveShip<LandingGearSet>(GetPlayerShip());
  return gear != nullptr && gear->AllGearsDeploying();
}

bool AudioConditionContext::IsUsingDockingComputer() const {
  const auto* computer = OnLiveShip<IDockingComputer>(GetPlayerShip());
  return computer != nullptr && computer->IsEngaged();
}

// The block's control flag is the one the ship record reads: a computer
// pilot flies the ship.
bool AudioConditionContext::GetPlayerControlFlag() const {
  const auto* control = OnLiveShip<IShipControl>(GetPlayerShip());
  return control != nullptr && control->aiPiloted;
}

bool AudioConditionContext::AreHardpointsDeployed() const {
  const auto* control = OnLiveShip<IShipControl>(GetPlayerShip());
  return control != nullptr && control->hardpointsDeployed;
}

// The ship, its contacts and the contact map may each be missing, and each gap answers 0.
uint32_t AudioConditionContext::RadarContactCount() const {
  const GameObjectHandle ship = GetPlayerShip();
  const auto* contacts = ship.IsLive() ? ship.GetInterfacePlain<ISensorContacts>() : nullptr;
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  return map != nullptr ? map->Count() : 0;
}

uint32_t AudioConditionContext::ShipRadarContactCount() const {
  const GameObjectHandle ship = GetPlayerShip();
  const auto* contacts = ship.IsLive() ? ship.GetInterfacePlain<ISensorContacts>() : nullptr;
  // Takes the map that holds ships alone, where RadarContactCount takes the one with all contacts.
  const RadarContactMap* map = contacts != nullptr ? contacts->GetShipContactMap() : nullptr;
  return map != nullptr ? map->Count() : 0;
}

// Walks the ship map, so a hostile contact that is not a ship is not counted. The test is that of
// IsHostileRelation and is separate from the literal limit in PlayerHasHostileTarget.
uint32_t AudioConditionContext::GetHostileCount() const {
  const GameObjectHandle ship = GetPlayerShip();
  const auto* contacts = ship.IsLive() ? ship.GetInterfacePlain<ISensorContacts>() : nullptr;
  const RadarContactMap* map = contacts != nullptr ? contacts->GetShipContactMap() : nullptr;
  if (map == nullptr) return 0;
  uint32_t hostile = 0;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    if (IsHostileRelation(node->value.relation)) ++hostile;
  }
  return hostile;
}

// The two values of the argument are not opposites: without a live target, a radar record or a
// ship control, both answer false. Otherwise the control's dockable flag must equal the argument.
bool AudioConditionContext::TargetIsStation(bool station) const {
  if (!PlayerHasTarget() || !targetSensorData_.value.present) return false;
  const GameObjectHandle& target = currentTarget_.value;
  const auto* control = target.IsLive() ? target.GetInterfacePlain<IShipControl>() : nullptr;
  if (control == nullptr) return false;
  return control->dockable == station;
}

// The standing bands overlap on purpose of the limits given: a standing of 90 is both allied and
// friendly, one of exactly 80 is friendly but not allied.
bool AudioConditionContext::PlayerHasAlliedTarget() const {
  return PlayerHasTarget() && targetSensorData_.value.present && targetSensorData_.value.standing > 80.0f;
}
bool AudioConditionContext::PlayerHasFriendlyTarget() const {
  return PlayerHasTarget() && targetSensorData_.value.present && targetSensorData_.value.standing > 25.0f;
}
// The limit itself belongs to the band: a standing of -80 is hostile, and also unfriendly.
bool AudioConditionContext::PlayerHasHostileTarget() const {
  return PlayerHasTarget() && targetSensorData_.value.present && targetSensorData_.value.standing <= -80.0f;
}
bool AudioConditionContext::PlayerHasNeutralTarget() const {
  const float standing = targetSensorData_.value.standing;
  // Both ends are included, so 25 and -25 are neutral. Friendly starts above and unfriendly below,
  // which leaves no gap and no overlap among these three.
  return PlayerHasTarget() && targetSensorData_.value.present && standing >= -25.0f && standing <= 25.0f;
}
bool AudioConditionContext::PlayerHasUnfriendlyTarget() const {
  return PlayerHasTarget() && targetSensorData_.value.present && targetSensorData_.value.standing < -25.0f;
}

// Focus is 1 with the target straight ahead and falls as it leaves the ship's third axis. A target
// square to the side gives x 1, y 0, z 0, so off is 0.5 and focus 0.5; one straight behind gives z
// -1, so off is 1 and focus 0.
bool AudioConditionContext::TargetFocusAtLeast(const oVector4& value) const {
  if (!PlayerHasTarget()) return false;
  oMatrix44 ship, target;
  if (!LocationTransformOf(GetPlayerShip(), &ship) || !LocationTransformOf(currentTarget_.value, &target)) {
    return false;
  }
  const oVector4 offset = target.translation - ship.translation;
  const float length = DistanceOf(target.translation, ship.translation);
  oVector4 d = oVector4::Zero();
  // Skipping the division avoids one by zero. With ship and target at the same point the direction
  // stays zero, off comes out 0 and focus is 1.
  if (length != 0.0f) {
    const float inverse = 1.0f / length;
    const float fallback[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    float lanes[4] = {offset.x() * inverse, offset.y() * inverse, offset.z() * inverse, offset.w() * inverse};
    for (int i = 0; i < 4; ++i) {
      // A very small length can make the inverse infinite, and a huge offset can overflow. Each
      // lane spoilt that way takes the value of the third axis, so no NaN reaches the comparison.
      if (!std::isfinite(lanes[i])) lanes[i] = fallback[i];
    }
    d = oVector4(lanes[0], lanes[1], lanes[2], lanes[3]);
  }
  const float x = Dot3f(ship.rows[0], d);
  const float y = Dot3f(ship.rows[1], d);
  const float z = Dot3f(ship.rows[2], d);
  float off = (std::fabs(x) + std::fabs(y)) / 2.0f;
  // Nothing is added while the target is ahead; at the side or behind, the backward share counts
  // in full.
  if (z <= 0.0f) off += std::fabs(z);
  // The clamp is needed because off can pass 1: x 0.5, y 0 and z -0.866 give 0.25 + 0.866 = 1.116,
  // which becomes focus 0.
  const float focus = 1.0f - std::min(1.0f, std::max(0.0f, off));
  return value.x() <= focus;
}

// Looks up without making a record, unlike ShipRecord, so questions leave the map unchanged. The
// pointer leads into the map and must not be kept across a report that removes the ship.
const ConditionShipRecord* AudioConditionContext::PlayerRecord() const {
  const auto it = ships_.value.find(GetPlayerShip());
  return it != ships_.value.end() ? &it->second : nullptr;
}

bool AudioConditionContext::HasPlayerBreachedCockpit() const {
  const ConditionShipRecord* record = PlayerRecord();
  return record != nullptr && record->cockpitBreached;
}
bool AudioConditionContext::IsLifeSupportActive() const {
  const ConditionShipRecord* record = PlayerRecord();
  return record != nullptr && record->lifeSupportActive;
}
bool AudioConditionContext::IsSilentRunningEngaged() const {
  const ConditionShipRecord* record = PlayerRecord();
  return record != nullptr && record->silentRunning;
}
oVector4 AudioConditionContext::GetPlayerRelativeSpeed() const {
  const ConditionShipRecord* record = PlayerRecord();
  return record != nullptr ? record->relativeSpeed : oVector4::Zero();
}
oVector4 AudioConditionContext::GetPlayerAcceleration() const {
  const ConditionShipRecord* record = PlayerRecord();
  return record != nullptr ? record->acceleration : oVector4::Zero();
}

oVector4 AudioConditionContext::GetPlayerPosition() const {
  const GameObjectHandle ship = GetPlayerShip();
  return ship.IsLive() ? PositionOf(ship) : oVector4::Zero();
}

void AudioConditionContext::GetPlayerTransform(oVector4 rows[4]) const {
  oMatrix44 transform;
  const GameObjectHandle ship = GetPlayerShip();
  if (ship.IsLive() && LocationTransformOf(ship, &transform)) {
    for (int i = 0; i < 4; ++i) rows[i] = transform.Row(i);
    return;
  }
  // The qualified name calls the base's default, the plain axes with a zero last row; an
  // unqualified call would come back here without end.
  IAudioConditionManager::GetPlayerTransform(rows);
}

// Searches the ships that have a record, not the radar. The distance is written before the first
// return, so callers may pass an uninitialised float.
GameObjectHandle AudioConditionContext::NearestShip(float* distance) const {
  *distance = kLargestFloat;
  const GameObjectHandle ship = GetPlayerShip();
  if (!ship.IsLive()) return GameObjectHandle();
  const oVector4 p = PositionOf(ship);
  GameObjectHandle nearest;
  for (const auto& [other, record] : ships_.value) {
    // The player's ship usually has a record too and would otherwise win with distance 0.
    if (!other.IsLive() || other == ship) continue;
    const float d = DistanceOf(p, PositionOf(other));
    // The strict comparison keeps the first of two equally distant ships, in the order of the map.
    if (d < *distance) {
      *distance = d;
      nearest = other;
    }
  }
  return nearest;
}

GameObjectHandle AudioConditionContext::GetNearestShip() const {
  float distance;
  return NearestShip(&distance);
}

oVector4 AudioConditionContext::NearestShipDistance() const {
  float distance;
  NearestShip(&distance);
  return DistanceVector(distance);
}

oVector4 AudioConditionContext::NearestNavBeaconDistance() const {
  const GameObjectHandle ship = GetPlayerShip();
  if (!ship.IsLive()) return DistanceVector(kLargestFloat);
  const oVector4 p = PositionOf(ship);
  float best = kLargestFloat;
  for (const GameObjectHandle& beacon : navBeacons_.value) {
    // A beacon that is no longer live is passed over but stays in the set until RemoveNavBeacon.
    if (beacon.IsLive()) best = std::min(best, DistanceOf(p, PositionOf(beacon)));
  }
  return DistanceVector(best);
}

// Measures to the named emitter and not to the object that carries it. Entries whose object is
// gone, has no emitter manager or lacks that emitter are passed over.
oVector4 AudioConditionContext::NearestEmitterDistance(const std::vector<ConditionEmitterEntry>& entries) const {
  const GameObjectHandle ship = GetPlayerShip();
  if (!ship.IsLive()) return DistanceVector(kLargestFloat);
  const oVector4 p = PositionOf(ship);
  float best = kLargestFloat;
  for (const ConditionEmitterEntry& entry : entries) {
    const auto* emitters = entry.object.IsLive() ? entry.object.GetInterfacePlain<IAudioEmitterManager>() : nullptr;
    if (emitters == nullptr) continue;
    // The counted pointer holds the emitter while its transform is read.
    const CountedPtr<AudioEmitter> emitter = emitters->FindEmitter(entry.emitter.Text());
    if (emitter.Get() != nullptr) best = std::min(best, DistanceOf(p, emitter->WorldTransform().translation));
  }
  return DistanceVector(best);
}

oVector4 AudioConditionContext::NearestForceFieldDistance() const { return NearestEmitterDistance(forceFields_.value); }

oVector4 AudioConditionContext::NearestCommsTowerDistance() const { return NearestEmitterDistance(commsTowers_.value); }

oVector4 AudioConditionContext::CountShipsWithin(const oVector4& centre, const oVector4& radius) const {
  const float r = radius.x();
  uint32_t count = 0;
  for (const auto& [other, record] : ships_.value) {
    if (!other.IsLive()) continue;
    const oVector4 d = centre - PositionOf(other);
    // Comparing squares saves the root and includes the rim: an offset of (6, 8, 0) gives 100 and
    // counts for a radius of 10. The player's own ship is counted as well when it has a live
    // record in range, unlike in NearestShip.
    if (Dot3f(d, d) <= r * r) ++count;
  }
  return oVector4(static_cast<float>(count), 0.0f, 0.0f, 0.0f);
}

void AudioConditionContext::AddForceField(const GameObjectHandle& object, const oStringA& emitter) {
  // Entries are not checked for duplicates, so one object may be listed several times, for
  // instance with different emitters.
  forceFields_.value.push_back({object, emitter});
  forceFields_.MarkChanged();
}

void AudioConditionContext::AddCommsTower(const GameObjectHandle& object, const oStringA& emitter) {
  commsTowers_.value.push_back({object, emitter});
  commsTowers_.MarkChanged();
}

// Takes away one entry per call, the oldest of the object, whatever its emitter; an object added
// twice has to be removed twice. The loop must end after the erase, which invalidates the
// iterator.
void AudioConditionContext::RemoveFirst(ConditionDataValue<std::vector<ConditionEmitterEntry>>* item,
                                        const GameObjectHandle& object) {
  auto& entries = item->value;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->object == object) {
      entries.erase(it);
      break;
    }
  }
  item->MarkChanged();
}

void AudioConditionContext::AddNavBeacon(const GameObjectHandle& beacon) {
  // A set, unlike the emitter lists: a beacon added twice is held once, and one removal takes it
  // out.
  navBeacons_.value.insert(beacon);
  navBeacons_.MarkChanged();
}

void AudioConditionContext::RemoveNavBeacon(const GameObjectHandle& beacon) {
  navBeacons_.value.erase(beacon);
  navBeacons_.MarkChanged();
}

// Both counts grow together, but CapitalShipObjectiveDone lowers the first alone. Adding 3 and
// finishing 1 leaves 2 and 3.
void AudioConditionContext::AddCapitalShipObjectives(uint32_t count) {
  objectiveControl_.Set(true);
  objectiveCounts_.value.first += count;
  objectiveCounts_.value.second += count;
  objectiveCounts_.MarkChanged();
}

uint32_t AudioConditionContext::CapitalShipObjectiveDone() {
  // The test keeps the unsigned count from wrapping round below 0.
  if (objectiveCounts_.value.first > 0) --objectiveCounts_.value.first;
  objectiveCounts_.MarkChanged();
  return objectiveCounts_.value.first;
}

// Each count stops at 0 by itself: removing 4 from counts of 2 and 5 leaves 0 and 1.
void AudioConditionContext::RemoveCapitalShipObjectives(uint32_t count) {
  ConditionObjectiveCounts& counts = objectiveCounts_.value;
  counts.first = counts.first > count ? counts.first - count : 0;
  counts.second = counts.second > count ? counts.second - count : 0;
  objectiveCounts_.MarkChanged();
  // The second count decides, so finishing the last objective does not end the control; removing
  // the objectives does.
  if (counts.second == 0 && objectiveControl_.value) objectiveControl_.Set(false);
}

// The player's ship tells its docking state through its docking interface;
// while none answers, the station services' fallback flag stands for it.
bool AudioConditionContext::IsPlayerInStation() {
  // Leaving restarts the timer, and this branch runs once per departure because the flag is then
  // already false.
  if (stationFallback_) {
    currentlyInStation_.Set(true);
  } else if (currentlyInStation_.value) {
    currentlyInStation_.Set(false);
    inStationTimer_.Set(oVector4::Zero());
  }
  // The answer follows the current state only once the timer has passed kStationSettleTime. After
  // a departure it therefore stays true until the restarted timer has run that long.
  if (inStationTimer_.value.x() > kStationSettleTime && previouslyInStation_.value != currentlyInStation_.value) {
    previouslyInStation_.Set(currentlyInStation_.value);
  }
  return previouslyInStation_.value;
}

// Follows the flag at once, without the settling time of the station answer, and writes only on a
// change so that the item is not marked in every frame.
void AudioConditionContext::UpdateDockingBay() {
  const bool inBay = stationFallback_;
  if (inBay != inDockingBay_.value) inDockingBay_.Set(inBay);
}

bool AudioConditionContext::IsPlayerInAtmosphere() {
  // Uses the settled station answer, so a departure is felt here late as well. Both inputs must be
  // up to date, which Update ensures by its order of calls.
  const bool inside = previouslyInStation_.value || inDockingBay_.value;
  if (inside != inAtmosphere_.value) inAtmosphere_.Set(inside);
  return inAtmosphere_.value;
}

void AudioConditionContext::Update(float dt) {
  // These three run in this order because the atmosphere state reads what the first two have just
  // written. They see the timer as the previous pass left it, since dt is added further down.
  IsPlayerInStation();
  UpdateDockingBay();
  IsPlayerInAtmosphere();
  ConditionDataValue<ConditionEncounters>* const encounters[] = {&playerShot_, &shotPlayer_, &playerKilled_};
  // With no time passed nothing ages, but the clearing and the notification below still run, so
  // reports reach the conditions all the same.
  if (dt > 0.0f) {
    const oVector4 timer = inStationTimer_.value;
    inStationTimer_.Set(oVector4(timer.x() + dt, timer.y(), timer.z(), timer.w()));
    sinceInterdiction_.Set(sinceInterdiction_.value + dt);
    for (auto* item : encounters) {
      for (auto& [ship, record] : item->value) {
        record.age += dt;
        // Counts only while the ship is not live, apart from the age, so the record of a live ship
        // is kept however old the encounter is.
        if (!ship.IsLive()) record.goneTime += dt;
      }
      item->MarkChanged();
    }
  }
  for (auto* item : encounters) {
    for (auto it = item->value.begin(); it != item->value.end();) {
      // erase answers the iterator after the removed record; stepping on from the erased one would
      // be invalid.
      it = it->second.goneTime > kShotRecordRetention ? item->value.erase(it) : std::next(it);
    }
    item->MarkChanged();
  }
  // Comes last so that the bindings hear of this pass's own changes in the same pass. Before
  // ReadinessPhase2 and after Clear the table is empty and nobody is notified.
  for (const auto& entry : dataItems_) entry.second->Notify();
}
