/*
 * Moves the player into a destination location through a table of fifteen steps that overlap
 * instead of running strictly in turn. Each frame Update advances the clock, StartPass asks
 * Condition which idle steps may begin, and RunPass calls Run on those that have begun. The steps
 * depend on one another through their status in steps_ and share members such as note_, waiting_
 * and the two timers. A Run result of 2 ends the activity, after a successful entry as well as
 * after a quit or a lost connection, and a summary is posted. Stop releases what Start took and
 * remembers the match-making choice for the next entry.
 */
#include "game/gameflow/enter_location.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/activities/code_state_machine.h"
#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/session.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/model/system_address.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow/connect_to_server_activity.h"
#include "game/gameflow/island_migration_component.h"
#include "game/gameflow/main_game_flow.h"
#include "game/gameflow/quit_shortcut.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/galaxy_map_service.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/app/status_lines.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

namespace enter_location_detail {

// The values index steps_ and kStepNames, so all three must keep the same order. The order also
// matters within a pass: a step that completes in StartPass can release a higher-numbered one in
// the same pass, while a lower-numbered one waits for the next frame.
enum EnterLocationStepIndex : uint32_t {
  kWatchForQuit = 0,
  kEstablishServers = 1,
  kWaitForVQServer = 2,
  kEnsureVQServerConnected = 3,
  kCheckForDisconnectRequest = 4,
  kPreviousLocationShutdown = 5,
  kDestinationLocationFailure = 6,
  kVSOCalculation = 7,
  kUpdateSkyBox = 8,
  kSelectStartLocation = 9,
  kCreateLocationObjects = 10,
  kCreatePlayerShip = 11,
  kCreatePointOfFocus = 12,
  kWaitForRemoteMachines = 13,
  kFinalStep = 14,
};

// The last match-making choice {mode, group, solo word}.
int32_t gEnterLocationLastChoice[3] = {-1, -1, -1};

}  // namespace enter_location_detail
using namespace enter_location_detail;

// Used in the log lines and as the prefix of each step's fields in the summary, so renaming a step
// changes the posted text.
const char* const EnterLocation::kStepNames[kStepCount] = {"WatchForQuit",
                                                           "EstablishServers",
                                                           "WaitForVQServer",
                                                           "EnsureVQServerConnected",
                                                           "CheckForDisconnectRequest",
                                                           "PreviousLocationShutdown",
                                                           "DestinationLocationFailure",
                                                           "VSOCalculation",
                                                           "UpdateSkyBox",
                                                           "SelectStartLocation",
                                                           "CreateLocationObjects",
                                                           "CreatePlayerShip",
                                                           "CreatePointOfFocus",
                                                           "WaitForRemoteMachines",
                                                           "EnterLocationFinalStep"};

const UpdatePass<EnterLocation, &EnterLocation::slot_, float, &EnterLocation::Update> EnterLocation::kPass;

void EnterLocation::LastChoice(int32_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = gEnterLocationLastChoice[i];
}

// A stored mode of -1 matches none of the modes 0, 1 and 2, so the next online entry asks for
// servers again.
void EnterLocation::ResetLastChoice() {
  gEnterLocationLastChoice[0] = gEnterLocationLastChoice[1] = gEnterLocationLastChoice[2] = -1;
}

oStringA EnterLocation::StepLine(const char* name, const char* note, const EnterLocationStep& step, float elapsed) {
  // A negative end marks a step that has not ended, and its duration runs to now: start 2.00 and
  // elapsed 5.50 give a duration of 3.50.
  const float end = step.end < 0.0f ? elapsed : step.end;
  return oStringA::FromFormat("EnterLocation: Activity=%s&note=%s&Start=%.2f&Duration=%.2f", name, note, step.start,
                              end - step.start);
}

oStringA EnterLocation::SummaryText(const EnterLocationStep* steps, float elapsed, bool startup, bool cruising,
                                    bool jumpExit, uint32_t matchMaking) {
  oStringA text =
      oStringA::FromFormat("runtime=%.2f&startup=%i&cruising=%i&jumpexit=%i&matchMaking=%i", elapsed, startup ? 1 : 0,
                           cruising ? 1 : 0, jumpExit ? 1 : 0, static_cast<int32_t>(matchMaking));
  for (uint32_t i = 0; i < kStepCount; ++i) {
    const EnterLocationStep& step = steps[i];
    // A step that never began is reported from 0 for the whole runtime: after 12 seconds it shows
    // Start=0.00 and Duration=12.00.
    const float end = step.status == 0 || step.end < 0.0f ? elapsed : step.end;
    const float start = step.status == 0 ? 0.0f : step.start;
    text.Append(
        oStringA::FromFormat("&%sStart=%.2f&%sDuration=%.2f", kStepNames[i], start, kStepNames[i], end - start));
  }
  return text;
}

// True when a multiple of the period lies after before and not beyond after. With a period of 5,
// going from 9.5 to 10.25 crosses 10; starting from exactly 10 the next mark is 15, so no mark is
// reported twice. A long frame that passes several marks still counts once. The period must be
// positive.
bool EnterLocation::CrossedMark(float before, float after, float period) {
  return after >= (std::floor(before / period) + 1.0f) * period;
}

// The reason is free text, so it is hex-encoded to keep an & or = in it from splitting the fields.
oStringA EnterLocation::DelaysText(float time, const oStringA& reason) {
  return oStringA::FromFormat("time=%.2f&delays=", time) + HexEncodeString(reason);
}

EnterLocation::EnterLocation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : FlowActivity(owner, block, words),
      locations_(owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr),
      admins_(owner != nullptr ? owner->LookupInterface<ServerAdminRegister>() : nullptr),
      statusLines_(owner != nullptr
                       ? static_cast<StatusLineBoard*>(owner->LookupInterface(InterfaceIdOf<StatusLineBoard>()))
                       : nullptr),
      application_(owner != nullptr ? owner->LookupInterface<IRootObjectProvider>() : nullptr),
      migration_(owner != nullptr ? owner->LookupInterface<IslandMigrationComponent>() : nullptr) {}

// Unsubscribes here as well as in Stop, so the frame pass does not keep a destroyed activity.
EnterLocation::~EnterLocation() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// The flow and the location manager are used without a null test in the steps, so a missing one is
// reported and Start returns before subscribing to frame updates.
void EnterLocation::Start() {
  if (flow_ == nullptr) {
    ReportMissing("IMainGameFlow");
    return;
  }
  if (locations_ == nullptr) {
    ReportMissing(ILocationManager::kInterfaceName);
    return;
  }
  if (admins_ != nullptr) admins_->SetLinkMode(2);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  LocationDelay processing;
  // Holds location 2, the destination, back from being ready. processing_ keeps the delay until
  // the final step or Stop resets it.
  locations_->AddDelay(&processing, 2, kProcessingDelay);
  processing_ = processing;
  if (statusLines_ != nullptr) {
    const uint32_t id = statusLines_->AddLine(oStringA());
    // The flag, not the id, tells whether a line is held, because 0 is also what gets stored when
    // there is none.
    hasStatusLine_ = id != StatusLineBoard::kNoLine;
    statusLine_ = hasStatusLine_ ? id : 0;
  }
  // This first pass does not wait for the destination, so the request for servers can go out
  // before the location goes live.
  StartPass();
  // Online keeps mode 2 until WaitForVQServer sees the admin registered or Stop runs; offline goes
  // back to 1 at once.
  if (admins_ != nullptr) admins_->SetLinkMode(flow_->IsOnline() ? 2 : 1);
}

// Stores the choice in the shape that Condition builds for EstablishServers, or the two would
// never compare equal. Private group 3 is kept as {1, 3, 0}, and the other modes as {mode, -1,
// -1}.
void EnterLocation::Stop() {
  if (flow_ != nullptr) {
    gEnterLocationLastChoice[0] = static_cast<int32_t>(flow_->GetMatchMakingMode());
    gEnterLocationLastChoice[1] = -1;
    gEnterLocationLastChoice[2] = -1;
    if (gEnterLocationLastChoice[0] == 1) {
      gEnterLocationLastChoice[1] = flow_->GetSelectionIndex();
      gEnterLocationLastChoice[2] = 0;
    }
  }
  if (hasStatusLine_ && statusLines_ != nullptr) statusLines_->RemoveLine(statusLine_);
  hasStatusLine_ = false;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // Releases the delay on the destination when the activity stops before the final step has done
  // so.
  processing_.reset();
  if (admins_ != nullptr) admins_->SetLinkMode(1);
}

// Does nothing when the destination has no object or no admin interface, so steps may report
// progress without checking first.
void EnterLocation::SetContainerState(int32_t state) const {
  const GameObject* container = GameObject::FromHandle(Destination());
  if (auto* admin = container != nullptr ? container->ProvideInterface<ISpaceLocationAdmin>() : nullptr) {
    admin->SetState(state);
  }
}

// Looks on the destination's own object first and then on its direct children, not deeper. Null
// means there are no stations, which callers treat as nothing to wait for.
ILocationStations* EnterLocation::DestinationStations() const {
  const GameObject* container = GameObject::FromHandle(Destination());
  if (container == nullptr) return nullptr;
  if (auto* stations = container->ProvideInterface<ILocationStations>()) return stations;
  for (const GameObject* child : container->Children()) {
    if (auto* stations = child->ProvideInterface<ILocationStations>()) return stations;
  }
  return nullptr;
}

// Gives (1, 1, 1, 1) for a missing or unresolved request, so a position is sent to the map either
// way.
oVector4 EnterLocation::SystemPosition(const SystemRequestRef* request) {
  if (request == nullptr || !request->Resolve()) return oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  return request->GetPosition();
}

// Looked up on each call, and a missing service is reported each time; callers must still test for
// null.
IGalaxyMapService* EnterLocation::GalaxyMap() const {
  auto* map = FindFlowService<IGalaxyMapService>(Owner());
  if (map == nullptr) ReportMissing(IGalaxyMapService::kInterfaceName);
  return map;
}

void EnterLocation::CentreGalaxyMap(const IPlayerCharacter* character) const {
  const GameObject* container = GameObject::FromHandle(Destination());
  const auto* admin = container != nullptr ? container->ProvideInterface<ISpaceLocationAdmin>() : nullptr;
  const oVector4 position = SystemPosition(admin != nullptr ? admin->GetSystemRequest() : nullptr);
  if (IGalaxyMapService* map = GalaxyMap()) map->SetCurrentSystemPosition(position, 0);
  // A first update of the sky box, skipped in supercruise or without a character. The UpdateSkyBox
  // step does it again once the map is ready and the point of focus is live.
  if (character != nullptr && !character->IsInSupercruise()) UpdateDestinationSkyBox();
}

void EnterLocation::UpdateDestinationSkyBox() const {
  if (auto* sky = Destination().GetInterface<IGalaxyMapInterface>()) sky->UpdateSkyBox();
}

// Returns an unset handle when there is no location manager.
GameObjectHandle EnterLocation::Destination() const {
  GameObjectHandle destination;
  if (locations_ != nullptr) locations_->GetLocation(&destination, 2);
  return destination;
}

// Level 1: a log file at threshold 0 leaves the line out.
void EnterLocation::LogStep(uint32_t step, const char* note) const {
  ObjectLogWrite(1, StepLine(kStepNames[step], note, steps_[step], elapsed_));
}

// Status 0 is idle, 1 running and 2 complete. A Condition result of 0 leaves the step idle to be
// asked again next pass, 1 starts it, and 2 completes it without Run being called.
void EnterLocation::StartPass() {
  for (uint32_t i = 0; i < kStepCount; ++i) {
    if (steps_[i].status != 0) continue;
    const uint32_t result = Condition(i);
    if (result == 1) {
      steps_[i].status = 1;
      steps_[i].start = elapsed_;
    } else if (result == 2) {
      steps_[i].status = 2;
      // Equal start and end give a step that was completed on the spot a duration of 0 in the
      // summary.
      steps_[i].start = steps_[i].end = elapsed_;
    }
  }
}

// Returns 0 while some step is still waiting. WatchForQuit starts in the first pass and its Run
// gives 0 or 2, never 1, so in practice the activity goes on until a step returns 2.
uint32_t EnterLocation::RunPass(float dt) {
  uint32_t result = 1;
  for (uint32_t i = 0; i < kStepCount; ++i) {
    if (steps_[i].status != 1) continue;
    const uint32_t run = Run(i, dt);
    if (run == 0) {
      result = 0;
    } else if (run == 1) {
      steps_[i].status = 2;
      // The end must be stored before logging, since the log line takes the duration from it.
      steps_[i].end = elapsed_;
      LogStep(i, "complete");
    } else if (run == 2) {
      // The status stays 1, but the stored end still closes the step's duration in the summary.
      // Steps with higher numbers do not run in this frame.
      steps_[i].end = elapsed_;
      LogStep(i, "aborted");
      return 2;
    }
  }
  return result;
}

bool EnterLocation::Update(float dt) {
  // Time spent waiting for the destination counts towards elapsed_, and so towards the start times
  // of steps that begin later.
  elapsed_ += dt;
  // Until the destination goes live no step runs, including those that watch for a quit or a
  // disconnect.
  if (!Destination().IsGoingLiveOrLater()) {
    // The location side has not made the destination go live yet.
    if (!waitLogged_) {
      waitLogged_ = true;
      ObjectLogWrite(1, oStringA("EnterLocation: waiting for the destination location to go live"));
    }
    return false;
  }
  StartPass();
  if (RunPass(dt) == 0) return false;
  // Posted once, as the activity ends, for aborted entries as well as completed ones.
  PostSummary();
  return true;
}

void EnterLocation::PostSummary() {
  const IPlayerCharacter* character = PlayerCharacter();
  const oStringA text = SummaryText(steps_, elapsed_, startup_, character != nullptr && character->IsInSupercruise(),
                                    character != nullptr && character->IsJumpExit(), flow_->GetMatchMakingMode());
  if (auto* telemetry = Owner()->LookupInterface<oWeb::ITelemetry>()) telemetry->PostEventCode(kSummaryEvent, text);
}

void EnterLocation::PostShipProgress() {
  const IPlayerCharacter* character = PlayerCharacter();
  if (character == nullptr) return;
  if (auto* telemetry = Owner()->LookupInterface<oWeb::ITelemetry>()) {
    telemetry->PostEventCode(kShipProgressEvent, ShipProgressText(shipTimer_, character->GetCurrentShip()));
  }
}

namespace {

// The readiness reason of an object still awaiting being ready; empty
// otherwise.
oStringA AwaitedReason(const GameObjectHandle& object) {
  if (object.GetState() != NetObjectRecord::kAwaitingReadyToGoLive) return oStringA();
  const GameObject* game = GameObject::FromHandle(object);
  return game != nullptr ? game->ReadinessText() : oStringA();
}

}  // namespace

// Each part adds fields prefixed with its name: a part called Wing in state 3 with its flag set
// adds &WingState=3&WingGLWR=1. A readiness reason is added, hex-encoded, for objects still
// awaiting being ready.
oStringA EnterLocation::ShipProgressText(float time, const GameObjectHandle& ship) {
  oStringA text =
      oStringA::FromFormat("time=%.2f&state=%i&GLWR=%i", time, ship.GetState(), ship.GetGoLiveFlag() ? 1 : 0);
  const oStringA reason = AwaitedReason(ship);
  if (!reason.IsEmpty()) text += oStringA("&delays=") + HexEncodeString(reason);
  for (const GameObjectHandle& part : ship.CollectSubsidiaries()) {
    const GameObject* game = GameObject::FromHandle(part);
    const oStringA name = game != nullptr ? game->Name() : oStringA();
    text += oStringA("&") + name + oStringA::FromFormat("State=%i&", part.GetState()) + name +
            oStringA::FromFormat("GLWR=%i", part.GetGoLiveFlag() ? 1 : 0);
    const oStringA partReason = AwaitedReason(part);
    if (!partReason.IsEmpty()) text += oStringA("&") + name + oStringA("Delays=") + HexEncodeString(partReason);
  }
  return text;
}

void EnterLocation::PostDelays(const oStringA& reason) {
  if (auto* telemetry = Owner()->LookupInterface<oWeb::ITelemetry>()) {
    telemetry->PostEventCode(kDelaysEvent, DelaysText(finalTimer_, reason));
  }
}

// Takes a snapshot of the remote machines that do not yet hold the ship or one of its
// subsidiaries. Machines that join later are not added, so the list can only shrink until the next
// call. Without a transport or a ship it stays empty, and the waiting step then finishes at its
// next run.
void EnterLocation::RecordWaitingMachines(const GameObjectHandle& ship) {
  waiting_.clear();
  oNetObjectContext* context = application_ != nullptr ? application_->GetNetContext() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport == nullptr || !ship.IsSet()) return;
  std::vector<oNet2::MachineHandle> remote;
  const oNet2::MachineHandle dummy = transport->GetDummyMachine();
  for (oNet2::MachineHandle& machine : transport->GetMachines(true)) {
    // The local machine and the transport's dummy are left out, as the wait is for other players'
    // machines.
    if (machine && !machine.IsLocal() && machine != dummy) remote.push_back(std::move(machine));
  }
  std::vector<GameObjectHandle> objects = ship.CollectSubsidiaries();
  objects.insert(objects.begin(), ship);
  for (const GameObjectHandle& object : objects) {
    const NetObjectRecord* record = object.Record();
    if (record == nullptr) continue;
    WaitingObject entry;
    entry.object = object;
    for (const oNet2::MachineHandle& machine : remote) {
      if (!record->Holds(machine)) entry.machines.push_back(machine);
    }
    // An object already held everywhere gets no entry, so each recorded entry starts with at least
    // one machine.
    if (!entry.machines.empty()) waiting_.push_back(std::move(entry));
  }
}

namespace {

void AppendLine(oStringA* text, const oStringA& line) {
  if (!text->IsEmpty()) text->AppendCString("\n");
  *text += line;
}

}  // namespace

// Drops machines that have come to hold their object and adds a line for each one left; text may
// be null to drop without listing. An object whose record is gone keeps its machines, since
// nothing shows that they hold it.
bool EnterLocation::ListWaitingMachines(oStringA* text) {
  for (auto entry = waiting_.begin(); entry != waiting_.end();) {
    const NetObjectRecord* record = entry->object.Record();
    std::vector<oNet2::MachineHandle>& machines = entry->machines;
    for (auto machine = machines.begin(); machine != machines.end();) {
      if (record != nullptr && record->Holds(*machine)) {
        machine = machines.erase(machine);
        continue;
      }
      if (text != nullptr) AppendLine(text, oStringA("Machine ") + machine->GetName());
      ++machine;
    }
    // erase returns the entry after the removed one, so the loop steps forward itself only when it
    // keeps the entry.
    entry = machines.empty() ? waiting_.erase(entry) : entry + 1;
  }
  return !waiting_.empty();
}

// Gives up on objects that no longer exist here and on those whose remote authority has sent
// nothing for longer than kSilentAuthority, so a machine that fell silent cannot hold up the
// entry. A local or unset authority never counts as silent.
bool EnterLocation::PruneWaitingMachines() {
  for (auto entry = waiting_.begin(); entry != waiting_.end();) {
    const oNet2::MachineHandle authority = entry->object.GetAuthorityMachine();
    const bool silent = authority && !authority.IsLocal() && authority.GetTimeSinceReceive() > kSilentAuthority;
    const bool gone = entry->object.GetState() < NetObjectRecord::kConstructing;
    entry = gone || silent ? waiting_.erase(entry) : entry + 1;
  }
  return !waiting_.empty();
}

// Reports two hindrances: objects owned here that some machine does not hold yet, and objects
// owned elsewhere that still have authority candidates. Empty text means neither applies.
oStringA EnterLocation::AuthorityReport() const {
  oStringA text;
  for (const WaitingObject& entry : waiting_) {
    if (entry.object.HasLocalAuthority()) {
      const NetObjectRecord* record = entry.object.Record();
      bool named = false;
      for (const oNet2::MachineHandle& machine : entry.machines) {
        // Tested again because this runs before ListWaitingMachines, so the list may still name
        // machines that have received the object since the last frame.
        if (record != nullptr && record->Holds(machine)) continue;
        // The object is named once and its machines follow on the same line, as in "Ship proxy on
        // A proxy on B".
        if (!named) AppendLine(&text, entry.object.GetDebugName());
        named = true;
        text += oStringA(" proxy on ") + machine.GetName();
      }
    } else if (entry.object.HasAuthorityCandidates()) {
      AppendLine(&text, entry.object.GetDebugName() + oStringA(" auth clashes"));
    }
  }
  return text;
}

// A request pending in a linked session may still change who must hold the ship, so the snapshot
// of machines waits for it. Without a character there is nothing to wait for.
bool EnterLocation::NoPendingSessionJoins() const {
  const IPlayerCharacter* character = PlayerCharacter();
  if (character == nullptr) return true;
  const GameObjectHandle focus = character->GetFocusObject();
  for (auto session = focus.BeginLinked(); session != focus.EndLinked(); ++session) {
    if (*session != nullptr && (*session)->HasPendingRequest()) return false;
  }
  return true;
}

uint32_t EnterLocation::WaitForVQServer(float waited) {
  const ServerLinkRef link = admins_ != nullptr ? admins_->GetPrimaryServerLink() : nullptr;
  // A missing link is treated like one that has not started, so it falls under the same time
  // limit.
  switch (link != nullptr ? link->PollLogin() : ServerLink::kNotStarted) {
    case ServerLink::kNotStarted:
      // The limit applies only while the link has not started. Once a login is sent this function
      // waits without one, until the link registers or fails.
      if (waited <= kServerWait) return 0;
      ObjectLogWrite(0,
                     oStringA("EnterLocation::WaitForVQServer_Run: PrimaryServerLink still disconnected after 15sec"));
      flow_->SetDisconnectType(1);
      GoTo(0);
      return 2;
    case ServerLink::kLoginSent:
    case ServerLink::kJoined:
      return 0;
    case ServerLink::kAdminRegistered:
      // A link exists only when admins_ does, so this state needs no null test.
      admins_->SetLinkMode(1);
      return 1;
    case ServerLink::kFailed:
      ObjectLogWrite(0, oStringA("EnterLocation::WaitForVQServer_Run: PrimaryServerLink failed to connect"));
      // The disconnect type is set before GoTo(0) so that it is in place when the flow leaves this
      // activity.
      flow_->SetDisconnectType(GameFlowRules::DisconnectTypeForReason(link->DisconnectReason()));
      GoTo(0);
      return 2;
    default:
      return 1;
  }
}

uint32_t EnterLocation::WaitForRemoteMachines(float dt) {
  PruneWaitingMachines();
  // Counted after pruning but before ListWaitingMachines, which may remove further entries, so the
  // logged number can be higher than what is left.
  const size_t objects = waiting_.size();
  oStringA text = AuthorityReport();
  ListWaitingMachines(&text);
  // Both reports write to one text, and its being empty is the sole test for being done: no
  // authority trouble and no machine missing an object.
  if (text.IsEmpty()) {
    SetContainerState(kContainerMachinesSettled);
    return 1;
  }
  waitReportAge_ += dt;
  // Logged when the text changes and otherwise once per kWaitReportPeriod, so a long wait does not
  // fill the log every frame.
  if (std::strcmp(text.Text(), waitReport_.Text()) != 0 || waitReportAge_ >= kWaitReportPeriod) {
    ObjectLogFormat(1, "Waiting for Authority Stability on %d objects", static_cast<int32_t>(objects));
    ObjectLogWrite(1, text);
    waitReport_ = text;
    waitReportAge_ = 0.0f;
  }
  return 0;
}

// Asked each pass while the step is idle, so a branch must not act before its last return of 0, or
// the act would repeat every frame. The reference to the destination's star system is the one
// thing refreshed while waiting.
uint32_t EnterLocation::Condition(uint32_t step) {
  const bool online = flow_->IsOnline();
  IPlayerCharacter* character = PlayerCharacter();
  switch (step) {
    case kWatchForQuit:
      return 1;
    case kEstablishServers: {
      // Offline the three server steps complete at once, which lets the steps that depend on
      // WaitForVQServer go ahead.
      if (!online) return 2;
      const int32_t mode = static_cast<int32_t>(flow_->GetMatchMakingMode());
      int32_t group = -1, solo = -1;
      if (mode == 0) {
        note_.AppendCString("Solo: ");
      } else if (mode == 1) {
        note_.AppendCString("Private Group: ");
        group = flow_->GetSelectionIndex();
        solo = 0;
      } else {
        note_.AppendCString("Public: ");
      }
      // The same choice as last time keeps the present servers, except for a public game at a jump
      // exit. After {2, -1, -1}, another public entry completes here with "noswitch; ", while a
      // jump exit sends a new request.
      if (mode == gEnterLocationLastChoice[0] && group == gEnterLocationLastChoice[1] &&
          solo == gEnterLocationLastChoice[2] && (mode != 2 || character == nullptr || !character->IsJumpExit())) {
        note_.AppendCString("noswitch; ");
        return 2;
      }
      return RequestServers(mode, group);
    }
    case kWaitForVQServer:
    case kEnsureVQServerConnected:
      if (!online) return 2;
      // Relies on the numbering: WaitForVQServer waits for EstablishServers, and
      // EnsureVQServerConnected for WaitForVQServer.
      return Complete(step - 1) ? 1 : 0;
    case kCheckForDisconnectRequest:
      return 1;
    case kPreviousLocationShutdown: {
      GameObjectHandle previous;
      locations_->GetLocation(&previous, 0);
      // Without a previous location this entry counts as a start-up in the summary.
      startup_ = !previous.IsSet();
      if (character != nullptr) character->OnPreviousLocationShutdown();
      return 1;
    }
    case kDestinationLocationFailure:
      return Destination().IsGoingLiveOrLater() ? 1 : 0;
    case kVSOCalculation:
      if (!Complete(kPreviousLocationShutdown) || !Destination().IsGoingLiveOrLater()) return 0;
      CentreGalaxyMap(character);
      // The work is finished here, so 2 completes the step without a Run and lets UpdateSkyBox
      // start in the same pass. SelectStartLocation works the same way.
      return 2;
    case kUpdateSkyBox:
      return Complete(kVSOCalculation) ? 1 : 0;
    case kSelectStartLocation: {
      if (!Complete(kPreviousLocationShutdown)) return 0;
      if (character != nullptr && !character->IsInSupercruise()) {
        float randomness[4];
        flow_->GetStartingLocationRandomness(randomness);
        character->ApplyStartRandomness(randomness);
      }
      return 2;
    }
    case kCreateLocationObjects: {
      if (!Complete(kSelectStartLocation)) return 0;
      if (auto* kilnstar = FindFlowService<IKilnstar>(Owner()); kilnstar != nullptr && character != nullptr) {
        // The mask leaves the system part of the address. A result of 0 skips the wait for
        // generation below.
        const uint64_t address = character->GetCurrentSystemAddress() & BodyAddress::kSystemMask;
        if (address != 0) {
          // The stations are made from the system's bodies: wait for its
          // generation.
          destinationSystem_ = kilnstar->FindStarSystem(SystemAddress(address));
          if (!destinationSystem_ || destinationSystem_->GetState() != StarSystem::kReady ||
              destinationSystem_->MadeLevel() < 2) {
            return 0;
          }
        }
      }
      if (ILocationStations* stations = DestinationStations()) {
        stations->Rescan();
        // The same parameter later limits how long the final step waits for remote machines.
        stations->SetWaitThreshold(ParamFloat(1));
      }
      SetContainerState(kContainerMakingObjects);
      return 1;
    }
    case kCreatePlayerShip:
      // CreatePointOfFocus has the higher number, so its completion is seen here in a later pass
      // at the earliest.
      if (!Started(kCreateLocationObjects) || !Complete(kCreatePointOfFocus)) return 0;
      if (auto* cameras = Destination().GetInterface<LocationCameraComponent>()) cameras->DestroyLocationCamera();
      if (character != nullptr) {
        character->SetShipDestination(Destination());
        // The point of focus is shared wherever the player is.
        const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
        const GameObjectHandle focus = character->GetFocusObject();
        for (auto session = player.BeginLinked(); session != player.EndLinked(); ++session) {
          if (*session != nullptr) (*session)->AddObject(focus);
        }
      }
      SetContainerState(kContainerMakingShip);
      // The ship's progress marks count from the start of this step, not from the start of the
      // activity.
      shipTimer_ = 0.0f;
      return 1;
    case kCreatePointOfFocus:
      if (!Started(kCreateLocationObjects) || !Complete(kWaitForVQServer)) return 0;
      if (character != nullptr) character->SetFocusDestination(Destination());
      // Online, Run has to wait for the focus object to be linked to a session; offline the step
      // is complete once the destination is set.
      return online ? 1 : 2;
    case kWaitForRemoteMachines: {
      if (!online) return 2;
      if (!Started(kCreatePointOfFocus) || character == nullptr) return 0;
      const GameObjectHandle ship = character->GetCurrentShip();
      // The snapshot below is taken once, so it waits until ship and focus are live and no session
      // join is pending.
      if (!ship.IsLive() || !character->GetFocusObject().IsLive() || !NoPendingSessionJoins()) return 0;
      RecordWaitingMachines(ship);
      return 1;
    }
    case kFinalStep:
      // The step begins in the first pass, long before its work can finish, so finalTimer_
      // measures the time the steps have been running, not the time since the others completed.
      finalTimer_ = 0.0f;
      return 1;
    default:
      return 0;
  }
}

// Without a character the system goes out as the absent id. A new request replaces the one held
// before.
uint32_t EnterLocation::RequestServers(int32_t mode, int32_t group) {
  const IPlayerCharacter* character = PlayerCharacter();
  const uint64_t system = character != nullptr ? character->GetCurrentSystemAddress() & BodyAddress::kSystemMask
                                               : WebRequestParams::kAbsentId;
  serverList_ = std::make_unique<GameWebRequest>(WebRequestContext(Owner()), GameEndpoint::kServerList);
  serverList_->Send(WebRequestParams::ServerList(ConnectToServerActivity::kProtocol, group, mode == 0, system));
  return 1;
}

uint32_t EnterLocation::ReadServers() {
  // Run calls this again each frame while a server change is pending, so a request already used,
  // or one that failed and was kept, counts as done.
  if (serverList_ == nullptr || serverList_->IsFinished()) return 1;
  if (!serverList_->Update()) return 0;
  const oStringA reply = serverList_->GetReplyText();
  if (!serverList_->Succeeded()) {
    note_.Append(reply);
    ObjectLogFormat(0, "EnterLocation: failed code %d:\n%s", static_cast<int32_t>(serverList_->GetHttpStatus()),
                    reply.Text());
    if (hasStatusLine_ && statusLines_ != nullptr) statusLines_->SetLine(statusLine_, note_);
    return 1;  // the request stays until the activity goes
  }
  ObjectLogFormat(1, "EnterLocation: response\n%s", reply.Text());
  ServerEndpoint server;
  ServerEndpoint rescue;
  XmlDocument document;
  // A reply that does not parse is handled like one that names no server: an address of 0 means
  // none was given.
  if (document.Parse(reply, nullptr) && document.Root() != nullptr) {
    PickServer(document, &server);
    ReadRescueServers(*document.Root(), &rescue);
  }
  if (server.address != 0) {
    const oStringA text = EndpointText(server);
    ObjectLogFormat(0, "EnterLocation: Using UDP server address %s from webserver", text.Text());
    // The address goes into the note only when a change was really requested; a kept server leaves
    // its own remark there.
    if (ClientStartNetContext(server)) {
      note_.Append(text);
      note_.AppendCString("; ");
    }
  } else {
    ObjectLogWrite(0, oStringA("EnterLocation: no new server received"));
  }
  // Independent of the main server, so a rescue link is set up even when the reply names no new
  // one.
  if (rescue.address != 0) SetUpRescueLink(rescue);
  serverList_.reset();
  return 1;
}

// Returns true only when a change of server has been requested. The change itself happens later,
// and Run keeps EstablishServers going until the migration has no pending requests.
bool EnterLocation::ClientStartNetContext(const ServerEndpoint& address) {
  oNetObjectContext* context = application_ != nullptr ? application_->GetNetContext() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport == nullptr) {
    ObjectLogWrite(0, oStringA("ClientStartNetContext: No oNetObject::Context - aborting server connection"));
    return false;
  }
  const oNet2::MachineHandle server = transport->GetServerMachine();
  if (!server) {
    ObjectLogWrite(0, oStringA("ClientStartNetContext: No Server - aborting server connection"));
    return false;
  }
  const oNet2::Address current = server.GetAddress();
  // Address and port must both match for the present server to be kept; a different port on the
  // same address counts as another server.
  if (current.ipv4 == address.address && current.port == address.port) {
    note_.AppendCString("keep server; ");
    return false;
  }
  if (migration_ == nullptr) {
    ReportMissing(IslandMigrationComponent::kInterfaceName);
    return false;
  }
  migration_->RequestServerChange(address);
  return true;
}

void EnterLocation::SetUpRescueLink(const ServerEndpoint& rescue) {
  const oNet2::MachineHandle machine =
      MachineFor(application_ != nullptr ? application_->GetNetContext() : nullptr, rescue);
  if (admins_ == nullptr) return;
  ServerLinkRef link = admins_->GetOrCreateLink(machine);
  if (link == nullptr) return;
  // Without a login service no login is sent, yet the link still becomes the rescue link.
  if (const auto* login = Owner()->LookupInterface<oWeb::IWebApiLogin>()) {
    link->SendLogin(login->GetMachineId(), login->GetMachineToken(), login->GetAuthToken(), true);
  }
  admins_->SetRescueServerLink(link);
}

// Called each frame for a step that has begun: 0 keeps it running, 1 completes it and 2 ends the
// whole activity. Branches that return 2 for a failure call GoTo(0) first to choose where the flow
// goes.
uint32_t EnterLocation::Run(uint32_t step, float dt) {
  IPlayerCharacter* character = PlayerCharacter();
  switch (step) {
    case kWatchForQuit:
      return flow_->IsQuitting() ? 2 : 0;
    case kEstablishServers:
      if (ReadServers() == 0) return 0;
      // Completing only after the change of server is through keeps WaitForVQServer from starting
      // its clock too early.
      return migration_ != nullptr && migration_->HasPendingRequests() ? 0 : 1;
    case kWaitForVQServer:
      // Measured from this step's own start, so time spent fetching the server list does not count
      // against the limit.
      return WaitForVQServer(elapsed_ - steps_[step].start);
    case kEnsureVQServerConnected: {
      // Stays at 0 for as long as the connection holds, so this step watches until the activity
      // ends.
      if (admins_ == nullptr || !admins_->CheckForDisconnect()) return 0;
      const int32_t code = admins_->GetDisconnectReason();
      ObjectLogWrite(0, oStringA("FailedToConnect: in EnterLocation::Advance"));
      flow_->ReportDisconnect(oStringA("Lost server connection"), GameFlowRules::DisconnectTypeForReason(code));
      GoTo(0);
      return 2;
    }
    case kCheckForDisconnectRequest:
      if (!flow_->HasDisconnect()) return 0;
      ObjectLogWrite(0, oStringA("Disconnect requested in EnterLocation::Advance"));
      GoTo(0);
      return 2;
    case kPreviousLocationShutdown:
    case kDestinationLocationFailure:
    case kSelectStartLocation:
    case kVSOCalculation:
      // Nothing is left to do for these: two did their work when they were started, and the other
      // two are completed by Condition and do not get here.
      return 1;
    case kUpdateSkyBox: {
      const IGalaxyMapService* map = GalaxyMap();
      // A missing map does not hold the step back; one that exists must be ready first.
      if (map != nullptr && !map->IsReady()) return 0;
      if (character != nullptr && !character->GetFocusObject().IsLive()) return 0;
      UpdateDestinationSkyBox();
      return 1;
    }
    case kCreateLocationObjects: {
      const ILocationStations* stations = DestinationStations();
      // A destination without stations passes at once.
      if (stations != nullptr && !stations->AllLive()) return 0;
      SetContainerState(kContainerObjectsMade);
      return 1;
    }
    case kCreatePlayerShip: {
      const float before = shipTimer_;
      shipTimer_ += dt;
      if (CrossedMark(before, shipTimer_, kShipReportPeriod)) PostShipProgress();
      if (character == nullptr) return 1;
      const GameObjectHandle ship = character->GetCurrentShip();
      if (!ship.IsGoingLiveOrLater()) return 0;
      // A destination with a view camera has it live before the ship is in
      // place.
      if (auto* cameras = Destination().GetInterface<LocationCameraComponent>()) {
        if (!cameras->GetLocationCamera().IsLive()) return 0;
      }
      SetContainerState(kContainerShipInPlace);
      return 1;
    }
    case kCreatePointOfFocus: {
      if (character == nullptr) return 1;
      const GameObjectHandle focus = character->GetFocusObject();
      // Equal iterators mean the focus object is not linked to a session yet, and the session map
      // below is taken from it.
      if (focus.BeginLinked() == focus.EndLinked()) return 0;
      // The stations are shared where the point of focus is.
      if (ILocationStations* stations = DestinationStations()) stations->SetSessionMap(focus);
      return 1;
    }
    case kWaitForRemoteMachines:
      return WaitForRemoteMachines(dt);
    case kFinalStep: {
      const float before = finalTimer_;
      finalTimer_ += dt;
      // WaitForRemoteMachines is missing from this list on purpose: it is allowed to run out of
      // time further down.
      const uint32_t needed[] = {kCreatePlayerShip, kCreateLocationObjects, kCreatePointOfFocus, kUpdateSkyBox,
                                 kWaitForVQServer};
      for (uint32_t i : needed) {
        if (!Complete(i)) return 0;
      }
      // Entering has done its part: the destination may start.
      processing_.reset();
      const bool crossed = CrossedMark(before, finalTimer_, kDelaysPeriod);
      oStringA reason;
      // The reason is asked for only on frames that cross a mark, which are also the frames that
      // post it.
      if (!locations_->IsLocationReady(2, nullptr, crossed ? &reason : nullptr)) {
        if (crossed) PostDelays(reason);
        return 0;
      }
      // With a parameter of 30, remote machines are waited for until finalTimer_ passes 30
      // seconds; after that the entry goes ahead without them.
      if (!Complete(kWaitForRemoteMachines) && ParamFloat(1) >= finalTimer_) return 0;
      if (character != nullptr) character->GetCurrentShip().SetGoLiveFlag(true);
      NotifyLocationEntered(character != nullptr ? character->GetCurrentSystemAddress() : 0,
                            character != nullptr && character->IsInSupercruise());
      SetContainerState(kContainerEntered);
      // WatchForQuit still returns 0 every frame, so 1 would not end the activity. The log line of
      // a successful entry therefore reads "aborted" for this step.
      return 2;
    }
    default:
      return 1;
  }
}
