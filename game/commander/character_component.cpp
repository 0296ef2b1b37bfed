/*
 * Holds a player character's state and moves it between the commander save record, the web service
 * and the replicated copies of the object. A loaded record fills the location and the legal
 * tables, SetShipDestination builds the ship from that location, and CaptureSaveState writes the
 * state back into a record. Crimes are booked locally at once and corrected when the server's
 * reply comes. Update refreshes the kept ship state and polls the crime and statistics requests;
 * the death request and the logout are polled through functions of their own.
 */
#include "game/commander/character_component.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/session.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/commander_requests.h"
#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/hosted_location.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/player_peer_record.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_danger_state.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr uint32_t kVerbPut = 3;

// "cmdrId=" and the id, nothing without one.
oStringA PrefixOf(uint64_t commanderId) {
  return commanderId != ~0ull ? WebRequestParams::CommanderPrefix(commanderId) : oStringA();
}

// A PUT sent once on the owner's connection; no reply is awaited. With
// kept, the caller takes the connection's reference and the handle (0 when
// nothing was sent) to see the transfer end.
uint32_t SendOneShot(const WebRequestContext& context, const char* path, const WebRequestParams::WebApiQuery& texts,
                     oWeb::WebApiConnection** kept = nullptr) {
  oWeb::WebApiConnection* connection = context.GetConnection();
  uint32_t handle = 0;
  {
    // The inner braces end the request's life before the connection it was built on is released
    // below.
    oWeb::WebApiRequestBase request(connection, kVerbPut, path);
    oArray<uint8_t> body;
    body.CopyBytes(reinterpret_cast<const uint8_t*>(texts.body.Text()), static_cast<uint32_t>(texts.body.Length()));
    handle = request.Send(texts.query, body, false, false);
  }
  // The caller's pointer is written only when something was sent. In the other cases the reference
  // is dropped here, so a caller that sees handle 0 has nothing to release.
  if (kept != nullptr && handle != 0) {
    *kept = connection;
    return handle;
  }
  if (connection != nullptr) connection->Release();
  return handle;
}

// The room left is tested before adding, so the sum cannot wrap: with a = 4294967290 there is room
// for 5, and b = 10 gives 4294967295.
uint32_t SaturatedSum(uint32_t a, uint32_t b) { return b > ~0u - a ? ~0u : a + b; }

// value + raise - lower, kept within 0 .. 4294967295.
uint32_t Corrected(uint32_t value, uint32_t raise, uint32_t lower) {
  // The work is done in 64 bits so that the raise cannot wrap before the lowering is taken off.
  // 500 raised by 300 and lowered by 400 gives 400; 100 raised by 0 and lowered by 400 gives 0.
  const uint64_t raised = static_cast<uint64_t>(value) + raise;
  if (raised <= lower) return 0;
  const uint64_t result = raised - lower;
  return result > ~0u ? ~0u : static_cast<uint32_t>(result);
}

}  // namespace

const UpdatePass<CharacterComponent, &CharacterComponent::slot_, float, &CharacterComponent::Update>
    CharacterComponent::kPass;

oStringA PeerIdentityReport(uint64_t ownId, const oStringA& ownName, uint64_t peerId, const oStringA& peerName,
                            uint32_t peerAddress, uint32_t serverAddress) {
  // The HexText temporaries live until the end of this full expression, so the pointers from
  // Text() still hold while FromFormat reads them.
  return oStringA::FromFormat("&id1=%" PRIu64 "&name1_16=%s&id2=%" PRIu64 "&name2_16=%s&ip=%" PRIu32 "&srv=%" PRIu32,
                              ownId, WebRequestParams::HexText(ownName).Text(), peerId,
                              WebRequestParams::HexText(peerName).Text(), peerAddress, serverAddress);
}

// The groups are cleared first, so a reply that does not parse or has no "stats" element returns
// false with an empty list. A "stats" element without groups is a success, also with an empty
// list.
bool ReadStatsReply(const oStringA& reply, std::vector<StatGroup>& groups) {
  groups.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef stats = document.GetRootRef().FindChild("stats");
  if (!stats.IsValid()) return false;
  XmlChildListRef list = stats.GetChildren("group");
  for (uint32_t g = 0; g < list.Count(); ++g) {
    const XmlElementRef group = list.Get(g);
    const oStringA name = group.FindChild("name").GetText(oStringA());
    // This skip comes before the item list is taken, so there is no list to destroy on this path.
    if (name.CompareNoCaseCString("medals") == 0) continue;
    StatGroup out;
    out.title = oStringA::FromFormat("$stat_group_%s;", name.Text());
    XmlChildListRef items = group.GetChildren("item");
    for (uint32_t i = 0; i < items.Count(); ++i) {
      const XmlElementRef item = items.Get(i);
      const oStringA type = item.FindChild("type").GetText(oStringA());
      const bool credits = type.CompareNoCaseCString("credits") == 0;
      // Only credits and plain numbers are shown. A credits item named "earned" with value 1200
      // becomes the label "$stat_earned;" and the value "$PRICE:#value=1200;"; as a number its
      // value would be "$UNIT:#value=1200;".
      if (!credits && type.CompareNoCaseCString("number") != 0) continue;
      StatLine line;
      line.label = oStringA::FromFormat("$stat_%s;", item.FindChild("name").GetText(oStringA()).Text());
      const int64_t value = item.FindChild("value").GetTextInt64(0);
      line.value = oStringA::FromFormat(credits ? "$PRICE:#value=%" PRId64 ";" : "$UNIT:#value=%" PRId64 ";", value);
      out.lines.push_back(std::move(line));
    }
    items.Destroy();
    // A group whose items were all passed over is still added, with its title and no lines.
    groups.push_back(std::move(out));
  }
  list.Destroy();
  return true;
}

CharacterComponent::CharacterComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), name_(kUndefinedName) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000000000ull + now.tv_nsec);
  // A xorshift generator seeded with 0 yields 0 for good, so that one value is replaced by 1.
  seed_ = low != 0 ? low : 1;
  location_.Reset();
}

CharacterComponent::~CharacterComponent() {
  // OnAttached subscribes before activation, so a component destroyed without OnDeactivated still
  // has to leave the frame update here.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // Still held when ReadinessPhase4 has not seen the logout end.
  if (logoutConnection_ != nullptr) logoutConnection_->Release();
}

void CharacterComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  RegisterInterface<IOwnedShips>(registry, this, clearing);
  RegisterInterface<ICommanderStatistics>(registry, this, clearing);
  RegisterInterface<CharacterComponent>(registry, this, clearing);
}

void CharacterComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&name_);
  dispatcher.AddVariable(MakeReplicatedVariable(&commanderId_));
  dispatcher.AddVariable(MakeReplicatedVariable(&activeBounties_));
  dispatcher.AddVariable(MakeReplicatedVariable(&inactiveBounties_));
  dispatcher.AddVariable(MakeReplicatedVariable(&playerIndex_));
  dispatcher.AddVariable(MakeReplicatedVariable(&acceptedValue_));
  dispatcher.AddVariable(&counterB_);
  // The flag travels as a uint32_t, and any value other than 0 counts as true. The three handlers
  // call the plain local functions, not the public ones, so a received call is not sent on again.
  acceptMethod_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteAuthority, std::function<void(const uint32_t&)>([this](const uint32_t& v) { StoreAccepted(v != 0); }));
  raiseMethod_ = dispatcher.AddRemoteHandler<>(1, kRouteAuthority, std::function<void()>([this] { RaiseCounters(); }));
  clearMethod_ = dispatcher.AddRemoteHandler<>(1, kRouteAuthority, std::function<void()>([this] { ClearCounter(); }));
}

// When Call returns true the change is made here as well; when it returns false nothing changes
// locally. Before RegisterVariables has run there is no method to call, and the change is made
// directly. The two interdiction functions below follow the same pattern.
void CharacterComponent::SetLawEnforcementScanMark(bool marked) {
  if (acceptMethod_ == nullptr || acceptMethod_->Call(marked ? 1u : 0u)) StoreAccepted(marked);
}

void CharacterComponent::StoreAccepted(bool value) {
  // An unchanged value returns early, so repeated marks cause no replication work.
  if (acceptedValue_ == value) return;
  acceptedValue_ = value;
  MarkDirty();
}

void CharacterComponent::AddInterdictionCount() {
  if (raiseMethod_ == nullptr || raiseMethod_->Call()) RaiseCounters();
}

// The count read back is the replicated counter, so the raise reaches it
// as well as the first counter.
void CharacterComponent::RaiseCounters() {
  ++counterA_;
  ++counterB_;
  MarkDirty();
}

void CharacterComponent::ClearInterdictionCount() {
  if (clearMethod_ == nullptr || clearMethod_->Call()) ClearCounter();
}

// Only the replicated counter goes back to 0; counterA_ keeps what RaiseCounters has added to it.
void CharacterComponent::ClearCounter() {
  if (counterB_ == 0) return;
  counterB_ = 0;
  MarkDirty();
}

int32_t CharacterComponent::GetCombatRank() const {
  const auto* reputation = LookupInterface<IReputation>();
  // Rank 0 is also the answer without a reputation interface, so callers cannot tell the two cases
  // apart.
  return reputation != nullptr ? reputation->GetRank(0) : 0;
}

bool CharacterComponent::GetFactionStanding(uint64_t faction, float* standing) const {
  const auto* reputation = LookupInterface<IReputation>();
  // On false the caller's value is left untouched.
  if (reputation == nullptr || standing == nullptr) return false;
  *standing = reputation->GetStanding(faction, IReputation::kNoFaction);
  return true;
}

void CharacterComponent::OnAttached() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void CharacterComponent::RandomiseStartLocation(float radius) {
  const auto* flow = LookupInterface<IMainGameFlow>();
  // Only an online game scatters its start places; offline the place stays exact.
  if (flow == nullptr || !flow->IsOnline()) return;
  for (int axis = 0; axis < 3; ++axis) {
    seed_ = Xorshift32(seed_);
    const float u = XorshiftUnit(seed_);
    // Row 3 holds the position. With radius 100 and u = 0.25 the axis moves by -100 + 200 * 0.25 =
    // -50. Each axis is drawn on its own, so the offsets fill a cube and not a sphere, and a
    // second call shifts the place again from where the first left it.
    location_.frame.matrix.rows[3][axis] += static_cast<double>(-radius + 2.0f * radius * u);
  }
}

uint32_t CharacterComponent::GetVoice() const {
  uint32_t voices[2] = {0, 0};
  // The two voices are the first two words of the instance data. A missing or shorter block leaves
  // both at 0.
  if (Data() != nullptr && DataBytes() >= sizeof voices) std::memcpy(voices, Data(), sizeof voices);
  const auto* options = LookupInterface<IPlayerOptions>();
  // Without player options the first voice is used.
  return options != nullptr && options->GetPilotIsFemale() ? voices[1] : voices[0];
}

void CharacterComponent::OnActivated() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  // Kept for the logout: at shutdown the owner may no longer reach them.
  shutdownLogin_ = LookupInterface<oWeb::IWebApiLogin>();
  if (auto* save = LookupInterface<CommanderSaveComponent>()) save->Subscribe(this);
  auto* host = LookupInterface<ICommanderDataService>();
  // Only the character that the host names as its commander logs in, so the characters of other
  // players on this machine send nothing.
  if (kind_ != 0 && HasCommanderId() && host != nullptr && host->GetCommanderObject() == GetOwnerHandle()) {
    SendOneShot(WebRequestContext(this), "1.5/vantor/commander/login",
                WebRequestParams::WithPrefix(PrefixOf(commanderId_)));
    loggedIn_ = true;
    ObjectLogFormat(1, "CharacterComponent: commander %llu logged in", static_cast<unsigned long long>(commanderId_));
  }
  if (host == nullptr) return;
  if (authority_) {
    // The user index is taken only by a character that already has its commander id when it is
    // activated.
    if (HasCommanderId()) playerIndex_ = static_cast<int32_t>(host->GetLocalUserId());
  } else {
    // Characters owned by another machine are listed with the host; OnDeactivated takes the handle
    // off again without asking which kind it was.
    host->AddKnownCharacter(GetOwnerHandle());
  }
}

void CharacterComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  auto* host = LookupInterface<ICommanderDataService>();
  // The host may already have let go of the character it is killing.
  const bool local = loggedIn_ || (host != nullptr && host->GetCommanderObject() == GetOwnerHandle());
  if (kind_ != 0 && HasCommanderId() && local) {
    WebRequestContext context(this);
    // The login kept by OnActivated fills in when the lookup through the owner no longer finds
    // one.
    if (context.login == nullptr) context.login = shutdownLogin_;
    // A logout still waiting for its reply is not sent again, which would also overwrite the
    // connection reference held for it. If nothing is sent the pointer stays null, and
    // ReadinessPhase4 lets the object go at once.
    if (logoutConnection_ == nullptr) {
      logoutHandle_ = SendOneShot(context, "1.5/vantor/commander/logout",
                                  WebRequestParams::CommanderLogout(commanderId_), &logoutConnection_);
    }
  }
  loggedIn_ = false;
  // The point of focus lies outside the character's tree: it goes with it.
  ReleaseInFlightState();
  if (host != nullptr) host->RemoveKnownCharacter(GetOwnerHandle());
  if (auto* save = LookupInterface<CommanderSaveComponent>()) save->Unsubscribe(this);
  authority_ = false;
}

// Returns false for as long as the logout is in flight, and is meant to be asked again. The reply
// is dropped unread: only the end of the transfer counts. Once the connection is released and
// cleared, later calls return true at once.
bool CharacterComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  if (logoutConnection_ == nullptr) return true;
  std::unique_ptr<oWeb::HttpRequest> reply;
  if (!logoutConnection_->PollRequest(logoutHandle_, reply)) {
    reporter.AddReasonText("waiting for the commander logout to reach the server");
    return false;
  }
  logoutConnection_->Release();
  logoutConnection_ = nullptr;
  logoutHandle_ = 0;
  return true;
}

void CharacterComponent::OnCommanderRecord(Event event, CommanderRecord& record) {
  switch (event) {
    case kApplied:
    case kNoSave:
      // The kept state is filled from the record as well, so a save taken before any ship is live
      // writes back the place, dock and ship that were loaded.
      ApplyCommanderRecord(*this, record);
      // A blob may hold a place that is not finite (an older save of a
      // commander without one): kept as unplaced, so it is not saved again.
      kept_.transform = IsFiniteTransform(record.transform) ? record.transform : UnplacedTransform();
      kept_.docked = record.docked;
      kept_.market = record.lastMarket;
      kept_.dockedState = record.dockedState;
      kept_.ship = record.currentShip;
      // An id the character already has wins over the one in the record, and a record without an
      // id (all bits set) changes nothing.
      if (!HasCommanderId() && record.id != ~0ull) SetCommanderId(record.id);
      break;
    case kReapplied:
      // The kept state is not touched here; a live ship renews it in the next Update.
      ReapplyCommanderRecord(*this, record);
      break;
    case kCapture:
      CaptureSaveState(record);
      break;
    default:
      break;
  }
}

CharacterComponent::KeptState::KeptState() : transform(UnplacedTransform()) {}

void CharacterComponent::KeepShipState() {
  const auto* docking = currentShip_.GetInterfacePlain<IShipDocking>();
  kept_.docked = docking != nullptr && docking->IsLanded();
  // docking is read only behind kept_.docked, which is true only when the interface was found. A
  // ship that is not landed gets market 0 and an empty dock state.
  kept_.market = kept_.docked ? docking->GetDockedMarketId() : 0;
  kept_.dockedState = kept_.docked ? docking->GetDockedStateBytes() : std::vector<uint8_t>();
  if (const auto* physics = currentShip_.GetInterfacePlain<IShipPhysics>()) {
    const BodyFrameLocation place = physics->GetBodyFrameLocation();
    DoubleTransform transform;
    transform.frameKey = place.bodyAddress;
    transform.matrix = place.Frame();
    // A place that is not finite is passed over, and the last good one stays.
    if (IsFiniteTransform(transform)) kept_.transform = transform;
  }
  // The ship as it is now, with its condition; its cargo is saved apart.
  if (std::shared_ptr<ShipRecord> captured = ShipRecord::CaptureFromShip(currentShip_, true, false)) {
    // A failed capture leaves the earlier ship record in place.
    kept_.ship = std::move(captured);
  }
}

void CharacterComponent::CaptureSaveState(CommanderRecord& record) {
  // Without an id of its own the character leaves the record's id as it is.
  if (HasCommanderId()) record.id = commanderId_;
  record.name = name_;
  // A live ship is read afresh. Without one, the state kept by the last Update or taken from the
  // loaded record is saved instead, and the record's danger flag stays as it was.
  if (currentShip_.IsLive()) {
    KeepShipState();
    if (const auto* danger = currentShip_.GetInterfacePlain<IShipDangerState>()) {
      record.inDangerOrDead = danger->IsInDanger();
    }
  }
  record.transform = kept_.transform;
  record.docked = kept_.docked;
  // After a load kept_.market may hold the last market of a commander who is not docked, so it is
  // written only together with the docked flag.
  record.lastMarket = kept_.docked ? kept_.market : 0;
  record.dockedState = kept_.dockedState;
  record.currentShip = kept_.ship;
}

void CharacterComponent::MarkDirty() {
  // Without a dispatcher there is nobody to tell, and the call does nothing.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

bool CharacterComponent::IsLocalCharacter() const {
  const auto* host = LookupInterface<ICommanderDataService>();
  return host != nullptr && host->GetCommanderObject() == GetOwnerHandle();
}

void CharacterComponent::SetName(const oStringA& name) {
  name_ = name;
  MarkDirty();
}

void CharacterComponent::SetCommanderId(uint64_t id) {
  commanderId_ = id;
  MarkDirty();
}

// --- bounties and fines ------------------------------------------------------------

void CharacterComponent::AddBountyAndFine(uint64_t factionId, uint32_t fine, uint32_t bounty) {
  // Any call for a faction with an inactive bounty wakes that bounty, even when the new bounty is
  // 0. With 50 active, 200 inactive and a new bounty of 100, the active entry becomes 350 and the
  // inactive one is erased.
  const auto inactiveBounty = inactiveBounties_.find(factionId);
  if (bounty != 0 || inactiveBounty != inactiveBounties_.end()) {
    // operator[] creates a missing entry, so this is reached only when there is something to book.
    // An entry of 0 would still make CollectWantedFactions list the faction.
    uint32_t& active = activeBounties_[factionId];
    active = SaturatedSum(active, bounty);
    if (inactiveBounty != inactiveBounties_.end()) {
      active = SaturatedSum(active, inactiveBounty->second);
      inactiveBounties_.erase(inactiveBounty);
    }
  }
  const auto inactiveFine = inactiveFines_.find(factionId);
  if (fine != 0 || inactiveFine != inactiveFines_.end()) {
    auto* time = LookupInterface<oWeb::IServerTime>();
    const uint64_t expiry = (time != nullptr ? time->GetServerTime() : 0) + kFineLifetime;
    CharacterFine& active = activeFines_[factionId];
    active.value = SaturatedSum(active.value, fine);
    // The earlier expiry wins, so a new fine does not prolong an older one.
    active.expiry = std::min(active.expiry, expiry);
    fineTotal_ = SaturatedSum(fineTotal_, fine);
    // fineTotal_ covers active fines only. An inactive fine left the total when ClearOnDeath set
    // it to 0, so it is added again as it becomes active.
    if (inactiveFine != inactiveFines_.end()) {
      active.value = SaturatedSum(active.value, inactiveFine->second.value);
      fineTotal_ = SaturatedSum(fineTotal_, inactiveFine->second.value);
      inactiveFines_.erase(inactiveFine);
    }
  }
}

void CharacterComponent::CommitCrime(const oStringA& crimeType, uint32_t fine, uint32_t bounty, uint64_t factionId,
                                     uint64_t minorFactionId, uint64_t victimFactionId) {
  if (HasCommanderId()) {
    std::unique_ptr<CrimeCommitRequest> crime = NewCrimeRequest(this);
    crime->factionId = factionId;
    // The provisional amounts travel with the request, because ApplyCrimeReply needs them later to
    // take the local guess out again.
    crime->provisionalFine = fine;
    crime->provisionalBounty = bounty;
    crime->victimFactionId = victimFactionId;
    uint64_t uid = 0;
    if (GetOwner() != nullptr && GetOwner()->GetContext() != nullptr) {
      IDProvider& ids = GetOwner()->GetContext()->GetIdProvider();
      // An id comes from the shared allocator when it can give one, otherwise from the local
      // counter; without a context the crime is sent with uid 0.
      uid = ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
    }
    crime->Send(WebRequestParams::CrimeCommit(PrefixOf(commanderId_), factionId, minorFactionId, crimeType,
                                              victimFactionId, uid));
    pendingCrimes_.push_back(std::move(crime));
  }
  // The amounts count at once, before the server has answered. Without a commander id no request
  // exists, so they then stand uncorrected.
  AddBountyAndFine(factionId, fine, bounty);
  MarkDirty();
}

bool CharacterComponent::ApplyCrimeReply(const oStringA& reply, uint64_t factionId, uint32_t provisionalFine,
                                         uint32_t provisionalBounty) {
  XmlDocument document;
  // An unreadable reply leaves the provisional amounts standing.
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  // A missing value is read as 0, which takes the provisional amount back out and puts nothing in
  // its place.
  const uint32_t value = root.FindChild("value").GetTextUInt(0);
  if (root.FindChild("type").GetText(oStringA()).CompareNoCaseCString("bounty") == 0) {
    uint32_t& bounty = activeBounties_[factionId];
    // The server's amount replaces the guess and leaves the rest alone: 1000 with a provisional
    // 400 in it and a reply of 250 gives 1000 + 250 - 400 = 850.
    bounty = Corrected(bounty, value, provisionalBounty);
  } else {
    CharacterFine& fine = activeFines_[factionId];
    const uint32_t before = fine.value;
    fine.value = Corrected(fine.value, value, provisionalFine);
    // The total moves by what this one fine changed. If the fine goes from 500 to 300, a total of
    // 900 becomes 900 + 300 - 500 = 700. This is why the old value is read before the correction.
    fineTotal_ = Corrected(fineTotal_, fine.value, before);
  }
  MarkDirty();
  return true;
}

uint32_t CharacterComponent::GetBounty(uint64_t factionId, bool active) const {
  const JurisdictionBounties& map = active ? activeBounties_ : inactiveBounties_;
  const auto it = map.find(factionId);
  return it != map.end() ? it->second : 0;
}

void CharacterComponent::RemoveBounty(uint64_t factionId, bool active) {
  (active ? activeBounties_ : inactiveBounties_).erase(factionId);
  MarkDirty();
}

uint64_t CharacterComponent::GetTotalBounty() const {
  // Single bounties are 32-bit and capped, but their sum is not: two of 3000000000 make
  // 6000000000, which needs the 64-bit total.
  uint64_t total = 0;
  for (const auto& entry : activeBounties_) total += entry.second;
  return total;
}

void CharacterComponent::ClearActiveBounties() {
  // Inactive bounties are kept, and a later crime against the same faction can still wake them.
  activeBounties_.clear();
  MarkDirty();
}

void CharacterComponent::CollectWantedFactions(std::vector<uint64_t>& ids) const {
  for (const auto& entry : activeBounties_) {
    // Ids are added to what the caller's list already holds, and one that is present is not
    // repeated, so lists from several sources can be gathered in one vector.
    if (std::find(ids.begin(), ids.end(), entry.first) == ids.end()) ids.push_back(entry.first);
  }
}

CharacterFine CharacterComponent::GetFine(uint64_t factionId, bool active) const {
  const auto& map = active ? activeFines_ : inactiveFines_;
  const auto it = map.find(factionId);
  return it != map.end() ? it->second : CharacterFine();
}

// Fines are not among the variables added in RegisterVariables, so no MarkDirty follows here,
// unlike in RemoveBounty.
void CharacterComponent::RemoveFine(uint64_t factionId, bool active) {
  auto& map = active ? activeFines_ : inactiveFines_;
  const auto it = map.find(factionId);
  if (it == map.end()) return;
  // The total is capped when it is summed and may be smaller than the fines it covers; the test
  // keeps the subtraction from wrapping below 0.
  if (active) fineTotal_ = it->second.value < fineTotal_ ? fineTotal_ - it->second.value : 0;
  map.erase(it);
}

// Death turns active entries into inactive ones, adding to those already there: 250 active and 100
// inactive become 350 inactive. They lie dormant until AddBountyAndFine is next called for the
// same faction.
void CharacterComponent::ClearOnDeath() {
  for (const auto& [faction, bounty] : activeBounties_) {
    uint32_t& inactive = inactiveBounties_[faction];
    inactive = SaturatedSum(inactive, bounty);
  }
  activeBounties_.clear();
  for (const auto& [faction, fine] : activeFines_) {
    CharacterFine& inactive = inactiveFines_[faction];
    inactive.value = SaturatedSum(inactive.value, fine.value);
    inactive.expiry = std::min(inactive.expiry, fine.expiry);
  }
  activeFines_.clear();
  // No active fine is left, and inactive ones do not count in the total.
  fineTotal_ = 0;
  MarkDirty();
}

void CharacterComponent::AddSystemPermit(uint16_t permit) {
  // A permit already held is not added twice.
  if (std::find(systemPermits_.begin(), systemPermits_.end(), permit) == systemPermits_.end()) {
    systemPermits_.push_back(permit);
  }
}

void CharacterComponent::AddRegionPermit(uint16_t permit) {
  if (std::find(regionPermits_.begin(), regionPermits_.end(), permit) == regionPermits_.end()) {
    regionPermits_.push_back(permit);
  }
}

// --- location and ships ----------------------------------------------------------

void CharacterComponent::SetShipNames(const oStringA& hullName, const oStringA& secondName) {
  location_.hullName = hullName;
  location_.secondName = secondName;
  // A record from an earlier ship would contradict the new names, so it is dropped.
  location_.shipRecord.reset();
}

void CharacterComponent::SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) {
  location_.frame.frameKey = record.words[0];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) location_.frame.matrix.rows[row][column] = record.rows[row][column];
  }
  // A start place lies in open space: what an earlier docked location left behind is cleared, so
  // that only the frame says where the character is.
  location_.docked = false;
  location_.items.clear();
  location_.bodyKey[0] = 0;
  location_.bodyKey[1] = 0;
  bodySystem_ = 0;
  bodySystemKey_ = 0;
  startFlag_ = static_cast<uint8_t>(flag);
  // The start place also becomes the jump destination, with the same word serving as frame key and
  // body address.
  SetJumpDestination(BodyReference(BodyAddress(record.words[0]), location_.frame.matrix));
}

bool CharacterComponent::GetJumpDestination(BodyReference* out) const {
  // On false the caller's reference is left as it was.
  if (!hasJumpDestination_) return false;
  *out = jumpDestination_;
  return true;
}

void CharacterComponent::SetJumpDestination(const BodyReference& destination) {
  jumpDestination_ = destination;
  hasJumpDestination_ = true;
}

void CharacterComponent::SetFocusDestination(const GameObjectHandle& location) {
  // An existing point of focus is not moved. A new destination takes effect only after
  // ReleaseInFlightState or ReleaseShip has let the old one go.
  if (focus_.IsSet()) return;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) {
    ObjectLogWrite(0, oStringA("CharacterComponent: no IPrototypeSpawner for the point of focus"));
    return;
  }
  // Online the point of focus is shared with the island's machines; it has
  // no parent: its location follows the destination as its anchor.
  const auto* flow = LookupInterface<IMainGameFlow>();
  const bool online = flow != nullptr && flow->IsOnline();
  focus_ = spawner->CreateObject(kFocusPrototype, !online, GameObjectHandle());
  GameObject* focus = GameObject::FromHandle(focus_);
  if (focus == nullptr) {
    // The handle is cleared because a set one would make the check at the top refuse every later
    // try.
    focus_.Reset();
    ObjectLogFormat(0, "CharacterComponent: no \"%s\" prototype", kFocusPrototype);
    return;
  }
  // The player and the place are set before GoLive, so the object already knows both when it goes
  // live.
  if (auto* place = focus->ProvideInterface<IHostedLocation>()) {
    place->SetPlayer(GetOwnerHandle());
    BodyFrameLocation frame;
    frame.bodyAddress = location_.BodyAddress();
    frame.SetFrame(location_.frame.matrix);
    // The item bytes are read as 32-bit words, and a remainder is dropped: 10 bytes give 2 words.
    // They are copied because a byte vector need not be aligned for uint32_t.
    std::vector<uint32_t> bays(location_.items.size() / sizeof(uint32_t));
    if (!bays.empty()) std::memcpy(bays.data(), location_.items.data(), bays.size() * sizeof(uint32_t));
    place->SetLocation(location, frame, location_.bodyKey[0], location_.bodyKey[1], IsInSupercruise(), location_.docked,
                       bays);
  }
  focus->GoLive();
  ObjectLogFormat(1, "CharacterComponent: point of focus %s placed", focus_.GetDebugName().Text());
}

void CharacterComponent::SpawnShip(const GameObjectHandle& link, const GameObjectHandle& owner,
                                   const GameObjectHandle& pilot, bool goLiveHold) {
  if (builder_ == nullptr) builder_ = std::make_unique<ShipBuilder>(this);
  // Remembered because TakeNewShip later spawns the replacement at the same location object.
  shipLocation_ = owner;
  builder_->Start(spawnPosition_, spawnOrientation_, link, owner, pilot, location_, IsInSupercruise(), spawnSpeed_,
                  spawnScale_, goLiveHold, spawnValue_);
  // The handle is read right after Start and may be unset when no ship could be made;
  // SetShipDestination and TakeNewShip both test it for that.
  currentShip_ = builder_->GetShip();
  // The ship is shared with every session the point of focus is in.
  if (currentShip_.IsSet()) {
    for (auto session = focus_.BeginLinked(); session != focus_.EndLinked(); ++session) {
      if (*session != nullptr) (*session)->AddObject(currentShip_);
    }
  }
  // The spawn values serve one ship only. They return to their neutral settings here, so the next
  // ship does not inherit the position or speed of this one.
  spawnPosition_ = oVector4::Zero();
  spawnOrientation_ = oVector4::Zero();
  spawnSpeed_ = 0.0f;
  spawnScale_ = -1.0f;
  spawnValue_ = -1;
}

void CharacterComponent::SetShipDestination(const GameObjectHandle& location) {
  // A character that has a ship keeps it; TakeNewShip is the way to exchange it.
  if (currentShip_.IsSet()) return;
  if (!location_.hullName.IsEmpty()) {
    // location_ must hold the hull name and place by now, since SpawnShip hands it to the builder.
    SpawnShip(GameObjectHandle(), location, GetOwnerHandle(), false);
    if (currentShip_.IsSet()) {
      ObjectLogFormat(1, "CharacterComponent: ship %s of %s being built", currentShip_.GetDebugName().Text(),
                      location_.hullName.Text());
      return;
    }
  }
  if (!focus_.IsSet()) return;
  // The message is written once per character, however often the fallback is used.
  if (!focusStandsForShipSaid_) {
    focusStandsForShipSaid_ = true;
    ObjectLogFormat(0, "CharacterComponent: no ship built for \"%s\"; the point of focus stands for the ship",
                    location_.hullName.Text());
  }
  // From here both handles name the same object, so code that asks for the current ship gets the
  // point of focus.
  currentShip_ = focus_;
}

void CharacterComponent::ReleaseShip() {
  if (builder_ != nullptr) builder_->ReleaseShip();
  currentShip_.Reset();
  if (focus_.IsShutdownRT()) {
    focus_.KillObject(0);
    focus_.Reset();
  }
}

// With the request gone, PollDeathRequest reports that nothing is left to wait for.
void CharacterComponent::ClearInGameData() { deathRequest_.reset(); }

void CharacterComponent::ReleaseInFlightState() {
  // The handle is reset after the kill, so a second call finds nothing to kill and
  // SetFocusDestination can place a new point of focus.
  if (focus_.IsSet()) focus_.KillObject(0);
  focus_.Reset();
}

void CharacterComponent::SetShipRecord(const ShipRecord& record) {
  // The location gets its own copy, so later changes to the caller's record do not reach it. Hull
  // name and modules are taken from the same record to keep the three in step.
  location_.shipRecord = std::make_shared<ShipRecord>(record);
  location_.hullName = record.hullName;
  location_.secondName = oStringA();
  location_.moduleBlock = record.modules;
}

void CharacterComponent::SetLocationToBody(uint64_t systemAddress, uint64_t systemKey, uint64_t bodyKey, bool docked,
                                           const std::vector<uint8_t>* items) {
  bodySystem_ = systemAddress;
  bodySystemKey_ = systemKey;
  // The 64-bit key is stored as two words, low one first: 0x0000000500000007 becomes 7 and 5.
  location_.bodyKey[0] = static_cast<uint32_t>(bodyKey);
  location_.bodyKey[1] = static_cast<uint32_t>(bodyKey >> 32);
  // The frame is emptied because the body key now gives the place; an old transform would name a
  // different one.
  location_.frame = DoubleTransform();
  location_.docked = docked;
  if (items != nullptr) {
    location_.items = *items;
  } else {
    location_.items.clear();
  }
}

bool CharacterComponent::RemoveOwnedShip(uint32_t shipId) {
  const auto it = std::find_if(ownedShips_.begin(), ownedShips_.end(),
                               [shipId](const ShipSummary& ship) { return ship.id == shipId; });
  if (it == ownedShips_.end()) return false;
  // Only the list entry goes; the ship in flight is not touched.
  ownedShips_.erase(it);
  return true;
}

bool CharacterComponent::TakeNewShip(const std::shared_ptr<ShipRecord>& record, const GameObjectHandle& station) {
  const auto* dock = station.GetInterfacePlain<ILocation>();
  // All conditions are checked before anything changes, so a refusal here leaves the location and
  // the ship as they were. The location object that held the last ship must be going live or
  // later, as the new ship is spawned there.
  if (record == nullptr || record->hullName.IsEmpty() || dock == nullptr || !shipLocation_.IsGoingLiveOrLater()) {
    return false;
  }
  // The copies allow a step back if the new ship cannot be made, since the lines below overwrite
  // both.
  const commander::LocationRecord before = location_;
  const GameObjectHandle oldShip = currentShip_;
  const BodyFrameLocation place = dock->GetLocation();
  // A dock without a set place leaves the frame at its earlier value.
  if (place.IsSet()) {
    location_.frame.frameKey = place.bodyAddress;
    location_.frame.matrix = place.Frame();
  }
  location_.docked = true;
  location_.items.clear();
  location_.bodyKey[0] = location_.bodyKey[1] = 0;
  // This has to come before SpawnShip, which passes location_, with the hull and modules in it, to
  // the builder.
  SetShipRecord(*record);
  if (builder_ != nullptr) builder_->ReleaseShip();
  currentShip_.Reset();
  SpawnShip(GameObjectHandle(), shipLocation_, GetOwnerHandle(), false);
  // The attempt failed: location and ship handle return to the copies taken above, and the caller
  // gets false.
  if (!currentShip_.IsSet()) {
    location_ = before;
    currentShip_ = oldShip;
    ObjectLogFormat(0, "CharacterComponent: no ship of %s could be made; the old ship stays", record->hullName.Text());
    return false;
  }
  ObjectLogFormat(1, "CharacterComponent: ship %s of %s taken at %s", currentShip_.GetDebugName().Text(),
                  record->hullName.Text(), station.GetDebugName().Text());
  return true;
}

bool CharacterComponent::UpdateOwnedShip(uint32_t shipId, uint64_t marketId, uint64_t systemAddress) {
  for (ShipSummary& ship : ownedShips_) {
    if (ship.id != shipId) continue;
    // Only the noted whereabouts of the stored ship change; an unknown id changes nothing and
    // returns false.
    ship.lastMarketId = marketId;
    ship.lastSystemAddress = systemAddress;
    return true;
  }
  return false;
}

void CharacterComponent::TakeRecordTables(const CommanderRecord& record) {
  activeBounties_ = record.activeBounties;
  inactiveBounties_ = record.inactiveBounties;
  // The tables are replaced, not merged. The fines are rebuilt entry by entry, so the old ones
  // have to go first or factions missing from the record would stay.
  activeFines_.clear();
  inactiveFines_.clear();
  fineTotal_ = 0;
  for (const auto& [faction, fine] : record.activeFines) {
    activeFines_[faction] = CharacterFine{fine.value, fine.flag, fine.expires};
    // The total is built again from active fines alone; the inactive loop below leaves it out on
    // purpose of that rule.
    fineTotal_ = SaturatedSum(fineTotal_, fine.value);
  }
  for (const auto& [faction, fine] : record.inactiveFines) {
    inactiveFines_[faction] = CharacterFine{fine.value, fine.flag, fine.expires};
  }
  ownedShips_ = record.ships;
  systemPermits_ = record.systemHyperspacePermits;
  regionPermits_ = record.regionHyperspacePermits;
  MarkDirty();
}

// --- deaths ------------------------------------------------------------------------

void CharacterComponent::ReportDeath(const GameObjectHandle& killer) {
  // Without an id no report is sent, and PollDeathRequest answers true for the same reason, so a
  // caller that waits is not held up.
  if (!HasCommanderId()) return;
  uint64_t killerId = ~0ull;
  std::vector<uint64_t> wanted;
  // A killer that is not a player character leaves the id at all bits set, the value for none.
  if (const auto* other = killer.GetInterface<IPlayerCharacter>()) killerId = other->GetCommanderId();
  deathRequest_ = std::make_unique<CommanderDeathRequest>(this);
  deathRequest_->Send(WebRequestParams::CommanderDeath(PrefixOf(commanderId_), killerId, wanted));
}

// True means there is nothing left to wait for, not that the report succeeded. *succeeded is
// written only when a request exists and has ended, so the caller should set it beforehand.
bool CharacterComponent::PollDeathRequest(bool* succeeded) {
  if (!HasCommanderId()) return true;
  if (deathRequest_ == nullptr) return true;
  // Update runs only for a request that is pending and not finished; one that has ended or is not
  // pending counts as done.
  if (!deathRequest_->IsFinished() && deathRequest_->IsPending() && !deathRequest_->Update()) return false;
  if (succeeded != nullptr) *succeeded = deathRequest_->Succeeded();
  return true;
}

// --- statistics and the frame ----------------------------------------------------

void CharacterComponent::RequestStatsUpdate() {
  // A wanted update goes out without waiting for the interval to pass.
  if (kind_ != 0 && HasCommanderId() && (statsAge_ > kStatsInterval || statsUpdateWanted_)) {
    // A second request would replace the one in flight and lose its reply.
    if (statsRequest_ != nullptr && statsRequest_->IsPending()) return;
    statsUpdateWanted_ = false;
    statsRequest_ = std::make_unique<CommanderStatsRequest>(this);
    statsRequest_->Send(WebRequestParams::WithPrefix(PrefixOf(commanderId_)));
    // A negative age marks a fetch in flight: PollStats looks at the request only while the age is
    // below 0, and the interval test above cannot pass in that time.
    statsAge_ = -1.0f;
    return;
  }
  statsUpdateWanted_ = false;
  // A character that cannot ask starts its age again. One that can keeps
  // aging until the interval has passed, however often it is polled, and a
  // fetch in flight (age below 0) keeps its reply.
  if (kind_ == 0 || !HasCommanderId()) statsAge_ = 0.0f;
}

void CharacterComponent::PollStats(float seconds) {
  if (statsAge_ < 0.0f) {
    // A negative age without a request has nothing to wait for, so aging starts again at 0.
    if (statsRequest_ == nullptr) {
      statsAge_ = 0.0f;
      return;
    }
    if (!statsRequest_->IsFinished() && !statsRequest_->Update()) return;
    statsUpdateWanted_ = false;
    // The age restarts on failure too, so the next try waits for the interval again unless an
    // update is wanted. The groups and medals of the last good reply then stay. After a success in
    // a frame of 0.016 seconds the age is 0.016.
    statsAge_ = 0.0f;
    if (statsRequest_->Succeeded()) {
      medals_.clear();
      ReadStatsReply(statsRequest_->GetReplyText(), statGroups_);
      statsAge_ += seconds;
    }
    return;
  }
  statsAge_ += seconds;
}

void CharacterComponent::PollDanger() {
  const auto* danger = currentShip_.GetLiveInterface<IShipDangerState>();
  // Without a live ship the last known state is kept, and nothing is sent.
  if (danger == nullptr) return;
  const bool inDanger = danger->IsInDanger();
  // Only a change is reported, so a fight that lasts many frames sends one request when it begins
  // and one when it ends.
  if (inDanger == inDanger_) return;
  inDanger_ = inDanger;
  if (kind_ != 0 && HasCommanderId()) {
    SendOneShot(WebRequestContext(this), "1.5/vantor/commander",
                WebRequestParams::CommanderDangerState(PrefixOf(commanderId_), inDanger));
  }
}

void CharacterComponent::AdoptPeerIdentity() {
  if (peerRecord_ == nullptr || !peerRecord_->ready || identityFlag_ || !currentShip_.IsSet()) return;
  // Set before the id is checked, so the record is looked at once, even if it turns out to carry
  // no commander id.
  identityFlag_ = true;
  const PlayerPeerRecord& peer = *peerRecord_;
  if (peer.commanderId == ~0ull) return;
  peerName_ = peer.name;
  peerCommanderId_ = peer.commanderId;
  // A report goes out only when the peer's name or id differs from this character's own. The
  // peer's values are stored either way.
  if (peerName_ != name_ || peerCommanderId_ != commanderId_) {
    if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) {
      telemetry->PostEventCode(kPeerIdentityEventCode,
                               PeerIdentityReport(commanderId_, name_, peerCommanderId_, peerName_,
                                                  peer.hasMachine ? peer.machineAddress : 0, peer.serverAddress));
    }
  }
  for (const oStringA& permit : peer.permitNames) peerPermits_.emplace_back(permit);
}

bool CharacterComponent::Update(float seconds) {
  // The live ship's place is kept each frame: a save after it has gone (at
  // quit the ship is killed before the character saves; a lost server takes
  // it first) still holds where it was.
  if (currentShip_.IsLive()) KeepShipState();
  PollDanger();
  AdoptPeerIdentity();
  // i moves on only past a crime that is still in flight. When entry 1 of 3 is done and erased,
  // the old entry 2 slides into its place and is looked at next.
  for (size_t i = 0; i < pendingCrimes_.size();) {
    CrimeCommitRequest& crime = *pendingCrimes_[i];
    if (!crime.IsFinished() && !crime.Update()) {
      ++i;
      continue;
    }
    // A failed request is dropped without a correction, so the provisional amounts stay booked.
    if (crime.Succeeded()) {
      ApplyCrimeReply(crime.GetReplyText(), crime.factionId, crime.provisionalFine, crime.provisionalBounty);
    }
    pendingCrimes_.erase(pendingCrimes_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  PollStats(seconds);
  return false;
}

// --- commander records -------------------------------------------------------------

namespace {

// The last market's id serves as the body key, and a null items pointer clears the location's
// items.
void PlaceAtDock(CharacterComponent& character, const CommanderRecord& record, const std::vector<uint8_t>* items) {
  character.SetLocationToBody(record.lastSystem, record.lastSystemKey, record.lastMarket, true, items);
}

}  // namespace

void ApplyCommanderRecord(CharacterComponent& character, const CommanderRecord& record) {
  commander::LocationRecord location;
  // The saved place is used only when the system part of its frame key is the commander's current
  // system; otherwise the location keeps its default frame.
  if ((record.transform.frameKey & commander::LocationRecord::kSystemMask) == record.currentSystem) {
    location.frame = record.transform;
  }
  location.items = record.dockedState;
  location.shipRecord = record.currentShip;
  if (record.currentShip != nullptr) {
    location.hullName = record.currentShip->hullName;
    location.moduleBlock = record.currentShip->modules;
  }
  character.SetLocation(location);
  // A saved place is where the next location opens, as the flow's start
  // place is for a commander without one.
  if (location.IsSet()) {
    // Taken from the local copy, which still has the saved frame; PlaceAtDock below empties the
    // character's own.
    character.SetJumpDestination(BodyReference(BodyAddress(location.BodyAddress()), location.frame.matrix));
  }
  // Docking comes after SetLocation because it replaces the frame and the body key, while the
  // hull, modules and ship record set above remain.
  if (record.docked) PlaceAtDock(character, record, &record.dockedState);
  character.SetInDangerOrDead(record.inDangerOrDead);
  character.TakeRecordTables(record);
}

void ReapplyCommanderRecord(CharacterComponent& character, const CommanderRecord& record) {
  // The character is put at its last market whatever the record's docked flag says, and without
  // dock items. The jump destination and the danger flag are left alone, unlike in
  // ApplyCommanderRecord.
  PlaceAtDock(character, record, nullptr);
  // A record without a ship leaves the present ship data in the location.
  if (record.currentShip != nullptr) character.SetShipRecord(*record.currentShip);
  character.TakeRecordTables(record);
}
