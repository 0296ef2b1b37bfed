/*
 * Ties a survey cache to the game object that carries it, relays location switches to survey
 * listeners, and creates the component types of the survey family. The client sets the cache's
 * templates on attach and, with local authority, subscribes on activation; from then on a frame
 * pass and a location-entered pass drive the cache. The cache calls back through the host methods,
 * which look a service up at the moment of the call, so an absent one shows as null or as a call
 * without effect. The relay runs beside this and passes both halves of a switch to the listeners
 * it holds.
 */
#include "game/galaxyserver/survey_client_component.h"

#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/object_factory.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxyserver/survey_scanner_components.h"
#include "game/galaxyserver/survey_target_components.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/location_manager.h"
#include "src/core/jobs/job_masks.h"

// A pass binds one slot member to one method at compile time. Subscribe and unsubscribe must name
// the same pair, as OnActivated and OnDeactivated do: slot_ with kPass, enteredSlot_ with
// kEnteredPass.
const UpdatePass<SurveyClientComponent, &SurveyClientComponent::slot_, float, &SurveyClientComponent::Update>
    SurveyClientComponent::kPass;
const UpdatePass<SurveyClientComponent, &SurveyClientComponent::enteredSlot_, const LocationEnteredEvent*,
                 &SurveyClientComponent::OnLocationEnteredEvent>
    SurveyClientComponent::kEnteredPass;

void SurveyClientComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // The cache member is registered, not the component, so callers of ISurveyData reach cache_
  // directly. The pointer is good only while this component lives.
  RegisterInterface<ISurveyData>(registry, &cache_, clearing);
}

void SurveyClientComponent::OnAttached() {
  // A record too short to hold both template pointers is not read at all, and SetTemplates is then
  // not called.
  if (DataBytes() < sizeof(SurveyClientSettings)) return;
  const auto* settings = static_cast<const SurveyClientSettings*>(Data());
  // A null from SlotText becomes an empty string below, so one missing template does not keep the
  // other from being set.
  const char* bodyTarget = SlotText(settings->bodyTargetTemplate, kMaxTemplateText);
  const char* point = SlotText(settings->pointTemplate, kMaxTemplateText);
  cache_.SetTemplates(oStringA(bodyTarget != nullptr ? bodyTarget : ""), oStringA(point != nullptr ? point : ""));
}

void SurveyClientComponent::OnActivated() {
  // Without local authority neither slot is subscribed and subscribed_ stays false, which is what
  // OnDeactivated goes by.
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::SubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  subscribed_ = true;
}

void SurveyClientComponent::OnDeactivated() {
  // Clearing comes before the subscribed_ test so that a passive client drops its records too. The
  // early return then keeps slots that were not subscribed from being unsubscribed.
  cache_.Clear();
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::UnsubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  subscribed_ = false;
}

bool SurveyClientComponent::OnLocationEnteredEvent(const LocationEnteredEvent* event) {
  if (event != nullptr) cache_.SwitchSystem(event->systemAddress);
  return false;
}

bool SurveyClientComponent::Update(float dt) {
  (void)dt;
  cache_.Update();
  return false;
}

IKilnstar* SurveyClientComponent::Kilnstar() { return LookupInterface<IKilnstar>(); }

const IPlayerCharacter* SurveyClientComponent::PlayerCharacter() { return LookupInterface<IPlayerCharacter>(); }

const SystemMetaData* SurveyClientComponent::FindMetaData(uint64_t system) {
  const ISystemMetaData* meta = LookupInterface<ISystemMetaData>();
  return meta != nullptr ? meta->FindMetaData(system) : nullptr;
}

// The ship is resolved on each call, so the message goes to the one the character has now. With no
// player character, or no ICockpitMessages on that ship, the message is dropped, not queued.
void SurveyClientComponent::PostCockpitMessage(int32_t kind, const oStringA& token) {
  const IPlayerCharacter* player = PlayerCharacter();
  if (player == nullptr) return;
  ICockpitMessages* messages = player->GetCurrentShip().GetInterface<ICockpitMessages>();
  if (messages != nullptr) messages->ShowMessage(kind, token);
}

bool SurveyClientComponent::OnRunLoopThread() { return IsRunLoopThread(); }

void SurveyClientComponent::GetLocationObject(GameObjectHandle* out) {
  // Without a location manager *out is left as the caller passed it.
  if (const ILocationManager* locations = LookupInterface<ILocationManager>()) locations->GetLocation(out, 0);
}

IPrototypeSpawner* SurveyClientComponent::Spawner() { return LookupInterface<IPrototypeSpawner>(); }

void SurveyLocationRelayComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationTransitionListener>(registry, this, clearing);
  RegisterInterface<ISurveyLocationRelay>(registry, this, clearing);
}

bool SurveyLocationRelayComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  (void)reporter;
  // A missing commander service does not hold readiness back: the phase still answers true, just
  // without adding a listener. A commander object without ISurveyData gives a null, which
  // AddListener ignores.
  const ICommanderDataService* commander = LookupInterface<ICommanderDataService>();
  if (commander != nullptr) AddListener(commander->GetCommanderObject().GetInterface<ISurveyData>());
  return true;
}

void SurveyLocationRelayComponent::AddListener(ISurveyData* listener) {
  if (listener == nullptr) return;
  // A pointer held twice would get every switch twice, so repeats are dropped here. The linear
  // search keeps the listeners in the order they were added. The list does not own them.
  for (ISurveyData* held : listeners_) {
    if (held == listener) return;
  }
  listeners_.push_back(listener);
}

// The argument is the other location of the switch, not the one carrying this relay, so an arrival
// is reported as leaving it and a departure as entering it.
void SurveyLocationRelayComponent::ArrivedFrom(const GameObjectHandle& other) {
  for (ISurveyData* listener : listeners_) listener->OnLocationLeft(other);
}

void SurveyLocationRelayComponent::DepartedTo(const GameObjectHandle& other) {
  for (ISurveyData* listener : listeners_) listener->OnLocationEntered(other);
}

namespace {

// Owning pointers let the two functions below decide when the types exist; until the first
// registration all of them are null.
std::unique_ptr<ComponentType<SurveyClientComponent>> gSurveyClientType;
std::unique_ptr<ComponentType<SurveyLocationRelayComponent>> gSurveyRelayType;
std::unique_ptr<ComponentType<SurveyBodyTargetComponent>> gSurveyBodyTargetType;
std::unique_ptr<ComponentType<SurveyPointComponent>> gSurveyPointType;
std::unique_ptr<ComponentType<SurveyBodyScannerComponent>> gSurveyBodyScannerType;
std::unique_ptr<ComponentType<SurveyDiscoveryScannerComponent>> gSurveyDiscoveryScannerType;
std::unique_ptr<ComponentType<SurveyPointScannerComponent>> gSurveyPointScannerType;
int32_t gSurveyTypeUsers = 0;

}  // namespace

void RegisterSurveyComponents() {
  // The test reads the count before the increment: the first call sees 0 and creates the types, a
  // second sees 1, leaves the count at 2 and returns.
  if (gSurveyTypeUsers++ > 0) return;
  gSurveyClientType = std::make_unique<ComponentType<SurveyClientComponent>>(
      SurveyClientComponent::kClassName, SurveyClientComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SurveyClientComponent::kClassKey);
  gSurveyRelayType = std::make_unique<ComponentType<SurveyLocationRelayComponent>>(
      SurveyLocationRelayComponent::kClassName, SurveyLocationRelayComponent::kPoolElements,
      FixedPool::kUnlimitedBlocks, SurveyLocationRelayComponent::kClassKey);
  gSurveyBodyTargetType = std::make_unique<ComponentType<SurveyBodyTargetComponent>>(
      SurveyBodyTargetComponent::kClassName, SurveyBodyTargetComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SurveyBodyTargetComponent::kClassKey);
  gSurveyPointType = std::make_unique<ComponentType<SurveyPointComponent>>(
      SurveyPointComponent::kClassName, SurveyPointComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SurveyPointComponent::kClassKey);
  gSurveyBodyScannerType = std::make_unique<ComponentType<SurveyBodyScannerComponent>>(
      SurveyBodyScannerComponent::kClassName, SurveyBodyScannerComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SurveyBodyScannerComponent::kClassKey);
  gSurveyDiscoveryScannerType = std::make_unique<ComponentType<SurveyDiscoveryScannerComponent>>(
      SurveyDiscoveryScannerComponent::kClassName, SurveyDiscoveryScannerComponent::kPoolElements,
      FixedPool::kUnlimitedBlocks, SurveyDiscoveryScannerComponent::kClassKey);
  gSurveyPointScannerType = std::make_unique<ComponentType<SurveyPointScannerComponent>>(
      SurveyPointScannerComponent::kClassName, SurveyPointScannerComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SurveyPointScannerComponent::kClassKey);
}

void UnregisterSurveyComponents() {
  // From a count of 2 the first call drops it to 1 and returns, the next drops it to 0 and
  // destroys the types. A call at 0 returns before the decrement, so the count cannot go negative.
  if (gSurveyTypeUsers == 0 || --gSurveyTypeUsers > 0) return;
  gSurveyClientType.reset();
  gSurveyRelayType.reset();
  gSurveyBodyTargetType.reset();
  gSurveyPointType.reset();
  gSurveyBodyScannerType.reset();
  gSurveyDiscoveryScannerType.reset();
  gSurveyPointScannerType.reset();
}
