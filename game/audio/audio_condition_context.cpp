#include "game/audio/audio_condition_context.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_conditions.h"

namespace {

class ConstantCondition final : public AudioCondition {
 public:
  explicit ConstantCondition(bool value) : value_(value) {}
  bool Evaluate() override { return value_; }

 private:
  bool value_;
};

AudioCondition* MakeAlwaysFalse() { return new ConstantCondition(false); }

std::string Lower(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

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
constexpr const char* kMenuItems[6] = {"AtIdentMenu",   "AtMainMenu",  "AtVictoryMenu",
                                       "AtFailureMenu", "AtDeathMenu", "AtTransitionMenu"};
}  // namespace

AudioConditionContext::AudioConditionContext(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (auto& menu : menus_) menu.value = false;
  ListDataItems();
  if (owner == nullptr) return;
  owner->ResolveInHierarchy(random_.ref);
  owner->ResolveInHierarchy(music_.ref);
}

IMusicEngine* AudioConditionContext::GetMusicEngine() const {
  return musicOverride_ != nullptr ? musicOverride_ : music_.Get();
}

RandomNumberService* AudioConditionContext::GetRandomSource() const {
  return randomOverride_ != nullptr ? randomOverride_ : random_.Get();
}

AudioConditionContext::~AudioConditionContext() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  Clear();
}

const UpdatePassInvoker& AudioConditionContext::PassKey() {
  static const UpdatePass<AudioConditionContext, &AudioConditionContext::slot_, float,
                          &AudioConditionContext::FrameUpdate>
      key;
  return key;
}

void AudioConditionContext::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey()); }

void AudioConditionContext::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// Stays in the list for as long as the owner is active.
bool AudioConditionContext::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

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

void AudioConditionContext::RegisterFactory(const char* name, Factory factory) { names_[Lower(name)] = factory; }

bool AudioConditionContext::ReadinessPhase2(ReadinessReporter& reporter) {
  (void)reporter;
  dataItems_ = items_;
  ready_ = true;
  return true;
}

bool AudioConditionContext::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  ready_ = false;
  Clear();
  return true;
}

void AudioConditionContext::Clear() {
  for (auto& [text, condition] : cache_) condition->Release();
  cache_.clear();
  if (unknown_ != nullptr) unknown_->Release();
  unknown_ = nullptr;
  names_.clear();
  dataItems_.clear();
}

AudioCondition* AudioConditionContext::GetCondition(const char* text) {
  if (text == nullptr) text = "";
  const std::string key = Lower(text);
  if (auto it = cache_.find(key); it != cache_.end()) {
    it->second->AddRef();
    return it->second;
  }
  const std::vector<std::string> words = Words(text);
  AudioCondition* condition = nullptr;
  const auto factory = words.empty() ? names_.end() : names_.find(Lower(words[0].c_str()));
  if (factory != names_.end()) {
    condition = factory->second();
    condition->AddRef();
    condition->SetOwner(this);
    oStringA arguments;
    for (size_t i = 1; i < words.size(); ++i) {
      if (i > 1) arguments += oStringA(" ");
      arguments += oStringA(words[i].c_str());
    }
    condition->Bind(arguments);
  } else {
    ObjectLogFormat(1, "Audio condition '%s' is unknown; it never holds", text);
    if (unknown_ == nullptr) {
      unknown_ = MakeAlwaysFalse();
      unknown_->AddRef();
      unknown_->SetOwner(this);
    }
    condition = unknown_;
    condition->AddRef();
  }
  condition->AddRef();  // the cache's
  cache_[key] = condition;
  return condition;
}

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

ConditionDataItem* FindIn(const std::vector<std::pair<const char*, ConditionDataItem*>>& items, const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& [itemName, item] : items) {
    if (std::strcmp(itemName, name) == 0) return item;
  }
  return nullptr;
}

}  // namespace

ConditionDataItem* AudioConditionContext::FindDataItem(const char* name) const { return FindIn(dataItems_, name); }

void AudioConditionContext::SubscribeDataItem(ConditionDataBinding* binding, const char* item) {
  if (ConditionDataItem* found = FindDataItem(item); found != nullptr && binding != nullptr) found->Subscribe(binding);
}

// A binding leaves its item also after shutdown has emptied the table, so
// that no item keeps a binding whose condition is gone.
void AudioConditionContext::UnsubscribeDataItem(ConditionDataBinding* binding, const char* item) {
  if (ConditionDataItem* found = FindIn(items_, item)) found->Unsubscribe(binding);
}

bool AudioConditionContext::IsAtAnyMenu() const {
  for (const auto& menu : menus_) {
    if (menu.value) return true;
  }
  return false;
}

// The transition menu has no kind of its own: only IsAtAnyMenu sees it.
bool AudioConditionContext::IsAtMenu(int32_t kind) const { return kind >= 0 && kind < 5 && menus_[kind].value; }

void AudioConditionContext::SetAtMenu(int32_t kind, bool on) {
  if (kind >= 0 && kind < 5) menus_[kind].Set(on);
}

float AudioConditionContext::TimeSinceLastInterdiction() const {
  return interdictionRecorded_ ? sinceInterdiction_.value : 3.4028235e38f;
}

void AudioConditionContext::SetInterdictionHappening(bool on) {
  interdiction_.Set(on);
  interdictionRecorded_ = true;
}

void AudioConditionContext::SetTransitionState(int32_t state) {
  previousTransition_.Set(currentTransition_.value);
  currentTransition_.Set(state);
}

bool AudioConditionContext::HasVisitedCurrentSystemBefore() const {
  return visitedSystems_.value.count(currentSystem_.value) != 0;
}

void AudioConditionContext::AddVisitedSystem(uint64_t address) {
  visitedSystems_.value.insert(address);
  visitedSystems_.MarkChanged();
}

bool AudioConditionContext::IsCapitalShipNearby() const {
  for (const auto& [ship, record] : ships_.value) {
    if (record.kind == 3) return true;
  }
  return false;
}

ConditionShipRecord& AudioConditionContext::ShipRecord(const GameObjectHandle& ship) {
  ships_.MarkChanged();
  return ships_.value[ship];
}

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
  targetSensorData_.value = nullptr;
}

// The flag lives in the player ship's record, which only its reporter makes.
void AudioConditionContext::SetPlayerSilentRunning(bool on) {
  (void)on;
  ships_.MarkChanged();
}

void AudioConditionContext::SetPlayerBeingScanned(bool on) {
  if (beingScanned_.value != on) beingScanned_.Set(on);
}

void AudioConditionContext::Record(ConditionDataValue<ConditionEncounters>* item, const GameObjectHandle& ship) {
  // A new record starts with gone time 0; an old one keeps its gone time.
  item->value[ship].age = 0.0f;
  item->MarkChanged();
}

bool AudioConditionContext::Within(const ConditionDataValue<ConditionEncounters>& item, const oVector4& seconds) {
  const float window = seconds.x();
  if (!(window > 0.0f)) return !item.value.empty();
  for (const auto& [ship, record] : item.value) {
    if (record.age <= window) return true;
  }
  return false;
}

// The player's own ship is known by the commander data; until it names one
// only the target's shield is looked up.
bool AudioConditionContext::IsShieldOnline(int32_t who) const {
  if (who != 1) return true;
  const auto it = ships_.value.find(currentTarget_.value);
  return it == ships_.value.end() || it->second.shieldOnline;
}

void AudioConditionContext::AddForceField(const GameObjectHandle& object, const oStringA& emitter) {
  forceFields_.value.push_back({object, emitter});
  forceFields_.MarkChanged();
}

void AudioConditionContext::AddCommsTower(const GameObjectHandle& object, const oStringA& emitter) {
  commsTowers_.value.push_back({object, emitter});
  commsTowers_.MarkChanged();
}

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
  navBeacons_.value.insert(beacon);
  navBeacons_.MarkChanged();
}

void AudioConditionContext::RemoveNavBeacon(const GameObjectHandle& beacon) {
  navBeacons_.value.erase(beacon);
  navBeacons_.MarkChanged();
}

void AudioConditionContext::AddCapitalShipObjectives(uint32_t count) {
  objectiveControl_.Set(true);
  objectiveCounts_.value.first += count;
  objectiveCounts_.value.second += count;
  objectiveCounts_.MarkChanged();
}

uint32_t AudioConditionContext::CapitalShipObjectiveDone() {
  if (objectiveCounts_.value.first > 0) --objectiveCounts_.value.first;
  objectiveCounts_.MarkChanged();
  return objectiveCounts_.value.first;
}

void AudioConditionContext::RemoveCapitalShipObjectives(uint32_t count) {
  ConditionObjectiveCounts& counts = objectiveCounts_.value;
  counts.first = counts.first > count ? counts.first - count : 0;
  counts.second = counts.second > count ? counts.second - count : 0;
  objectiveCounts_.MarkChanged();
  if (counts.second == 0 && objectiveControl_.value) objectiveControl_.Set(false);
}

// The player's ship tells its docking state through its docking interface;
// while none answers, the station services' fallback flag stands for it.
bool AudioConditionContext::IsPlayerInStation() {
  if (stationFallback_) {
    currentlyInStation_.Set(true);
  } else if (currentlyInStation_.value) {
    currentlyInStation_.Set(false);
    inStationTimer_.Set(oVector4::Zero());
  }
  if (inStationTimer_.value.x() > kStationSettleTime && previouslyInStation_.value != currentlyInStation_.value) {
    previouslyInStation_.Set(currentlyInStation_.value);
  }
  return previouslyInStation_.value;
}

void AudioConditionContext::UpdateDockingBay() {
  const bool inBay = stationFallback_;
  if (inBay != inDockingBay_.value) inDockingBay_.Set(inBay);
}

bool AudioConditionContext::IsPlayerInAtmosphere() {
  const bool inside = previouslyInStation_.value || inDockingBay_.value;
  if (inside != inAtmosphere_.value) inAtmosphere_.Set(inside);
  return inAtmosphere_.value;
}

void AudioConditionContext::Update(float dt) {
  IsPlayerInStation();
  UpdateDockingBay();
  IsPlayerInAtmosphere();
  ConditionDataValue<ConditionEncounters>* const encounters[] = {&playerShot_, &shotPlayer_, &playerKilled_};
  if (dt > 0.0f) {
    const oVector4 timer = inStationTimer_.value;
    inStationTimer_.Set(oVector4(timer.x() + dt, timer.y(), timer.z(), timer.w()));
    sinceInterdiction_.Set(sinceInterdiction_.value + dt);
    for (auto* item : encounters) {
      for (auto& [ship, record] : item->value) {
        record.age += dt;
        if (!ship.IsLive()) record.goneTime += dt;
      }
      item->MarkChanged();
    }
  }
  for (auto* item : encounters) {
    for (auto it = item->value.begin(); it != item->value.end();) {
      it = it->second.goneTime > kShotRecordRetention ? item->value.erase(it) : std::next(it);
    }
    item->MarkChanged();
  }
  for (const auto& entry : dataItems_) entry.second->Notify();
}
