/*
 * Runs the single steps of the main game flow: login checks, loading and saving, start place,
 * movies, banners, waits and exits. Short activities do all their work in Start; longer ones
 * subscribe a slot to a hub, mostly the frame update, and leave it when their pass returns true.
 * Many end with GoTo, which sends the state machine to a state given by a parameter. Services are
 * looked up through the owner and may be absent, so a pass that uses one unchecked is only
 * subscribed after Start has tested it. Stop or the destructor takes the slots off their hubs, so
 * that no hub calls an activity that is gone.
 */
#include "game/gameflow/flow_activities.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/activities/code_state_machine.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/renderer/overlay_2d.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/banner_layout.h"
#include "game/gameflow/client_resource_components.h"
#include "game/gameflow/main_game_flow.h"
#include "game/gameflow/quit_shortcut.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/galaxy_map_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/space_location_admin.h"
#include "game/items/item_load_waits.h"
#include "src/core/app/framework_application.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/texture_resources/texture_resource_header.h"

// --- FlowActivity -------------------------------------------------------------

FlowActivity::FlowActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      machine_(owner != nullptr ? owner->LookupInterface<ICodeStateMachine>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr) {}

// Parameter n holds the target state. Without one the flow stays where it is and nothing is
// reported, while a missing state machine is reported. The callers here ignore the result, so a
// missing target passes in silence.
bool FlowActivity::GoTo(uint32_t n) {
  const StateRecord* state = ParamState(n);
  if (state == nullptr) return false;
  if (machine_ == nullptr) {
    ReportMissing("ICodeStateMachine");
    return false;
  }
  return machine_->GoToState(state);
}

// The result is never null, so callers can test its first character or hand it to a format string
// directly. An absent text and an empty one look the same to them.
const char* FlowActivity::ParamText(uint32_t n) const {
  const char* text = DataText(Param(n));
  return text != nullptr ? text : "";
}

void FlowActivity::ReportMissing(const char* service) const { missing_.Say(TypeName(), service); }

// Looked up again on each call because the commander object can be released and replaced between
// frames, as ChoosePlayerCharacter and ClearGame do. The result can be null even when the service
// exists.
IPlayerCharacter* FlowActivity::PlayerCharacter() const {
  if (commanders_ == nullptr) return nullptr;
  const GameObjectHandle player = commanders_->GetCommanderObject();
  return player.GetInterface<IPlayerCharacter>();
}

// --- RequireLogin --------------------------------------------------------------

void RequireLogin::Start() {
  const auto* login = Owner() != nullptr ? Owner()->LookupInterface<oWeb::IWebApiLogin>() : nullptr;
  // The order of the tests decides overlapping cases: a refusal wins over everything else, and
  // having no login service counts the same as an inactive login. GoTo(3) is left for a login that
  // is active but has not gone through yet.
  if (login != nullptr && login->IsRefused()) {
    GoTo(2);
  } else if (login == nullptr || !login->IsActive()) {
    GoTo(1);
  } else if (login->IsLoggedIn()) {
    GoTo(0);
  } else {
    GoTo(3);
  }
}

// Start has already chosen the next state; this holds the activity until the commander data is
// ready. Without the service nothing could ever become ready, so it does not block then.
bool RequireLogin::IsBlocking() const {
  if (commanders_ == nullptr) {
    ReportMissing("CommanderDataService");
    return false;
  }
  return !commanders_->IsDataReady();
}

// --- ChoosePlayerCharacter -------------------------------------------------------

const UpdatePass<ChoosePlayerCharacter, &ChoosePlayerCharacter::slot_, float, &ChoosePlayerCharacter::Update>
    ChoosePlayerCharacter::kPass;

ChoosePlayerCharacter::ChoosePlayerCharacter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words) {}

ChoosePlayerCharacter::~ChoosePlayerCharacter() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void ChoosePlayerCharacter::Start() {
  if (commanders_ == nullptr) {
    ReportMissing("CommanderDataService");
    return;
  }
  // The old object's handle is kept before the release, because Update needs it to see when that
  // object is really gone. With no service nothing is subscribed, which is why Update uses
  // commanders_ unchecked.
  previous_ = commanders_->GetCommanderObject();
  commanders_->ReleaseCommanderObject();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void ChoosePlayerCharacter::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool ChoosePlayerCharacter::Update(float) {
  // The released object can live on for some frames. Until its handle stops resolving nothing new
  // is asked for, so the new commander object is not created beside the old one.
  if (GameObject::FromHandle(previous_) != nullptr) return false;
  previous_.Reset();
  const GameObjectHandle current = commanders_->GetCommanderObject();
  // Creation is asked for only while the service has no object. Once it has one, later frames just
  // wait for it to go live, and that ends the pass.
  if (!current.IsSet()) {
    commanders_->CreateCommanderObject(Param(0) != 0, Param(1) != 0);
    created_ = true;
    return false;
  }
  return current.IsLive();
}

// --- LoadGame --------------------------------------------------------------------

const UpdatePass<LoadGame, &LoadGame::slot_, float, &LoadGame::Update> LoadGame::kPass;

LoadGame::LoadGame(IActivityOwner* owner, const uint32_t* block, uint32_t words) : FlowActivity(owner, block, words) {}

LoadGame::~LoadGame() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void LoadGame::Start() {
  if (commanders_ == nullptr) {
    ReportMissing("CommanderDataService");
    // Both early exits clear firstAttempt_. Nothing is subscribed on these paths, so IsBlocking
    // then returns false at once instead of waiting for a character that no load is preparing.
    firstAttempt_ = false;
    return;
  }
  // The handle is kept so that Update and IsBlocking watch the object the load was started on,
  // whatever object the service holds later.
  commander_ = commanders_->GetCommanderObject();
  auto* save = commander_.GetInterface<ICommanderSave>();
  if (save == nullptr) {
    ReportMissing(ICommanderSave::kInterfaceName);
    firstAttempt_ = false;
    return;
  }
  save->StartLoading();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

// Two waits follow each other: first for the load result, while the slot is subscribed, then for
// the character to report ready. The second is skipped once firstAttempt_ is cleared or when the
// object gives no character.
bool LoadGame::IsBlocking() const {
  if (slot_.GetState() != SubscriberSlot::kNone) return true;
  if (!firstAttempt_) return false;
  const auto* character = commander_.GetInterface<IPlayerCharacter>();
  return character != nullptr && !character->IsReady();
}

void LoadGame::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool LoadGame::Update(float) {
  auto* save = commander_.GetInterface<ICommanderSave>();
  if (save == nullptr) return true;  // the object went: nothing more to wait for
  const int32_t result = save->GetLoadResult();
  // A negative result means still loading. Results 1 and 2 are failures, each with its own state
  // and telemetry event; every other value, 0 included, counts as loaded.
  if (result < 0) return false;
  auto* telemetry = Owner() != nullptr ? Owner()->LookupInterface<oWeb::ITelemetry>() : nullptr;
  if (result == 1) {
    firstAttempt_ = false;
    GoTo(1);
    if (telemetry != nullptr) telemetry->PostEventCode(kFailureEvent, oStringA("type=failure"));
  } else if (result == 2) {
    GoTo(2);
    if (telemetry != nullptr) telemetry->PostEventCode(kSecondFailureEvent, oStringA());
  } else {
    GoTo(0);
  }
  return true;
}

// --- SetStartingLocation -----------------------------------------------------------

namespace {
// Word indexes count from 0, while the parameter numbers in the comments count from 1. Each
// coordinate is a double spread over two words, so x of the position is in words 3 and 4, y in 5
// and 6, and z in 7 and 8.
constexpr uint32_t kPositionWord = 3;   // parameters 4 to 9
constexpr uint32_t kDirectionWord = 9;  // parameters 10 to 15
constexpr uint32_t kFlagWord = 15;
constexpr uint32_t kRandomnessWord = 16;
constexpr uint32_t kModeWord = 17;
constexpr uint32_t kByteFlagWord = 18;
}  // namespace

SetStartingLocation::SetStartingLocation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words) {
  // Asking for the system at construction lets its generation begin before anyone checks whether
  // the activity is ready to start.
  RequestSystem();
}

// The galaxy may not know the name yet (its regions still loading): asked
// again until it does.
void SetStartingLocation::RequestSystem() {
  if (system_) return;
  auto* regions = FindFlowService<IGalacticRegion>(Owner());
  auto* kilnstar = FindFlowService<IKilnstar>(Owner());
  // Tells two cases apart for IsReadyToStart: services that do not exist, which it passes over,
  // and a galaxy that does not know the name yet, which it waits for. It is worked out again on
  // every request.
  galaxyMissing_ = regions == nullptr || kilnstar == nullptr;
  if (galaxyMissing_ || !regions->IsReady()) return;
  const SystemAddress system = regions->FindSystemByName(ParamText(1));
  if (system.IsNull()) return;
  // Set before system_, because a set system_ ends the asking at the top of this method. Whenever
  // system_ holds, the body address is therefore known as well.
  bodyAddress_ = BodyAddress::Make(system, Param(2)).Value();
  system_ = kilnstar->GetStarSystem(system, 2, static_cast<uint32_t>(system.Value()), 0);
}

// Joins two parameter words, the low half first: words 0 and 0x3FF00000 give the bits
// 0x3FF0000000000000, which is 1.0. Infinity and NaN become 0, since a single one would spread
// through the whole orientation built in Start.
double SetStartingLocation::ParamDouble(uint32_t n) const {
  const uint64_t bits = static_cast<uint64_t>(Param(n)) | (static_cast<uint64_t>(Param(n + 1)) << 32);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0.0;
}

// Each check repeats the request, so a galaxy that becomes ready late is still picked up. Missing
// services are reported and let the activity start, as waiting would never end; an unknown name or
// an unfinished system holds it back with a reason.
bool SetStartingLocation::IsReadyToStart(ReadinessReporter& reporter) {
  RequestSystem();
  if (galaxyMissing_) {
    ReportMissing("IKilnstar");
    return true;
  }
  if (!system_) {
    reporter.AppendFormat("SetStartingLocation: no star system \"%s\"", ParamText(1));
    return false;
  }
  if (system_->GetState() == StarSystem::kReady) return true;
  reporter.AppendFormat("Waiting for star system %s", ParamText(1));
  return false;
}

// Builds a frame of four rows, right, up, forward and position, and hands the same record to the
// player character and to the main flow. Either receiver may be missing without keeping the record
// from the other.
void SetStartingLocation::Start() {
  StartingLocationRecord record;
  record.words[0] = bodyAddress_;
  double position[3], direction[3];
  for (uint32_t i = 0; i < 3; ++i) {
    position[i] = ParamDouble(kPositionWord + 2 * i);
    direction[i] = ParamDouble(kDirectionWord + 2 * i);
  }
  // Mode 1 faces back along the position vector; otherwise the given
  // direction (the forward row).
  double forward[3] = {direction[0], direction[1], direction[2]};
  // In mode 1 a position of (0, 0, -5) gives the forward vector (0, 0, 5), which becomes (0, 0, 1)
  // after scaling. The player then looks from the start position towards the origin.
  if (Param(kModeWord) == 1) {
    for (int i = 0; i < 3; ++i) forward[i] = -position[i];
  }
  const double length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
  // A zero vector has no direction and would divide by zero. The three orientation rows are then
  // left as the record was constructed, and only the position row is filled in.
  if (length > 0.0) {
    for (double& f : forward) f /= length;
    // Right = up x forward with up = +y (or +x when forward is vertical).
    double up[3] = {0.0, 1.0, 0.0};
    // With forward nearly parallel to +y the cross product below would be almost zero and scaling
    // it would be meaningless. Taking +x as up keeps its length well away from zero.
    if (std::fabs(forward[1]) > 0.999) up[0] = 1.0, up[1] = 0.0;
    double right[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                       up[0] * forward[1] - up[1] * forward[0]};
    const double rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    for (double& r : right) r /= rl;
    // Forward x right needs no scaling, as both are unit vectors at right angles. For forward (0,
    // 0, 1), right is (1, 0, 0) and this gives (0, 1, 0).
    const double trueUp[3] = {forward[1] * right[2] - forward[2] * right[1],
                              forward[2] * right[0] - forward[0] * right[2],
                              forward[0] * right[1] - forward[1] * right[0]};
    for (int i = 0; i < 3; ++i) {
      record.rows[0][i] = right[i];
      record.rows[1][i] = trueUp[i];
      record.rows[2][i] = forward[i];
    }
  }
  for (int i = 0; i < 3; ++i) record.rows[3][i] = position[i];
  if (IPlayerCharacter* character = PlayerCharacter()) {
    character->SetStartingLocation(record, Param(kFlagWord));
  } else {
    ReportMissing("IPlayerCharacter");
  }
  // Only the low byte of the word is the switch, so a value of 0x100 counts as off.
  if ((Param(kByteFlagWord) & 0xFFu) != 0) {
    if (auto* map = FindFlowService<IGalaxyMapService>(Owner())) {
      oVector4 star = oVector4::Zero();
      // The galaxy map gets the zero vector when there is no system or its request does not
      // resolve, so it is set in either case.
      if (system_ && system_->Request().Resolve()) star = system_->Request().GetPosition();
      map->SetCurrentSystemPosition(star, 0);
    } else {
      ReportMissing(IGalaxyMapService::kInterfaceName);
    }
  }
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  flow_->SetStartingLocation(record);
  // The flow takes four values, but the parameter supplies only the first; the others are zero.
  const float randomness[4] = {ParamFloat(kRandomnessWord), 0.0f, 0.0f, 0.0f};
  flow_->SetStartingLocationRandomness(randomness);
}

void SetStartingLocationRandomness::Start() {
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  const float randomness[4] = {ParamFloat(0), 0.0f, 0.0f, 0.0f};
  flow_->SetStartingLocationRandomness(randomness);
}

void SetStartingShip::Start() {
  if (commanders_ != nullptr) {
    const GameObjectHandle player = commanders_->GetCommanderObject();
    // The ship texts go only to a commander object that is at least going live. The two numbers
    // and the flag further down go to the main flow whether or not there is such an object.
    if (player.IsGoingLiveOrLater()) {
      if (auto* character = player.GetInterface<IPlayerCharacter>()) {
        character->SetStartingShip(oStringA(ParamText(0)), oStringA(ParamText(1)));
      }
    }
  }
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  flow_->SetStartingShip(static_cast<int32_t>(Param(3)), static_cast<int32_t>(Param(4)));
  flow_->SetFlagB(Param(2) != 0);
}

// --- CheckForDisconnect --------------------------------------------------------------

const UpdatePass<CheckForDisconnect, &CheckForDisconnect::slot_, float, &CheckForDisconnect::Update>
    CheckForDisconnect::kPass;

CheckForDisconnect::~CheckForDisconnect() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void CheckForDisconnect::Start() {
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  // Subscribed only when flow_ exists, which lets Update use it without a test. The watch then
  // runs until one of the two disconnect cases sends the flow on.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void CheckForDisconnect::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool CheckForDisconnect::Update(float) {
  auto* admins = Owner() != nullptr ? Owner()->LookupInterface<ServerAdminRegister>() : nullptr;
  // A lost server connection is looked at first and only counts while online; a requested
  // disconnect counts offline too. The disconnect type is set before the transition, so it is
  // already in place for the state that follows.
  if (flow_->IsOnline() && admins != nullptr && admins->CheckForDisconnect()) {
    const int32_t code = admins->GetDisconnectReason();
    flow_->SetDisconnectType(GameFlowRules::DisconnectTypeForReason(code));
    ObjectLogFormat(0, "FailedToConnect: in InGame, reasoncode = %d ", code);
    GoTo(0);
    return true;
  }
  if (flow_->HasDisconnect()) {
    ObjectLogFormat(0, "Someone requested a crash: %s", flow_->GetDisconnectReason().Text());
    GoTo(0);
    return true;
  }
  return false;
}

// --- CheckInGameExitConditions --------------------------------------------------------

const UpdatePass<CheckInGameExitConditions, &CheckInGameExitConditions::slot_, float,
                 &CheckInGameExitConditions::Update>
    CheckInGameExitConditions::kPass;
const UpdatePass<CheckInGameExitConditions, &CheckInGameExitConditions::destroyedSlot_, const ShipDestroyedEvent*,
                 &CheckInGameExitConditions::OnShipDestroyed>
    CheckInGameExitConditions::kDestroyedPass;

// The call reaches this class's own Stop, since a destructor does not dispatch to a more derived
// override. Both slots have to come off their lists here.
CheckInGameExitConditions::~CheckInGameExitConditions() { Stop(); }

void CheckInGameExitConditions::Start() {
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  if (commanders_ != nullptr) commander_ = commanders_->GetCommanderObject();
  // Two watches run side by side, one for disconnects and one for the ship's destruction.
  // Whichever fires first removes the other before it calls GoTo, so a single transition is made.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::SubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
}

void CheckInGameExitConditions::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::UnsubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
}

bool CheckInGameExitConditions::Update(float) {
  auto* admins = Owner() != nullptr ? Owner()->LookupInterface<ServerAdminRegister>() : nullptr;
  if (flow_->IsOnline() && admins != nullptr && admins->CheckForDisconnect()) {
    const int32_t code = admins->GetDisconnectReason();
    flow_->SetDisconnectType(GameFlowRules::DisconnectTypeForReason(code));
    ObjectLogFormat(0, "FailedToConnect: in InGame, code=%d", code);
    // Returning true only ends the frame pass. The other subscription has to be removed by hand,
    // or a ship destroyed during the transition could ask for a second one.
    SubscriberSlot::UnsubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
    GoTo(3);
    return true;
  }
  if (flow_->HasDisconnect()) {
    ObjectLogFormat(0, "Someone requested a crash: %s", flow_->GetDisconnectReason().Text());
    SubscriberSlot::UnsubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
    GoTo(3);
    return true;
  }
  // No scenario service is built: no scenario is ever present.
  return false;
}

bool CheckInGameExitConditions::OnShipDestroyed(const ShipDestroyedEvent* event) {
  if (event == nullptr) return false;
  const auto* control = event->ship.GetLiveInterface<IShipControl>();
  // The hub reports every destroyed ship. Only a live one that the local player pilots ends the
  // state; for all others the answer is false and the watch stays on.
  if (control == nullptr || !control->IsPilotedByLocalPlayer()) return false;
  // No scenario is ever present, so it is parameter 1. Without a state
  // there the watch stays (leaving would end the disconnect watch with no
  // transition).
  if (ParamState(0) == nullptr) return false;
  // Leaves: the frame pass here, the hub's list by the handled answer.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  GoTo(0);
  return true;
}

// --- ClearDisconnectRequests, QuitApplication, PauseGame -------------------------------

void ClearDisconnectRequests::Start() {
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  flow_->ClearDisconnect();
}

void QuitApplication::Start() {
  // A logged-in user is logged out; nothing waits for the reply.
  const WebRequestContext context(Owner());
  // This comes before the test for the flow, so a logged-in user is logged out even when there is
  // no flow to tell.
  if (context.login != nullptr && context.login->IsLoggedIn()) SendLogout(context);
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  flow_->ClearApplicationFlag();
}

void PauseGame::Start() {
  if (flow_ != nullptr) flow_->SetPaused(true);
}

// Undoes what Start did, so the pause lasts as long as the activity runs.
void PauseGame::Stop() {
  if (flow_ != nullptr) flow_->SetPaused(false);
}

void InjectSingleStep::Start() {
  auto* application = Owner() != nullptr
                          ? static_cast<IApplication*>(Owner()->LookupInterface(InterfaceIdOf<IApplication>()))
                          : nullptr;
  if (application == nullptr) {
    ReportMissing("IApplication");
    return;
  }
  application->InjectSingleStep(Param(0));
}

void ClearInGameData::Start() {
  if (commanders_ == nullptr) {
    ReportMissing("CommanderDataService");
    return;
  }
  const GameObjectHandle player = commanders_->GetCommanderObject();
  // An object that has not begun going live is left alone; there the call does nothing and reports
  // nothing.
  if (!player.IsGoingLiveOrLater()) return;
  if (auto* character = player.GetInterface<IPlayerCharacter>()) character->ClearInGameData();
}

// --- PrepareForExit --------------------------------------------------------------------

const UpdatePass<PrepareForExit, &PrepareForExit::slot_, float, &PrepareForExit::Update> PrepareForExit::kPass;

PrepareForExit::~PrepareForExit() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void PrepareForExit::Start() {
  // The current location's container tells the listeners where the player
  // leaves from.
  if (auto* locations = Owner() != nullptr ? Owner()->LookupInterface<ILocationManager>() : nullptr) {
    // Slot 0 is the current location. It is read here in Start because Update may clear the slots
    // on its first pass, after which the container could no longer be found.
    GameObjectHandle current;
    locations->GetLocation(&current, 0);
    const GameObject* object = GameObject::FromHandle(current);
    if (const auto* admin = object != nullptr ? object->ProvideInterface<ISpaceLocationAdmin>() : nullptr) {
      NotifyLocationExit(admin->GetLocation(), Param(0) == 2);
    }
  }
  step_ = 0;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void SetLocationCameraState::Start() {
  auto* locations = Owner() != nullptr ? Owner()->LookupInterface<ILocationManager>() : nullptr;
  if (locations == nullptr) {
    ReportMissing(ILocationManager::kInterfaceName);
    return;
  }
  GameObjectHandle current;
  locations->GetLocation(&current, 0);
  // A location without a camera component, or a camera that takes no events, is accepted in
  // silence; only a missing location manager is reported.
  auto* cameras = current.GetInterface<LocationCameraComponent>();
  if (cameras == nullptr) return;
  const GameObjectHandle camera = cameras->GetLocationCamera();
  if (auto* states = camera.GetInterface<ICameraEventTrigger>()) states->SendEvent(oStringA(ParamText(0)));
}

void PrepareForExit::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  step_ = 0;
}

// The steps are separate tests rather than a switch, so one call runs through all of them: from
// step 0 it reaches 4 and ends on the first frame. Without a character its parts are skipped and
// the steps still advance.
bool PrepareForExit::Update(float) {
  IPlayerCharacter* character = PlayerCharacter();
  if (step_ == 0) {
    if (character != nullptr) character->BeginLeaving();
    step_ = 1;
  }
  if (step_ == 1) step_ = 2;  // no location exit phases are built
  if (step_ == 2) {
    if (character != nullptr) {
      // The ship is released before the locations are cleared in the next step, so the player has
      // let go of it while the slots are still filled.
      character->ReleaseShip();
      character->ReleaseInFlightState();
    }
    step_ = 3;
  }
  if (step_ == 3) {
    // A first parameter of 2 keeps the location slots as they are. Start passes the same condition
    // to the exit listeners, so the two tests have to stay in agreement.
    if (Param(0) != 2) {
      if (auto* locations = Owner() != nullptr ? Owner()->LookupInterface<ILocationManager>() : nullptr) {
        for (uint32_t slot = 0; slot < ILocationManager::kSlotCount; ++slot) locations->ClearLocation(slot);
      }
    }
    step_ = 4;
  }
  return step_ == 4;
}

// --- SetOnlineFromLogin, WaitForSessionStart --------------------------------------------

void SetOnlineFromLogin::Start() {
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  const auto* login = Owner() != nullptr ? Owner()->LookupInterface<oWeb::IWebApiLogin>() : nullptr;
  // An active login is enough to count as online; whether it has gone through is not asked here.
  // Without a login service the flow is set offline.
  flow_->SetOnline(login != nullptr && login->IsActive());
}

void WaitForSessionStart::Start() {
  if (flow_ == nullptr) ReportMissing("IMainGameFlow");
}

// Only an online flow waits for permission to start the session. Offline, or without a flow, the
// activity never blocks.
bool WaitForSessionStart::IsBlocking() const {
  return flow_ != nullptr && flow_->IsOnline() && !flow_->CanStartSession();
}

// --- AccessServerResourceActivity ----------------------------------------------------------

const UpdatePass<AccessServerResourceActivity, &AccessServerResourceActivity::slot_, float,
                 &AccessServerResourceActivity::Update>
    AccessServerResourceActivity::kPass;

AccessServerResourceActivity::AccessServerResourceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words),
      admins_(owner != nullptr ? owner->LookupInterface<ServerAdminRegister>() : nullptr),
      resources_(owner != nullptr ? owner->LookupInterface<IClientResourceCache>() : nullptr),
      items_(owner != nullptr ? owner->LookupInterface<IItemDatabase>() : nullptr) {}

AccessServerResourceActivity::~AccessServerResourceActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void AccessServerResourceActivity::Start() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void AccessServerResourceActivity::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// progress_ does double duty: it is the progress value and also the mark of completion that Update
// tests first. Failures end here as well, so a file that cannot be had does not stop the flow.
bool AccessServerResourceActivity::Finish() {
  progress_ = 1.0f;
  return true;
}

bool AccessServerResourceActivity::Update(float dt) {
  (void)dt;
  if (progress_ != 0.0f) return true;
  if (admins_ == nullptr) return Finish();
  // Waits without a time limit until a server admin has registered, since the file has to come
  // from the server.
  if (admins_->GetServerAdmin() == nullptr) return false;
  // The file is asked for once. Later frames find overlay_ set and only look at its state, which
  // ends in failed or ready.
  if (overlay_ == nullptr) {
    if (resources_ == nullptr) {
      ReportMissing("IClientResourceCache");
      return Finish();
    }
    oStringA path(kOverlayPath);
    path += oStringA(kOverlayExtension);
    overlay_ = resources_->GetMountedFile(path);
    if (overlay_ == nullptr) return Finish();
  }
  if (overlay_->GetState() == ClientResourceFile::kFailed) {
    oStringA line("AccessServerResourceActivity: ");
    line += overlay_->Name();
    line += oStringA(" could not be had from the server");
    ObjectLogWrite(0, line);
    return Finish();
  }
  if (overlay_->GetState() != ClientResourceFile::kReady) return false;
  oStringA line("AccessServerResourceActivity: ");
  line += overlay_->Name();
  line += oStringA(" came from the server whole and is mounted");
  ObjectLogWrite(0, line);
  // The balancing is loaded only after the file is ready and mounted; the paths that finish early
  // leave out this step.
  if (items_ != nullptr) {
    items_->LoadClientBalancing();
  } else {
    ReportMissing("IItemDatabase");
  }
  return Finish();
}

// --- RenderFeatureEnable ----------------------------------------------------------------------

void RenderFeatureEnable::Start() {
  const auto* graphics = Owner() != nullptr ? Owner()->LookupInterface<IGraphicsManager>() : nullptr;
  RenderFeatureSet* features = graphics != nullptr ? graphics->GetRenderFeatureSet() : nullptr;
  if (features == nullptr) {
    ReportMissing("RenderFeatureSet");
    return;
  }
  // One word carries two switches, one in each half. With 0x00010000 the low half is zero and the
  // high half is not, so the first bit is cleared and the second set. All other feature flags keep
  // their values.
  const uint32_t switches = Param(0);
  uint32_t flags = features->flags & ~(kFirstBit | kSecondBit);
  if ((switches & 0xFFFFu) != 0) flags |= kFirstBit;
  if ((switches >> 16) != 0) flags |= kSecondBit;
  features->flags = flags;
}

// --- ChangeLanguageActivity -----------------------------------------------------

oStringA LanguageOfKey(const oArray<StartupLanguagePair>& table, const oStringA& key) {
  // The first pair whose name matches decides, so later duplicates have no effect. Case is
  // ignored. A matching pair with an empty folder gives the default language, just as no match
  // does.
  for (const StartupLanguagePair& pair : table) {
    // Only whole equal texts match.
    if (!oStringA::EqualsNoCase(pair.name, key)) continue;
    return pair.folder.IsEmpty() ? oStringA(ChangeLanguageActivity::kDefaultLanguage) : pair.folder;
  }
  return oStringA(ChangeLanguageActivity::kDefaultLanguage);
}

const UpdatePass<ChangeLanguageActivity, &ChangeLanguageActivity::slot_, float, &ChangeLanguageActivity::Update>
    ChangeLanguageActivity::kPass;

ChangeLanguageActivity::ChangeLanguageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words), groups_(FindFlowService<IStellarResourceGroups>(owner)) {}

ChangeLanguageActivity::~ChangeLanguageActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void ChangeLanguageActivity::Start() {
  auto* application = Owner() != nullptr
                          ? static_cast<IApplication*>(Owner()->LookupInterface(InterfaceIdOf<IApplication>()))
                          : nullptr;
  // An application that already has a language keeps it: nothing is loaded, and the activity is
  // done without taking the transition that Update makes.
  if (application != nullptr && !application->GetLanguage().IsEmpty()) {
    done_ = true;
    return;
  }
  if (groups_ == nullptr) {
    ReportMissing("IStellarResourceGroups");
    done_ = true;
    return;
  }
  // Without the commander service the key is empty and goes through the same lookup, which falls
  // back to the default language unless the table has an entry with an empty name.
  const oStringA key = commanders_ != nullptr ? commanders_->GetPlayerLanguageKey() : oStringA();
  groups_->SetLanguage(LanguageOfKey(groups_->GetMainList(), key));
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void ChangeLanguageActivity::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool ChangeLanguageActivity::Update(float) {
  // groups_ needs no test here, because Start subscribes this pass only when it exists. The
  // transition waits until the language's resources are loaded.
  if (!groups_->IsLanguageLoaded()) return false;
  GoTo(0);
  done_ = true;
  return true;
}

// --- ControlFlightInputScheme -------------------------------------------------------

void ControlFlightInputScheme::Start() {
  auto* input = FindFlowService<IInputManager>(Owner());
  if (input == nullptr) {
    ReportMissing(IInputManager::kInterfaceName);
    return;
  }
  oStringA name = flow_ != nullptr ? flow_->GetTextA() : oStringA();
  // A text held by the flow takes precedence over the activity's first parameter, which serves as
  // the fallback. The second parameter then decides whether the named group is disabled or
  // enabled.
  if (name.IsEmpty()) name = oStringA(ParamText(0));
  scheme_ = Param(1) != 0 ? input->RequestGroupDisabled(name.Text(), Param(2))
                          : input->RequestGroupEnabled(name.Text(), Param(2));
}

// --- ClearGame ---------------------------------------------------------------------

const UpdatePass<ClearGame, &ClearGame::slot_, float, &ClearGame::Update> ClearGame::kPass;

ClearGame::ClearGame(IActivityOwner* owner, const uint32_t* block, uint32_t words) : FlowActivity(owner, block, words) {
  request_ = std::make_unique<GameWebRequest>(WebRequestContext(owner), GameEndpoint::kCommanderSaveGame);
}

ClearGame::~ClearGame() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void ClearGame::Start() {
  // The deletion is sent at most once per activity. If Start runs again, the pass goes back to
  // waiting for the first request's reply.
  if (!sent_) {
    sent_ = true;
    request_->Send(WebRequestParams::CommanderSaveGameDelete(BuildCommanderPrefix(request_->Context())));
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void ClearGame::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool ClearGame::Update(float) {
  // A request that has finished is not updated again; otherwise Update drives it by one step each
  // frame until it reports the end.
  if (!request_->IsFinished() && !request_->Update()) return false;
  const bool succeeded = request_->Succeeded();
  if (succeeded) {
    if (commanders_ != nullptr) {
      const GameObjectHandle player = commanders_->GetCommanderObject();
      // The order matters: the stored commander is reset while its object is still live, then the
      // object is released, and only then does the reply become the new commander document. A
      // reset done after the release might find no object.
      if (player.IsLive()) {
        if (auto* stored = player.GetInterface<IStoredCommander>()) stored->Reset();
      }
      commanders_->ReleaseCommanderObject();
      commanders_->TakeCommanderDocument(request_->GetReplyText());
    } else {
      ReportMissing("CommanderDataService");
    }
    GoTo(0);
    if (auto* admins = Owner() != nullptr ? Owner()->LookupInterface<ServerAdminRegister>() : nullptr) {
      admins->AdminQueryRequestB();
    }
  } else {
    GoTo(1);
  }
  if (auto* telemetry = Owner() != nullptr ? Owner()->LookupInterface<oWeb::ITelemetry>() : nullptr) {
    telemetry->PostEventCode(kResultEvent, oStringA(succeeded ? "type=success" : "type=failure"));
  }
  return true;
}

// --- PlayMovie --------------------------------------------------------------------

const UpdatePass<PlayMovie, &PlayMovie::slot_, float, &PlayMovie::Update> PlayMovie::kPass;
const UpdatePass<PlayMovie, &PlayMovie::textureSlot_, const void*, &PlayMovie::UpdateTexture> PlayMovie::kTexturePass;

PlayMovie::PlayMovie(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words),
      name_(ParamText(0)),
      renderHub_(owner != nullptr ? static_cast<SubscriberHub*>(owner->LookupInterface(InterfaceIdFor<GamePhaseHubF>()))
                                  : nullptr) {
  // The hardware detection is asked only when the second parameter calls for it; otherwise
  // playbackSupported_ keeps its initial value.
  if (Param(1) != 0) {
    hardware_ = owner != nullptr ? owner->LookupInterface<HardwareDetectionService>() : nullptr;
    // Without the hardware detection nothing can say yes.
    playbackSupported_ = hardware_ != nullptr && hardware_->IsMoviePlaybackSupported();
  }
  // Subscribed at construction rather than in Start, because the movie is opened ahead of time.
  // Once opened it waits in kReady until Start sets started_.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  if (renderHub_ != nullptr) SubscriberSlot::Subscribe(textureSlot_, *renderHub_, kTexturePass);
}

PlayMovie::~PlayMovie() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (renderHub_ != nullptr) SubscriberSlot::Unsubscribe(textureSlot_, *renderHub_, kTexturePass);
}

bool PlayMovie::IsReadyToStart(ReadinessReporter& reporter) {
  if (state_ == kReady || state_ == kClosing) return true;
  reporter.AppendFormat("PlayMovie: opening %s", name_.Text());
  return false;
}

void PlayMovie::Start() {
  if (Param(1) != 0 && hardware_ == nullptr) ReportMissing(HardwareDetectionService::kInterfaceName);
  const char* control = ParamText(2);
  if (playbackSupported_ && control[0] != '\0') {
    if (auto* input = Owner() != nullptr ? Owner()->LookupInterface<IInputManager>() : nullptr) {
      skip_ = input->GetControl(control);
    } else {
      ReportMissing("IInputManager");
    }
  }
  started_ = true;
}

bool PlayMovie::IsBlocking() const { return state_ == kPlaying && Param(4) == 0; }

// Only asks for the end. The frame pass does the closing, and IsReadyToDestroy holds the activity
// back until that has finished.
void PlayMovie::Stop() {
  skip_.Reset();
  stopRequested_ = true;
}

bool PlayMovie::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kClosed) return true;
  reporter.AppendFormat("PlayMovie: closing %s", name_.Text());
  return false;
}

// When no skip control was looked up, or Stop has released it, there is no record and this answers
// false.
bool PlayMovie::SkipPressed() const {
  const InputControl* control = skip_.Record();
  return control != nullptr && control->presses > 0;
}

// This never returns true, because closing goes on after Stop and needs further frames; the
// destructor removes the slot. The closing tests come before the switch, so a movie that has ended
// is closed within one call: state_ becomes kClosing, Close drops the ended player, and state_
// becomes kClosed.
bool PlayMovie::Update(float) {
  // The skip step first: a press closes the movie; a closing movie this
  // machine cannot play falls back through the hardware detection.
  if (state_ < kClosing && SkipPressed()) state_ = kClosing;
  if (!playbackSupported_ && state_ == kClosing && hardware_ != nullptr) hardware_->MoviePlaybackFallback(1);
  // The limit below kClosing keeps a movie that is already closed from being sent back to closing
  // by a stop request that remains set.
  if (state_ < kClosing && (stopRequested_ || (player_ != nullptr && player_->GetState() == MoviePlayer::kEnded))) {
    state_ = kClosing;
  }
  switch (state_) {
    case kOpening:
      Open();
      break;
    case kReady:
      // An opened movie stays in kReady until Start has run. If there is no player by then, or it
      // refuses to play, the movie goes straight to closing.
      if (started_) state_ = player_ != nullptr && player_->Play() ? kPlaying : kClosing;
      break;
    case kClosing:
      Close();
      break;
    default:
      break;
  }
  return false;
}

// Called every frame while opening. Texture and player are made once, then the player is moved on
// by one step per call: closed to open, opened to started, ready to kReady. Without a texture the
// movie still opens; without a player it closes.
void PlayMovie::Open() {
  if (texture_ == nullptr) {
    if (auto* textures = Owner() != nullptr ? Owner()->LookupInterface<IMovieTextures>() : nullptr) {
      texture_ = textures->CreateMovieTexture();
    } else {
      ReportMissing(IMovieTextures::kInterfaceName);
    }
  }
  if (player_ == nullptr) {
    auto* movies = Owner() != nullptr ? Owner()->LookupInterface<IMoviePlayerService>() : nullptr;
    if (movies == nullptr) ReportMissing(IMoviePlayerService::kInterfaceName);
    if (movies != nullptr) player_ = movies->CreateMoviePlayer(name_.Text(), Param(5) != 0);
    if (player_ == nullptr) {
      state_ = kClosing;
      return;
    }
  }
  switch (player_->GetState()) {
    case MoviePlayer::kClosed:
      if (!player_->Open()) state_ = kClosing;
      break;
    case MoviePlayer::kOpened:
      if (!player_->Start()) state_ = kClosing;
      break;
    case MoviePlayer::kReady:
      state_ = kReady;
      break;
    default:
      break;
  }
}

// Winds the player down over as many frames as it needs, one step per call. A player that is only
// opened is started first, since stopping is done from the ready state onwards. In states not
// named here it waits.
void PlayMovie::Close() {
  if (player_ != nullptr) {
    const uint32_t state = player_->GetState();
    if (state == MoviePlayer::kClosed || state == MoviePlayer::kEnded) {
      player_.reset();
    } else if (state == MoviePlayer::kOpened) {
      player_->Start();
    } else if (state >= MoviePlayer::kReady && state < MoviePlayer::kStopping) {
      player_->Stop();
    } else if (state == MoviePlayer::kStopping) {
      player_->FinishStopping();
    }
  }
  // The texture is let go only when the player is gone. kClosed is set here and nowhere else, and
  // it is what allows the activity to be destroyed.
  if (player_ == nullptr) {
    texture_.reset();
    state_ = kClosed;
  }
}

bool PlayMovie::UpdateTexture(const void*) {
  if (player_ == nullptr || texture_ == nullptr) return false;
  const uint32_t state = player_->GetState();
  // Frames are taken only from ready up to, but not including, stopping. Outside that range the
  // texture is not touched, and returning false keeps the slot on the render hub for the next
  // pass.
  if (state < MoviePlayer::kReady || state >= MoviePlayer::kStopping) return false;
  if (auto* graphics = Owner() != nullptr ? Owner()->LookupInterface<IGraphicsManager>() : nullptr) {
    texture_->SetScreenSize(graphics->GetOutputWidth(), graphics->GetOutputHeight());
  }
  uint32_t width = 0, height = 0;
  player_->GetFrameSize(&width, &height);
  texture_->SetFrame(width, height, player_->GetFrameData());
  return false;
}

// --- ShowBanner -------------------------------------------------------------------

const UpdatePass<ShowBanner, &ShowBanner::slot_, float, &ShowBanner::StateStep> ShowBanner::kPass;
const UpdatePass<ShowBanner, &ShowBanner::drawSlot_, const void*, &ShowBanner::Draw> ShowBanner::kDrawPass;

ShowBanner::ShowBanner(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words) {
  if (owner != nullptr) {
    graphics_ = owner->LookupInterface<IGraphicsManager>();
    items_ = owner->LookupInterface<IItemDatabase>();
    renderHub_ = static_cast<SubscriberHub*>(owner->LookupInterface(InterfaceIdFor<GamePhaseHubF>()));
  }
  // The state list value (parameter 4) has no use in the hub's lists.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // Finding the item at construction gives IsReadyToStart a data reference to wait on. Drawing is
  // not subscribed here; that waits until the banner has been started.
  if (items_ != nullptr) {
    item_ = items_->FindItem(ParamText(0));
    data_ = item_.GetDataRef();
  }
}

ShowBanner::~ShowBanner() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (renderHub_ != nullptr) SubscriberSlot::Unsubscribe(drawSlot_, *renderHub_, kDrawPass);
}

bool ShowBanner::IsReadyToStart(ReadinessReporter& reporter) {
  return data_.IsLoaded() || AppendItemDataWait(&reporter, item_, data_);
}

void ShowBanner::Start() {
  if (items_ == nullptr) ReportMissing(IItemDatabase::kInterfaceName);
  state_ = kStarting;
  const char* name = ParamText(1);
  ResourceObject* scope = data_.Unit() != nullptr ? data_.Unit()->DataScope() : nullptr;
  ResourceArena* arena = ResourceArena::Get();
  // The texture is searched for only within the scope of the item's own data. Without that scope
  // or the arena, textureWord_ stays 0 and the line at the end is logged.
  if (scope != nullptr && arena != nullptr) {
    ResourceRef texture(oStringA(name), scope);
    ResourceLock lock;
    // The data word's low two bits are flags, not address.
    const uintptr_t word = texture.DataAddress() & ~uintptr_t{3};
    const auto* header = reinterpret_cast<const TextureResourceHeader*>(word);
    oStringA error;
    // The header has to lie wholly inside the arena and pass its check before its address is kept,
    // because Draw reads through textureWord_ without testing it again.
    if (word != 0 && arena->Contains(header, sizeof(TextureResourceHeader)) && CheckTextureHeader(header, &error)) {
      textureWord_ = word;
    }
  }
  if (textureWord_ == 0) ObjectLogWrite(0, oStringA::FromFormat("ShowBanner: no texture %s", name));
}

// Only marks the banner as closing; the next state step takes it off the render hub. A banner that
// was never started stays idle, which IsReadyToDestroy accepts as well.
void ShowBanner::Stop() {
  if (state_ == kStarting || state_ == kShown) state_ = kClosing;
}

bool ShowBanner::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kIdle || state_ == kClosed) return true;
  reporter.AppendFormat("ShowBanner: closing %s", item_.GetName().Text());
  return false;
}

// Subscribes and unsubscribes the drawing from the frame update, not from Start and Stop. The step
// that reaches kClosed returns true in the same call, so the state pass ends with it.
bool ShowBanner::StateStep(float) {
  switch (state_) {
    case kStarting:
      if (renderHub_ != nullptr) {
        SubscriberSlot::Subscribe(drawSlot_, *renderHub_, kDrawPass);
      } else {
        ReportMissing(GamePhaseHubF::kInterfaceName);
      }
      state_ = kShown;
      break;
    case kClosing:
      if (renderHub_ != nullptr) SubscriberSlot::Unsubscribe(drawSlot_, *renderHub_, kDrawPass);
      state_ = kClosed;
      break;
    default:
      break;
  }
  return state_ == kClosed;
}

bool ShowBanner::Draw(const void*) {
  // A banner whose texture was not found still goes through all its states; it simply draws
  // nothing.
  if (textureWord_ == 0) return false;
  if (graphics_ == nullptr) {
    ReportMissing(IGraphicsManager::kInterfaceName);
    return false;
  }
  auto* overlay = Owner() != nullptr ? Owner()->LookupInterface<Overlay2D>() : nullptr;
  if (overlay == nullptr) {
    ReportMissing(Overlay2D::kInterfaceName);
    return false;
  }
  o3dTexture* texture = nullptr;
  TextureLevelSet size{};
  {
    // The loader writes the texture slot: read under the resource lock.
    ResourceLock lock;
    const auto* header = reinterpret_cast<const TextureResourceHeader*>(textureWord_);
    texture = header->Texture();
    // The size of the last level set gives the texture's shape.
    size = *header->LevelSet(header->levelSetCount - 1u);
  }
  // An empty texture slot skips this pass only. The address is kept, so the slot is read again at
  // the next one.
  if (texture == nullptr) return false;
  const BannerQuad quad = FitBanner(graphics_->GetOutputWidth(), graphics_->GetOutputHeight(), size.width, size.height,
                                    static_cast<int32_t>(Param(4)));
  const float textureLower[2] = {0.0f, 0.0f};
  const float textureUpper[2] = {1.0f, 1.0f};
  const oMatrix44 identity = oMatrix44::Identity();
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  const uint32_t layout = Param(2);
  // The third parameter selects the way of drawing: 2 uses the placed call, 1 the plain call with
  // its first flag set, and any other value the plain call with that flag clear.
  if (layout == 2) {
    overlay->DrawPlaced(quad.lower, quad.upper, textureLower, textureUpper, texture, identity, zero);
  } else {
    overlay->Draw(quad.lower, quad.upper, textureLower, textureUpper, texture, identity, zero, layout == 1, false);
  }
  return false;
}

// --- WaitSomeGameTime ------------------------------------------------------------

const UpdatePass<WaitSomeGameTime, &WaitSomeGameTime::slot_, float, &WaitSomeGameTime::Update> WaitSomeGameTime::kPass;

WaitSomeGameTime::WaitSomeGameTime(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words),
      hub_(owner != nullptr ? static_cast<SubscriberHub*>(owner->LookupInterface(InterfaceIdFor<GameTimeHub>()))
                            : nullptr) {}

WaitSomeGameTime::~WaitSomeGameTime() {
  if (hub_ != nullptr) SubscriberSlot::Unsubscribe(slot_, *hub_, kPass);
}

// An infinite or NaN parameter counts as no wait, so the comparisons made with this value stay
// meaningful and the wait always has an end.
float WaitSomeGameTime::Wait() const {
  const float wait = ParamFloat(0);
  return std::isfinite(wait) ? wait : 0.0f;
}

void WaitSomeGameTime::Start() {
  if (hub_ == nullptr) {
    ReportMissing("GameTimeHub");
    return;
  }
  SubscriberSlot::Subscribe(slot_, *hub_, kPass);
}

// Without the game time hub elapsed_ would never grow, so the activity does not block then. A zero
// or negative wait does not block either.
bool WaitSomeGameTime::IsBlocking() const { return hub_ != nullptr && Wait() > elapsed_; }

// The time left, never below zero: a wait of 5 with 2 elapsed gives 3, and with 6 elapsed gives 0.
float WaitSomeGameTime::GetFloat() const {
  const float left = Wait() - elapsed_;
  return left > 0.0f ? left : 0.0f;
}

void WaitSomeGameTime::Stop() {
  if (hub_ != nullptr) SubscriberSlot::Unsubscribe(slot_, *hub_, kPass);
}

bool WaitSomeGameTime::Update(float dt) {
  // Frame times that are not finite or not positive are ignored. A single NaN would stay in
  // elapsed_, every later comparison with it would be false, and the pass would never end.
  if (std::isfinite(dt) && dt > 0.0f) elapsed_ += dt;
  return elapsed_ >= Wait();
}

// --- LoadSystemWithKey -----------------------------------------------------------

LoadSystemWithKey::LoadSystemWithKey(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words) {
  RequestSystem();
}

void LoadSystemWithKey::RequestSystem() {
  if (system_) return;
  auto* regions = FindFlowService<IGalacticRegion>(Owner());
  auto* kilnstar = FindFlowService<IKilnstar>(Owner());
  if (regions == nullptr || kilnstar == nullptr) {
    ReportMissing("IKilnstar");
    return;
  }
  // Neither an unready galaxy nor an unknown name is reported; the request is simply tried again
  // at the next call. Once system_ is set, further calls return at once.
  if (!regions->IsReady()) return;
  const SystemAddress system = regions->FindSystemByName(ParamText(0));
  if (system.IsNull()) return;
  system_ = kilnstar->GetStarSystem(system, 2, Param(1), Param(2));
}

// Uses the check as another chance to request the system but never holds the activity back, unlike
// SetStartingLocation, which waits for its system to be ready.
bool LoadSystemWithKey::IsReadyToStart(ReadinessReporter&) {
  RequestSystem();
  return true;
}

void LoadSystemWithKey::Start() { RequestSystem(); }

// --- SaveGame ----------------------------------------------------------------------

const UpdatePass<SaveGame, &SaveGame::slot_, float, &SaveGame::Update> SaveGame::kPass;

SaveGame::SaveGame(IActivityOwner* owner, const uint32_t* block, uint32_t words) : FlowActivity(owner, block, words) {}

SaveGame::~SaveGame() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void SaveGame::Start() {
  // The second parameter may name a flag in the parameter table. The save then happens only if
  // that flag is set, and it is cleared so that one request gives one save. A flag that does not
  // exist yet is inserted as false, so nothing is saved and the application is not notified.
  const char* gate = ParamText(1);
  if (gate[0] != '\0') {
    auto* table = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
    bool* pending = table != nullptr ? table->GetOrInsertBool(gate, false) : nullptr;
    if (pending == nullptr || !*pending) return;
    *pending = false;
  }
  if (commanders_ == nullptr) {
    ReportMissing("CommanderDataService");
  } else {
    commander_ = commanders_->GetCommanderObject();
    // The owner needs no test here: commanders_ was looked up through it, so having one means
    // having the other.
    const auto* login = Owner()->LookupInterface<oWeb::IWebApiLogin>();
    const auto* character = commander_.GetInterface<IPlayerCharacter>();
    // Waiting for a save on the commander object needs a logged-in user and a commander kept by
    // the server. In other cases no pass is subscribed, but the application is still told to save
    // further down.
    if (login != nullptr && login->IsLoggedIn() && character != nullptr && character->IsServerCommander()) {
      toSave_ = commander_;
      saving_ = false;
      SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
    }
  }
  auto* application = Owner() != nullptr
                          ? static_cast<IApplication*>(Owner()->LookupInterface(InterfaceIdOf<IApplication>()))
                          : nullptr;
  if (application != nullptr) application->NotifySave();
}

void SaveGame::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool SaveGame::Update(float) {
  auto* save = toSave_.GetInterface<ICommanderSave>();
  if (save == nullptr) return true;  // the object went: nothing more to save
  if (!saving_) {
    // A save already under way is not started a second time; its result is then the one waited
    // for. saving_ makes sure this happens only on the first pass.
    if (!save->IsSaving()) save->StartSave();
    saving_ = true;
  }
  bool succeeded = false;
  // False means that no result is there yet, so the pass stays on. succeeded is meaningful only
  // after this returns true.
  if (!save->GetSaveResult(&succeeded)) return false;
  if (!succeeded) {
    // Only with the first parameter set does a failed save leave the state, and the disconnect
    // type is set before the transition. The failure event is posted in either case.
    if (Param(0) != 0) {
      if (flow_ != nullptr) flow_->SetDisconnectType(kFailureDisconnect);
      GoTo(0);
    }
    auto* telemetry = Owner() != nullptr ? Owner()->LookupInterface<oWeb::ITelemetry>() : nullptr;
    if (telemetry != nullptr) telemetry->PostEventCode(kFailureEvent, oStringA("type=failure"));
  }
  return true;
}
