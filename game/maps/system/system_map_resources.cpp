/*
 * Prepares, builds and runs the map of one star system, and drives that map object from its
 * owner's side. Readiness polls send the requests and hold until the star system has reached the
 * needed state and level. The node tree is then built from the primary body, laid out and shown,
 * and frame updates pick the hovered node from the camera's focus. SystemMap spawns the object,
 * hands it an address, and passes show, leave and readiness calls on through ISystemMap. The tree,
 * panels and camera may each be absent, so the methods test for them before use.
 */
#include "game/maps/system/system_map_resources.h"

#include "engine/graphics/graphics_config.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "game/audio/system_map_audio.h"
#include "game/galaxyserver/star_system_data.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/mission_services.h"
#include "game/interfaces/owned_ships.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/survey_data.h"
#include "game/items/item_load_waits.h"
#include "game/lighting/lens_flare_records.h"
#include "game/maps/system/system_map_ignore_lists.h"
#include "game/maps/system/system_map_lighting.h"
#include "src/core/platform/time.h"

namespace system_map {

// Show subscribes slot_ with this pass; OnDeactivated and the destructor must unsubscribe with the
// same pair.
const UpdatePass<SystemMapResources, &SystemMapResources::slot_, float, &SystemMapResources::Update>
    SystemMapResources::kPass;

oStringA StarSystemWaitReason(uint64_t address) {
  // The cast matches %llu, since uint64_t is a different integer type on some platforms.
  return oStringA::FromFormat("Waiting for star system %llu", static_cast<unsigned long long>(address));
}

// --- Preparation ----------------------------------------------------------------

bool SystemMapPreparation::Run(ISystemMapSources& sources, uint64_t address, ReadinessReporter& reporter) {
  // Tried on each poll until it is taken, because RequestStarSystem returns false while the system
  // access service is not bound.
  if (!requestTaken_ && sources.RequestStarSystem(address)) {
    requestTaken_ = true;
    // The first send also starts the resend interval: a request sent at 100.0 s that fails at
    // 101.0 s goes out again at the first poll from 105.0 s on.
    resend_.NoteSent(sources.Now());
  }
  // The survey record may arrive later than the first poll, so this is asked again until it gives
  // a complete record, even while the waits below still hold the phase.
  if (!starSystemTaken_) {
    uint32_t version = 0;
    uint64_t value = 0;
    if (sources.SurveyRecord(address, &version, &value)) {
      // Kept as the lowest level that the final check accepts from the star system.
      surveyVersion_ = version;
      sources.MakeStarSystemReady(address, version, value);
      starSystemTaken_ = true;
    }
  }
  if (!itemTaken_) {
    sources.RequestItemData();
    itemTaken_ = true;
  }
  // Everything above is started before the first wait, so the loads can run side by side. The
  // waits return one at a time, so a poll reports just the first thing that still holds the phase.
  if (!sources.ItemDataWait(reporter)) return false;
  if (!sources.AudioWait(reporter)) return false;
  // A request that could not be sent yet gives the same wait line as one that is under way.
  if (!requestTaken_) return reporter.AddReason(WebRequestDelayReason(kStarSystemRequestPath));
  const MapRequestState state = sources.RequestState();
  if (state == MapRequestState::kPending) return reporter.AddReason(WebRequestDelayReason(kStarSystemRequestPath));
  // A failed request does not hold the phase: control goes on to the star system check, so the map
  // can open without a document, and ServerView then hands out null for it.
  if (!sources.HasDocument()) {
    if (state == MapRequestState::kSucceeded) {
      sources.MakeDocument();
    } else {
      // A failed request goes out again, at most once per resend interval
      // however often the phase is polled.
      const double now = sources.Now();
      if (resend_.MayResend(now)) {
        sources.ResendRequest();
        resend_.NoteSent(now);
      }
    }
  }
  uint32_t systemState = 0;
  uint32_t systemVersion = 0;
  // The state alone is not enough, as the system may have been made at a lower level than the
  // survey record asks for. With surveyVersion_ 2, a ready system at level 1 still waits, while
  // level 2 or 3 passes.
  if (starSystemTaken_ && sources.StarSystemState(&systemState, &systemVersion) &&
      systemState == kStarSystemReadyState && systemVersion >= surveyVersion_) {
    return true;
  }
  return reporter.AddReason(StarSystemWaitReason(address));
}

// --- SystemMapResources ---------------------------------------------------------------

SystemMapResources::SystemMapResources(GameObject* owner, const void* data)
    : ComponentBase(owner, data), ui_(std::make_unique<SystemMapUI>(*this, *this)) {}

// Members go in order of dependence: pointers into the tree first, then the tree, then the models,
// and ui_ last because panels_ may point to it.
SystemMapResources::~SystemMapResources() {
  // Unsubscribing comes first so that no frame update can reach members that are being torn down.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // The tree before the render items its nodes reach.
  hovered_ = nullptr;
  // The info panel was built on *panels_, which may be ui_ itself, so it must go before ui_ does.
  info_.reset();
  root_.reset();
  lines_ = MapLineSources();
  cursor_.reset();
  background_.reset();
  grid_.reset();
  panels_ = nullptr;
  ui_.reset();
}

void SystemMapResources::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISystemMap>(registry, this, clearing);
}

// A bound panel controller is preferred and the map's own ui_ is the fallback. Both lookups happen
// just here, so a controller or camera bound later is not picked up. panels_ and camera_ are plain
// pointers and own nothing.
void SystemMapResources::OnAttached() {
  panels_ = LookupInterface<ISystemMapPanelController>();
  if (panels_ == nullptr) panels_ = ui_.get();
  if (panels_ != nullptr) info_ = std::make_unique<SystemMapInfoPanel>(*panels_, *this);
  if (auto* camera = LookupInterface<ISystemMapCamera>()) {
    camera_ = camera;
    camera->RegisterMap(this);
  }
}

// Without panels there is nothing to wait for, so the phase passes at once.
bool SystemMapResources::ReadinessPhase1(ReadinessReporter& reporter) {
  return panels_ == nullptr || panels_->FirstPhase(reporter);
}

// The address must be set before the first poll: preparation_ remembers what it has already
// requested, so a later address would not start those requests again.
bool SystemMapResources::ReadinessPhase2(ReadinessReporter& reporter) {
  return preparation_.Run(*this, address_.Value(), reporter);
}

// A missing graphics config counts as stereo off.
bool SystemMapResources::StereoMode() const {
  const auto* graphics = LookupInterface<IGraphicsConfig>();
  return graphics != nullptr && graphics->IsStereoOn();
}

void SystemMapResources::OnActivated() {
  if (auto* scene = LookupInterface<ISystemMapScene>()) {
    cursor_ = scene->CreateModel(MapModelKind::kCursor, nullptr);
    // In stereo no background model is made. The mode is read once here, whereas Update reads it
    // on each step for the panels.
    if (!StereoMode()) background_ = scene->CreateModel(MapModelKind::kBackground, nullptr);
    grid_ = scene->CreateModel(MapModelKind::kGrid, nullptr);
  }
  if (panels_ != nullptr) panels_->Build();
}

void SystemMapResources::OnSecondaryOn() { BuildTree(); }

// Runs after the second readiness phase has made the star system. Without one there is no tree and
// IsSceneReady stays false, but the facts and the lens flare setting are still handled.
void SystemMapResources::BuildTree() {
  if (starSystem_ != nullptr && starSystem_->Get() != nullptr) {
    const SystemBodyRef primary = starSystem_->Get()->GetPrimaryBody();
    root_ = SystemMapNode::CreateRoot(primary.Get(), *this);
    facts_.name = starSystem_->Get()->DisplayName();
  }
  facts_.address = address_.Value();
  facts_.hasRequest = request_ != nullptr;
  if (root_ != nullptr) {
    // LayOutTree places the nodes and works on these bounds, so it has to run before the scene is
    // given its extent.
    float min[2] = {0.0f, 0.0f};
    float max[2] = {0.0f, 0.0f};
    LayOutTree(*root_, min, max);
    if (auto* scene = LookupInterface<ISystemMapScene>()) scene->SetExtent(min, max);
  }
  // The key light takes the colour of the system's stars.
  if (starSystem_ != nullptr && starSystem_->Get() != nullptr) {
    std::vector<SystemBody*> bodies;
    const auto& table = starSystem_->Get()->BodyTable();
    for (uint32_t i = 0; i < table.Count(); ++i) bodies.push_back(table[i].body);
    float colour[4];
    // The whole body table is offered, not just the tree's nodes. When no colour comes back, the
    // light is left as it is.
    if (KeyLightColour(bodies, *this, colour)) {
      if (auto* lighting = LookupInterface<ISystemMapLighting>())
        lighting->SetStarColour(colour[0], colour[1], colour[2], colour[3]);
    }
  }
  if (auto* flares = LookupInterface<ILensFlareRenderer>()) {
    // The setting is saved before it is switched off, and OnDeactivated puts it back. A second run
    // without a deactivation between would save the 0 written here and lose the real setting.
    savedLensFlares_ = flares->IsEnabled();
    flares->SetEnabled(0);
  }
}

// Undoes what BuildTree and Show set up outside this object. The destructor unsubscribes again,
// which covers an object destroyed without coming through here.
void SystemMapResources::OnDeactivated() {
  if (panels_ != nullptr) panels_->Stop();
  if (auto* flares = LookupInterface<ILensFlareRenderer>()) flares->SetEnabled(savedLensFlares_);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

// No tree counts as not ready, so a map whose star system is absent never reports a ready scene.
bool SystemMapResources::IsSceneReady() { return root_ != nullptr && IsTreeReady(*root_); }

// The movie is switched before it is shown, and its panels are emptied after that. Frame updates
// start last, so the first one finds the tree shown and the camera already in the scene.
void SystemMapResources::Show() {
  if (root_ != nullptr) ShowTree(*root_, lines_);
  if (panels_ != nullptr) {
    panels_->SwitchMovie();
    panels_->ShowMovie();
    panels_->ClearPanels();
    panels_->HideSystemInfoPopup();
  }
  if (camera_ != nullptr) camera_->EnterScene();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

// Just the camera leaves here. Frame updates stay subscribed until OnDeactivated, so the camera
// and panels are still stepped while the map closes.
void SystemMapResources::Leave() {
  if (camera_ != nullptr) camera_->LeaveScene();
}

// When nothing is hovered, out is left untouched, so callers must test the result first.
bool SystemMapResources::HoveredPosition(oVector4* out) const {
  if (hovered_ == nullptr) return false;
  *out = hovered_->Position();
  return true;
}

// The node may be null: Update passes null when there is no tree, and hovered_ is then cleared.
void SystemMapResources::ApplyHover(SystemMapNode* node) {
  // The panel fills once per change of the node shown.
  if (info_ != nullptr) info_->ShowNodeInfo(node);
  hovered_ = node;
}

void SystemMapResources::SelectAtScreenPoint(float x, float y) {
  if (info_ == nullptr) return;
  // A miss leaves the hovered node and the camera's focus as they were. root_ may be null and is
  // passed on as it is.
  if (SystemMapNode* node = info_->SelectAtScreenPoint(root_.get(), x, y)) {
    hovered_ = node;
    if (camera_ != nullptr) camera_->FocusOn(node->Position());
  }
}

void SystemMapResources::SelectBody(uint64_t address) {
  if (root_ == nullptr) return;
  SystemMapNode* found = nullptr;
  // The callback returns nothing and so can't end the walk; the test on found keeps the first
  // match. Nodes without a body are passed over.
  root_->Walk([&](SystemMapNode& node) {
    if (found == nullptr && node.Body() != nullptr && node.Body()->Address().Value() == address) found = &node;
  });
  // An address that is not in the tree changes neither the hover nor the camera.
  if (found == nullptr) return;
  ApplyHover(found);
  if (camera_ != nullptr) camera_->FocusOn(found->Position());
}

bool SystemMapResources::Update(float seconds) {
  clock_ += seconds;
  // Without a camera just the clock advances, since both the stereo panels and the pick depend on
  // it.
  if (camera_ == nullptr) return false;
  if (panels_ != nullptr) {
    oVector4 viewer;
    const bool stereo = StereoMode();
    // The viewer position is asked for just in stereo. When it is not known, the panels get null
    // in place of an unset vector.
    const bool hasViewer = stereo && camera_->ViewerPosition(&viewer);
    stereo_.Update(stereo, hasViewer ? &viewer : nullptr, camera_->Transform(), camera_->CurrentDistance(), *panels_);
  }
  // While the camera is centred no pick is made, so a node chosen through SelectBody stays hovered
  // and is not replaced on the next step.
  if (!camera_->IsCentred()) {
    SystemMapNode* node = root_ != nullptr ? root_->Pick(camera_->CurrentFocus()) : nullptr;
    ApplyHover(node);
  }
  return false;
}

// --- The tree's host ------------------------------------------------------------

ISystemMapBodyObject* SystemMapResources::FindBody(const SystemBody& body) {
  auto* view = LookupInterface<ISystemMapView>();
  return view != nullptr ? view->FindBody(body.Address().Value()) : nullptr;
}

// A missing service and a player that is not live both give an empty handle, so callers go
// straight to GetLiveInterface and test just that result.
GameObjectHandle SystemMapResources::LivePlayerObject() const {
  const auto* commanders = LookupInterface<ICommanderDataService>();
  if (commanders == nullptr) return GameObjectHandle();
  GameObjectHandle player = commanders->GetCommanderObject();
  return player.IsLive() ? player : GameObjectHandle();
}

// Each kind of miss gives None: no live player, no survey interface, or no record for this body.
SurveyLevels SystemMapResources::SurveyRecord(const SystemBody& body) {
  auto* survey = LivePlayerObject().GetLiveInterface<ISurveyData>();
  if (survey == nullptr) return SurveyLevels::None();
  const SurveyBodyRecord* record = nullptr;
  if (!survey->GetBodyRecord(body.Address().Value(), &record)) return SurveyLevels::None();
  return SurveyLevels::FromRecord(record);
}

std::unique_ptr<IMapModel> SystemMapResources::CreateModel(MapModelKind kind, const SystemMapNode& node) {
  auto* scene = LookupInterface<ISystemMapScene>();
  return scene != nullptr ? scene->CreateModel(kind, &node) : nullptr;
}

// Returns false before touching either output when the player has no fleet. Otherwise records are
// appended and what the vector already holds is kept, so the caller should pass an empty one.
bool SystemMapResources::PlayerShips(std::vector<PlayerShipRecord>& records, uint64_t& activeShipId) {
  const GameObjectHandle player = LivePlayerObject();
  const auto* fleet = player.GetLiveInterface<IOwnedShips>();
  if (fleet == nullptr) return false;
  // The active ship's id; none (all ones) while the character has no ship
  // that tells it, so every record at a station counts as stored there.
  activeShipId = ~0ull;
  if (const auto* character = player.GetLiveInterface<IPlayerCharacter>()) {
    if (const auto* identity = character->GetCurrentShip().GetLiveInterface<IShipIdentity>())
      activeShipId = identity->GetShipId();
  }
  for (const ShipSummary& ship : fleet->GetOwnedShips()) {
    PlayerShipRecord record;
    record.shipId = ship.id;
    record.stationId = ship.lastMarketId;
    record.typeName = ship.name;
    records.push_back(std::move(record));
  }
  return true;
}

std::vector<uint64_t> SystemMapResources::MissionsAt(const oStringA& stationName) {
  const auto* missions = LookupInterface<IMissionRegistry>();
  return missions != nullptr ? missions->GetMissionIdsNaming(stationName) : std::vector<uint64_t>();
}

std::vector<oStringA> SystemMapResources::ResourceList(const char* name) {
  // Nothing is stored before the item data has loaded: an empty list kept now would answer all
  // later calls for that name.
  if (name == nullptr || !itemData_.IsLoaded()) return {};
  // Each list is read once: every station asks for both, and a refused
  // list is reported once.
  auto known = resourceLists_.find(name);
  if (known != resourceLists_.end()) return known->second;
  oStringA reason;
  std::vector<oStringA> entries = FindIgnoreList(itemData_.Unit(), name, &reason);
  // A non-empty reason means the list was refused. Its entries are stored all the same, so the
  // next call for that name ends at the lookup above and does not log again.
  if (!reason.IsEmpty()) ObjectLogFormat(1, "SystemMapResources: %s; it leaves nothing out", reason.Text());
  resourceLists_.emplace(name, entries);
  return entries;
}

bool SystemMapResources::ProjectToScreen(const oVector4& point, float& x, float& y) {
  auto* scene = LookupInterface<ISystemMapScene>();
  return scene != nullptr && scene->ProjectToScreen(point, x, y);
}

IAudioSystemMap* SystemMapResources::Audio() { return LookupInterface<IAudioSystemMap>(); }

const SystemMapFacts& SystemMapResources::Facts() { return facts_; }

// The view holds plain pointers, looked up anew on each call, and each may be null. Use it at once
// and don't keep it: document_ owns the document and can be replaced.
SystemMapServerView SystemMapResources::ServerView() {
  SystemMapServerView view;
  view.document = document_.get();
  view.factions = LookupInterface<IFactionRegistry>();
  const GameObjectHandle player = LivePlayerObject();
  view.player = player.GetLiveInterface<IPlayerCharacter>();
  // Reputation is looked up just for a player with a character, so a null player also means a null
  // reputation.
  if (view.player != nullptr) view.reputation = player.GetLiveInterface<IReputation>();
  return view;
}

// --- The second phase's sources --------------------------------------------------

bool SystemMapResources::RequestStarSystem(uint64_t address) {
  // Returns before anything is made, so that Run can safely try the whole step again on the next
  // poll.
  auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr) return false;
  request_ = std::make_unique<SystemRequestRef>(access->GetSystem(SystemAddress(address)));
  // This object is kept for the whole preparation: RequestState polls it, ResendRequest sends it
  // again and MakeDocument reads its reply.
  webRequest_ = std::make_unique<GameWebRequest>(this, oWeb::kHttpGet, kStarSystemRequestPath);
  webRequest_->Send(WebRequestParams::StarSystem(address));
  return true;
}

// Both outputs are written just on success. A listed system is not enough; its record must also be
// complete, and its detail level becomes the version that the star system has to reach.
bool SystemMapResources::SurveyRecord(uint64_t address, uint32_t* version, uint64_t* value) {
  const auto* players = LookupInterface<IPlayerService>();
  if (players == nullptr) return false;
  auto* survey = players->GetLocalCharacter().GetInterface<ISurveyData>();
  if (survey == nullptr || !survey->IsSystemListed(address)) return false;
  const SurveySystemRecord* record = nullptr;
  if (!survey->GetCompleteSystem(address, &record) || record == nullptr) return false;
  *version = static_cast<uint32_t>(record->detailLevel);
  *value = record->systemKey;
  return true;
}

void SystemMapResources::MakeStarSystemReady(uint64_t address, uint32_t version, uint64_t value) {
  auto* kilnstar = LookupInterface<IKilnstar>();
  if (kilnstar == nullptr) return;
  // The 64-bit key is handed over as two halves, low half first: 0x0000000500000007 is passed as 7
  // and then 5.
  starSystem_ = std::make_unique<StarSystemRef>(kilnstar->GetStarSystem(
      SystemAddress(address), version, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)));
}

void SystemMapResources::RequestItemData() {
  auto* items = LookupInterface<IItemDatabase>();
  if (items != nullptr) item_ = items->FindItem(kItemName);
  // Without an item there is no data to refer to, so itemData_ stays unloaded and ItemDataWait
  // keeps holding the phase.
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

bool SystemMapResources::ItemDataWait(ReadinessReporter& reporter) {
  if (itemData_.IsLoaded()) return true;
  return AppendItemDataWait(&reporter, item_, itemData_);
}

bool SystemMapResources::AudioWait(ReadinessReporter& reporter) {
  const auto* audio = LookupInterface<IAudioSystemMap>();
  // The two reasons tell a service that is not bound from one that is bound but not ready yet. The
  // second also names the owner, with empty text when there is none.
  if (audio == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IAudioSystemMap::kInterfaceName));
  if (audio->IsReady()) return true;
  return reporter.AddReason(Reason::InterfaceOnObject(IAudioSystemMap::kInterfaceName,
                                                      GetOwner() != nullptr ? GetOwner()->Name().Text() : ""));
}

// A pending request is stepped first, so the poll in which it ends already sees the outcome.
// Success is tested before the finish, so a request that has finished without success counts as
// failed.
MapRequestState SystemMapResources::RequestState() {
  if (webRequest_ == nullptr) return MapRequestState::kPending;
  if (webRequest_->IsPending()) webRequest_->Update();
  if (webRequest_->Succeeded()) return MapRequestState::kSucceeded;
  return webRequest_->IsFinished() ? MapRequestState::kFailed : MapRequestState::kPending;
}

void SystemMapResources::MakeDocument() {
  const auto* factions = LookupInterface<IFactionRegistry>();
  if (factions == nullptr || webRequest_ == nullptr) return;
  // document_ takes ownership of the parsed document. Parsing needs the faction registry, so
  // without it the document stays as it was.
  document_.reset(ParseStarSystemDocument(webRequest_->GetReplyText(), *factions));
}

void SystemMapResources::ResendRequest() {
  if (webRequest_ != nullptr) webRequest_->Send(WebRequestParams::StarSystem(address_.Value()));
}

// The version reported is the level the system was made at, which Run compares with the survey's.
// Neither output is written when there is no star system.
bool SystemMapResources::StarSystemState(uint32_t* state, uint32_t* version) {
  if (starSystem_ == nullptr || starSystem_->Get() == nullptr) return false;
  *state = static_cast<uint32_t>(starSystem_->Get()->GetState());
  *version = starSystem_->Get()->MadeLevel();
  return true;
}

// The resend gate compares just differences between these times, so it does not matter where the
// clock starts.
double SystemMapResources::Now() { return oTime(true).ToSeconds(); }

}  // namespace system_map

// --- SystemMap ----------------------------------------------------------------------

SystemMap::SystemMap(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

SystemMap::~SystemMap() = default;

void SystemMap::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRootSystemMap>(registry, this, clearing);
}

// Looked up from the handle on each call and not kept as a pointer, because Prepare and Close
// replace or reset object_.
ISystemMap* SystemMap::Map() const { return object_.GetInterface<ISystemMap>(); }

bool SystemMap::IsReady() const {
  ISystemMap* map = Map();
  return map != nullptr && map->IsSceneReady();
}

// Opens a new map object and gives it an address: the one from SetSystem if it is waiting,
// otherwise the system of the player's current ship. Without a spawner it returns early and leaves
// an open map as it is.
void SystemMap::Prepare() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  // A map object still open goes first: left alive without its handle it
  // would keep its panel movie and its frame steps for ever.
  Close();
  object_ = spawner->CreateObject(kPrototypeName, true, GetOwnerHandle());
  if (GameObject* object = GameObject::FromHandle(object_)) object->GoLive();
  ISystemMap* map = Map();
  if (map == nullptr) return;
  if (hasAddress_) {
    map->SetSystemAddress(address_);
    // The address serves one opening: the next Prepare without a new SetSystem uses the ship's
    // system. It is cleared just after the map has taken it, so an opening that gives no map keeps
    // it for the next try.
    hasAddress_ = false;
    return;
  }
  const auto* players = LookupInterface<IPlayerService>();
  const auto* player = players != nullptr ? players->GetLocalCharacter().GetInterface<IPlayerCharacter>() : nullptr;
  if (player == nullptr) return;
  const GameObjectHandle ship = player->GetCurrentShip();
  // If a link from player to ship to location is missing, the map stays open but gets no address
  // from here.
  if (!ship.IsLive()) return;
  if (const ILocation* location = ship.GetInterface<ILocation>()) {
    map->SetSystemAddress(SystemAddress(location->GetSystemAddress()));
  }
}

void SystemMap::Started() {
  if (ISystemMap* map = Map()) map->Show();
}

// Starts the camera's leaving but keeps the object alive; Close is the step that kills it.
void SystemMap::BeginClose() {
  if (ISystemMap* map = Map()) map->Leave();
}

// May be called with no map open or twice in a row: the kill is skipped for an unset handle, and
// the reset leaves it unset.
void SystemMap::Close() {
  if (object_.IsSet()) object_.KillObject(0);
  object_.Reset();
}

// Has no effect on a map that is already open; the address waits for the next Prepare.
void SystemMap::SetSystem(const SystemAddress& address) {
  address_ = address;
  hasAddress_ = true;
}
