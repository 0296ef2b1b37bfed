/*
 * Takes a location from its island claim to its active life and keeps the server and the other
 * machines informed of its position, area and load. The frame update follows the stage: wait for
 * an admin and a ready star system, claim an island, wait for its sessions, then pause until
 * activation. A location that skips the claim gets an empty one and is ready at once. Each session
 * is held as a current and a next value; they differ only while a switch is under way, and the
 * switch completes when the directory reports nothing pending.
 */
#include "game/gameflow/location.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "game/gameflow/location_directory.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/node_transforms.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_services.h"

namespace {

const UpdatePass<Location, &Location::updateSlot_, float, &Location::Update> kLocationUpdatePass;

DoubleTransform ToPlacement(const BodyFrameLocation& location) {
  DoubleTransform placement;
  placement.frameKey = location.bodyAddress;
  placement.matrix = location.Frame();
  return placement;
}

double Distance(const oVector3d& a, const oVector3d& b) {
  const double x = a.x - b.x;
  const double y = a.y - b.y;
  const double z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// Keeps bad values out of the stored positions. With a NaN in one, every distance comparison would
// be false and movement would no longer trigger an area update.
bool IsFinite(const oVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint32_t SystemIndexOf(const BodyFrameLocation& location) { return location.System().SystemIndex(); }

// Null both when the handle yields no object and when the object lacks the interface, so callers
// need a single test.
template <class I>
I* ObjectInterface(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  return object != nullptr ? object->ProvideInterface<I>() : nullptr;
}

}  // namespace

Location::Location(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

Location::~Location() {
  Unsubscribe();
  // A reference is still held here if the location ends while it was waiting for its star system.
  if (starSystem_ != nullptr) starSystem_->Release();
  // The claim is shared and can outlive the location, and it stores listeners as plain pointers.
  if (island_ != nullptr) island_->RemoveListener(this);
}

void Location::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHostedLocation>(registry, this, clearing);
  RegisterInterface<IPadReservationService>(registry, &reservations_, clearing);
}

// GatherChangesAsAuthority marks these same four variables; one added here must be added there to
// be marked with them.
void Location::RegisterVariables(MessageDispatcher& dispatcher) {
  location_.ownerName = kClassName;
  dispatcher.AddVariable(UniversalAddressType::Get(), &location_);
  dispatcher.AddVariable(MakeReplicatedVariable(&open_));
  dispatcher.AddVariable(&load_);
  dispatcher.AddVariable(MakeReplicatedVariable(&player_));
  RegisterReservationMethods(dispatcher);
}

// Sets up a request, its answer and a release as three remote calls. The number sent with a
// request comes back in the answer and ties the two together, so several requests can be open at
// once.
void Location::RegisterReservationMethods(MessageDispatcher& dispatcher) {
  using RequestArgs = std::function<void(const oNet2::MachineHandle&, const uint32_t&, const uint64_t&, const oStringA&,
                                         const std::vector<int32_t>&)>;
  reserveCall_ = dispatcher.AddRemoteHandler<oNet2::MachineHandle, uint32_t, uint64_t, oStringA, std::vector<int32_t>>(
      1, kRouteAuthority,
      RequestArgs([this](const oNet2::MachineHandle& requester, const uint32_t& number, const uint64_t& objectId,
                         const oStringA& key, const std::vector<int32_t>& values) {
        // The value stays -1 unless Decide fills it in, and it is sent with the answer either way.
        int32_t value = -1;
        const bool granted = reservations_.Decide(objectId, key, values, &value);
        const oNetObjectContext* context = GetOwnerHandle().GetContextLink();
        // A requester on this machine is answered directly, as is any requester when there is no
        // context or answer call to send through.
        if (context == nullptr || context->IsLocal(requester) || reserveAnswer_ == nullptr) {
          reservations_.Answer(number, granted, value);
        } else {
          reserveAnswer_->SendToAny(requester, number, granted, value);
        }
      }));
  reserveAnswer_ = dispatcher.AddRemoteHandler<uint32_t, bool, int32_t>(
      1, kRouteAuthority,
      std::function<void(const uint32_t&, const bool&, const int32_t&)>(
          [this](const uint32_t& number, const bool& granted, const int32_t& value) {
            reservations_.Answer(number, granted, value);
          }));
  releaseCall_ = dispatcher.AddRemoteHandler<uint64_t, oStringA, int32_t>(
      1, kRouteAuthority,
      std::function<void(const uint64_t&, const oStringA&, const int32_t&)>(
          [this](const uint64_t& objectId, const oStringA& key, const int32_t& value) {
            reservations_.Free(objectId, key, value);
          }));
  reservations_.SetSenders(
      [this](uint32_t number, uint64_t objectId, const oStringA& key, const std::vector<int32_t>& values) {
        const oNetObjectContext* context = GetOwnerHandle().GetContextLink();
        const oNet2::MachineHandle local = context != nullptr ? context->LocalMachine() : oNet2::MachineHandle();
        // A true result means the request is decided here and answered at once; otherwise the
        // answer arrives later through the answer call.
        if (reserveCall_->Call(local, number, objectId, key, values)) {
          int32_t value = -1;
          const bool granted = reservations_.Decide(objectId, key, values, &value);
          reservations_.Answer(number, granted, value);
        }
      },
      [this](uint64_t objectId, const oStringA& key, int32_t value) {
        if (releaseCall_->Call(objectId, key, value)) reservations_.Free(objectId, key, value);
      });
}

ILocationDirectory* Location::Directory() const { return LookupInterface<ILocationDirectory>(); }

// The slot knows whether it is listed (joining or leaving twice is
// nothing), so the location leaves the frame hub however its update ended.
void Location::Subscribe() { SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kLocationUpdatePass); }

void Location::Unsubscribe() { SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kLocationUpdatePass); }

// --- Start and stop ------------------------------------------------------------------

void Location::OnAttached() {
  // A data block that is absent or too short leaves the parameters at their initial values, since
  // a partial copy would mix the two.
  if (Data() != nullptr && DataBytes() >= sizeof(LocationParameters)) {
    std::memcpy(&params_, Data(), sizeof(params_));
  }
  const GameObjectHandle owner = GetOwnerHandle();
  localAuthority_ = owner.HasLocalAuthority();
  reservations_.SetAuthority(localAuthority_);
  // Only a replicated object with local authority goes through the claim stages, so it starts its
  // updates now. The rest fall through to an empty claim and need no updates before activation.
  if (!owner.IsNullOrLocalOnly() && localAuthority_) {
    Subscribe();
    return;
  }
  if (auto* islands = LookupInterface<ServerAdminRegister>()) island_ = islands->CreateEmptyClaim();
  stage_ = kLocationWaitToActivate;
}

// Holds the start-up back until the island's sessions have been taken, or passes at once for a
// location with an empty claim.
bool Location::ReadinessPhase1(ReadinessReporter&) { return stage_ == kLocationWaitToActivate; }

bool Location::ReadinessPhase4(ReadinessReporter&) {
  Unsubscribe();
  ReleaseIsland();
  return true;
}

void Location::OnActivated() {
  if (ILocationDirectory* directory = Directory()) directory->Register(*this);
  stage_ = kLocationActive;
  // Joins the hub again, because the updates ended when the claim was answered or, for an empty
  // claim, had never begun.
  Subscribe();
}

void Location::OnDeactivated() {
  reservations_.Clear();
  ReleaseIsland();
  if (primarySession_.IsSet()) primarySession_.LeaveLocalMachine();
  Unsubscribe();
  if (ILocationDirectory* directory = Directory()) directory->Unregister(*this);
}

// Runs from both ReadinessPhase4 and OnDeactivated; the null test makes the second call do
// nothing. The listener is removed first so that the claim cannot call back while it is being
// given up.
void Location::ReleaseIsland() {
  if (island_ == nullptr) return;
  island_->RemoveListener(this);
  if (ILocationDirectory* directory = Directory()) directory->ReleaseIsland(island_);
  island_.reset();
}

void Location::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&location_);
  dispatcher->MarkChanged(&open_);
  dispatcher->MarkChanged(&load_);
  dispatcher->MarkChanged(&player_);
}

void Location::OnVariablesReceived() {
  // The value comes from another machine and is later rounded to an integer, which has no defined
  // result for NaN or infinity.
  if (!std::isfinite(load_)) load_ = 0.0f;
  UpdateOverlaps();
}

void Location::OnAuthorityGained() {
  // The reservation service keeps its own copy of the authority flag, so both have to change
  // together here and in OnAuthorityLost.
  localAuthority_ = GetOwnerHandle().HasLocalAuthority();
  reservations_.SetAuthority(localAuthority_);
}

void Location::OnAuthorityLost() {
  localAuthority_ = false;
  reservations_.SetAuthority(false);
}

// --- IHostedLocation -------------------------------------------------------------------

void Location::SetLocation(const GameObjectHandle& anchor, const BodyFrameLocation& frame, uint32_t claimA,
                           uint32_t claimB, bool cruising, bool hasDockingBays, const std::vector<uint32_t>& bays) {
  anchor_ = anchor;
  location_.value = frame;
  claimA_ = claimA;
  claimB_ = claimB;
  cruising_ = cruising;
  hasDockingBays_ = hasDockingBays;
  dockingBays_ = bays;
}

// The open flag is replicated, so the owner is marked only when it really changes. The closed flag
// is not among the registered variables and serves the description: Close(false) reads as
// "closing" until a later Close(true) makes it "closed".
void Location::Close(bool closed) {
  if (open_) {
    open_ = false;
    GetOwner()->MarkDirty();
  }
  closed_ = closed;
}

void Location::Open() {
  if (open_) return;
  open_ = true;
  GetOwner()->MarkDirty();
}

oNet2::MachineHandle Location::GetAuthorityMachine() const { return GetOwnerHandle().GetAuthorityMachine(); }

oStringA Location::Describe() const {
  oStringA islandText;
  if (island_ != nullptr) {
    islandText.Format("0x%08x", island_->Id());
  } else {
    islandText = oStringA("(none)");
  }
  const char* stage = open_ ? LocationStageName(stage_) : (closed_ ? "closed" : "closing");
  const oNet2::MachineHandle machine = GetAuthorityMachine();
  const oStringA machineName = machine ? machine.GetName() : oStringA();
  oStringA text;
  text.Format("H%s [Stage = %s] -> %s  load=%.2f(%s)", islandText.Text(), stage, machineName.Text(),
              static_cast<double>(load_), unsettledTime_ > kUnsettledShown ? "Y" : "n");
  return text;
}

void Location::OnIslandClaimed(IslandClaim& claim) {
  // WaitForIsland polls for the same answer, so whichever comes first moves the stage on and this
  // test stops the other. It also ignores a claim that has since been replaced.
  if (stage_ != kLocationWaitForIsland || island_.get() != &claim) return;
  TakeIslandSessions();
  stage_ = kLocationWaitToActivate;
  // Leaves the hub here, as the update would have done by returning true.
  Unsubscribe();
}

// --- Stages ----------------------------------------------------------------------------

StarSystem* Location::LookUpSystem() {
  auto* kilnstar = LookupInterface<IKilnstar>();
  if (kilnstar == nullptr) return nullptr;
  const SystemAddress system = location_.value.System();
  StarSystemRef ref = kilnstar->GetStarSystem(system, 2, static_cast<uint32_t>(system.Value()),
                                              static_cast<uint32_t>(system.Value() >> 32));
  StarSystem* found = ref.Get();
  // The local reference ends with this function, so one more is taken for the caller, who must
  // release it.
  if (found != nullptr) found->AddRef();
  return found;
}

void Location::TakeIslandSessions() {
  // Current and next are set to the same session, so SessionSwitch does not take the first
  // sessions for a change.
  primarySession_ = nextPrimarySession_ = island_->IslandSession();
  secondarySession_ = nextSecondarySession_ = island_->WakeSession();
  if (primarySession_.IsSet()) primarySession_->AddObject(GetOwnerHandle());
}

// Fills the record from the parameters, the local player and the game mode. Services that are
// absent leave fallback values, so a claim can be built in any case.
IslandClaimInfo Location::BuildClaim(const PreallocationRecord& registration) {
  IslandClaimInfo claim;
  claim.a = params_.innerAreaRadius;
  claim.b = params_.outerAreaRadius;
  claim.c = params_.radius;
  // Copies the constant's bit pattern as it is; an assignment would convert its numeric value
  // instead.
  std::memcpy(&claim.d, &kClaimDistanceBits, sizeof(claim.d));
  claim.e = ~0ull;
  if (const auto* players = LookupInterface<IPlayerService>()) {
    GameObjectHandle character;
    if (players->GetLocalCharacter(&character)) {
      if (const auto* player = character.GetInterfacePlain<IPlayerCharacter>()) claim.e = player->GetCommanderId();
    }
  }
  const auto* flow = LookupInterface<IMainGameFlow>();
  const uint32_t mode = flow != nullptr ? flow->GetMatchMakingMode() : 0;
  const uint32_t group = flow != nullptr ? flow->GetMatchMakingGroup() : 0;
  // Mode 2 gives all bits set, mode 1 the group number and other modes zero. With mode 1 and group
  // 77 the value is 77 and the telemetry text reads "mode=1&id=77".
  claim.f = mode == 2 ? ~0ull : (mode == 1 ? static_cast<uint64_t>(group) : 0);
  claim.g = 0;
  // The second claim value takes the upper half: 5 and 2 give 0x0000000200000005.
  claim.h = static_cast<uint64_t>(claimA_) | (static_cast<uint64_t>(claimB_) << 32);
  claim.i = cruising_;
  claim.j = hasDockingBays_ && !registration.IsComplete();
  if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) {
    oStringA text;
    text.Format("mode=%u", mode);
    if (mode == 1) {
      oStringA id;
      id.Format("&id=%llu", static_cast<unsigned long long>(claim.f));
      text += id;
    }
    telemetry->PostEventCode(kClaimModeEvent, text);
  }
  return claim;
}

// A location that is not cruising uses its own frame; a cruising one is expressed relative to the
// system's primary body. On failure the output is left untouched, and callers try again on a later
// frame.
bool Location::ComputeFrame(BodyFrameLocation* out) {
  if (!cruising_) {
    if (!IsFiniteTransformD(location_.value.Frame())) return false;
    *out = location_.value;
    return true;
  }
  StarSystem* system = starSystem_ != nullptr ? starSystem_ : nullptr;
  StarSystem* looked = system == nullptr ? LookUpSystem() : nullptr;
  if (looked != nullptr) system = looked;
  bool made = false;
  auto* kilnstar = LookupInterface<IKilnstar>();
  const SystemBodyRef primary = system != nullptr ? system->GetPrimaryBody() : SystemBodyRef();
  if (primary && kilnstar != nullptr) {
    const BodyReference body(primary->Address(), oMatrix44d::Identity());
    const oMatrix44d frame = kilnstar->TransformBetween(location_.value.ToReference(), body);
    BodyFrameLocation result = location_.value;
    result.bodyAddress = primary->Address().Value();
    result.SetFrame(frame);
    if (IsFiniteTransformD(result.Frame())) {
      *out = result;
      made = true;
    }
  }
  // Only a reference taken in this call is released; the one in starSystem_ belongs to
  // WaitForAdmin.
  if (looked != nullptr) looked->Release();
  return made;
}

// Starts from the parameters and only ever widens them: an inner radius of 500 with rigs reporting
// 300 and 800 becomes 800. Without a live anchor the parameters stand as they are.
void Location::ComputeArea(float* inner, float* outer) const {
  *inner = params_.innerAreaRadius;
  *outer = params_.outerAreaRadius;
  if (!anchor_.IsLive()) return;
  for (const GameObjectHandle& linked : anchor_.CollectSubsidiaries()) {
    // Only objects this machine has authority over count towards the area.
    if (!linked.HasLocalAuthority()) continue;
    const auto* rig = ObjectInterface<IKinematicRigRange>(linked);
    if (rig == nullptr || rig->IsExcludedFromRange()) continue;
    *inner = std::max(*inner, rig->GetRangeFactor().x());
    *outer = std::max(*outer, rig->GetRangeMinimum().x());
  }
}

oStringA Location::LocationText() {
  oStringA name("notready");
  if (auto* access = LookupInterface<SystemAccess>()) {
    SystemRequestRef request = access->GetSystem(location_.value.System());
    // The state is read again on the next line, so a name that resolves at once already appears in
    // this text. Until then it reads "notready".
    if (request && request->State() == SystemRequest::kUnresolved) request->Resolve();
    if (request && request->State() == SystemRequest::kResolved) name = request.GetName();
  }
  oStringA text;
  text.Format("System:%d(%s) Body:%d Pos:(%lg,%lg,%lg) %s", static_cast<int>(SystemIndexOf(location_.value)),
              name.Text(), static_cast<int>(location_.value.BodyId()), location_.value.position[0],
              location_.value.position[1], location_.value.position[2], cruising_ ? "cruising" : "");
  return text;
}

// Makes the claim once an admin and a ready star system exist. False means that something is not
// there yet and the next frame tries again from the top.
bool Location::WaitForAdmin() {
  auto* admins = LookupInterface<ServerAdminRegister>();
  if (admins == nullptr || admins->GetServerAdmin() == nullptr) return false;
  // Every attempt looks the system up afresh and takes a new reference, so the one from the
  // previous frame has to go first.
  if (starSystem_ != nullptr) starSystem_->Release();
  starSystem_ = LookUpSystem();
  if (starSystem_ == nullptr || starSystem_->GetState() != StarSystem::kReady || starSystem_->MadeLevel() < 2) {
    return false;
  }
  BodyFrameLocation frame;
  if (!ComputeFrame(&frame)) return false;  // retried next frame
  stage_ = kLocationWaitForIsland;
  // Records the sizes the claim itself carries, so AreaUpdate measures growth and shrinkage
  // against what the server was told.
  sentInner_ = params_.innerAreaRadius;
  sentOuter_ = params_.outerAreaRadius;

  PreallocationRecord registration;
  if (hasDockingBays_) {
    uint64_t stationId = 0;
    auto* kilnstar = LookupInterface<IKilnstar>();
    const StarSystem::BodyMap& bodies = starSystem_->Bodies();
    for (const auto* node = bodies.First(); node != nullptr && kilnstar != nullptr; node = bodies.Next(node)) {
      const SystemBody* body = node->value;
      if (body == nullptr || body->Kind() != kBodyStation) continue;
      const BodyReference record(body->Address(), body->GetFrame());
      // The first station found within range is taken; if none is, the id stays zero.
      if (kilnstar->DistanceBetween(location_.value.ToReference(), record, nullptr) < kDockingStationRange) {
        stationId = static_cast<const StationBody*>(body)->stationId;
        break;
      }
    }
    // The bay numbers are sent as raw bytes, four to a bay, so three bays make 12. An empty list
    // skips the copy because its data pointer may be null.
    std::vector<uint8_t> bytes(dockingBays_.size() * sizeof(uint32_t));
    if (!bytes.empty()) std::memcpy(bytes.data(), dockingBays_.data(), bytes.size());
    registration = PreallocationRecord(stationId, oStringA("DockingBays"), bytes, 1, 1, true);
  }
  const IslandClaimInfo claim = BuildClaim(registration);
  IslandClaimRef island = admins->ClaimIsland(ToPlacement(frame), claim, registration);
  // A location listens to one claim at a time, so it leaves the earlier claim before the pointer
  // is replaced.
  if (island_ != nullptr) island_->RemoveListener(this);
  island_ = island;
  if (island_ != nullptr) island_->AddListener(this);
  ObjectLogWrite(1, LocationText());
  starSystem_->Release();
  starSystem_ = nullptr;
  return true;
}

void Location::WaitForIsland(bool* done) {
  auto* admins = LookupInterface<ServerAdminRegister>();
  if (admins == nullptr || admins->GetServerAdmin() == nullptr) {
    *done = true;
    return;
  }
  if (island_ == nullptr || !island_->IsClaimed()) return;
  TakeIslandSessions();
  stage_ = kLocationWaitToActivate;
  *done = true;
}

// True takes the location off the frame hub, false keeps it there for the next frame.
bool Location::Update(float dt) {
  switch (stage_) {
    case kLocationWaitForAdmin: {
      if (!WaitForAdmin()) return false;
      bool done = false;
      // Checked in the same frame because the listener joins only after the claim is made: an
      // answer that came before that would bring no callback.
      WaitForIsland(&done);
      return done;
    }
    case kLocationWaitForIsland: {
      bool done = false;
      WaitForIsland(&done);
      return done;
    }
    case kLocationActive:
      // ActiveUpdate returns nothing and reports its end through this member, so it is cleared
      // before each run.
      activeDone_ = false;
      ActiveUpdate(dt);
      return activeDone_;
    default:
      return true;
  }
}

// --- Active ----------------------------------------------------------------------------

void Location::UpdateOverlaps() {
  // The reference is held across the directory's work so that the system cannot go away during it,
  // and is released at the end.
  StarSystem* system = LookUpSystem();
  const oVector3d position{location_.value.position[0], location_.value.position[1], location_.value.position[2]};
  // A position that is not finite leaves the last good one in place, and movement is measured from
  // that.
  if (IsFinite(position)) lastPosition_ = position;
  if (ILocationDirectory* directory = Directory()) directory->UpdateOverlaps(*this);
  if (system != nullptr) system->Release();
}

void Location::ActiveUpdate(float dt) {
  if (!localAuthority_) {
    LoadRelay(dt);
  } else {
    const auto* frameObject = ObjectInterface<IBodyFrameObject>(anchor_);
    const SystemBodyRef body = anchor_.IsLive() && frameObject != nullptr ? frameObject->GetBody() : SystemBodyRef();
    // Without a body there is no frame to work in, so the rest of the frame's work, including the
    // load report and the unsettled time, is skipped.
    if (!body) return;
    const BodyFrameLocation anchored = frameObject->GetFrameLocation();
    if (anchored.IsSet()) location_.value = anchored;
    // Follows the anchor's "Location" node. The location's frame is carried through the body's,
    // the node is expressed relative to the result, and the last product brings it back into the
    // body's frame. Only the origin is taken from it; the orientation stays as it was.
    const oMatrix44d world = frame_maths::Multiply(location_.value.Frame(), body->GetFrame());
    const auto* nodes = ObjectInterface<INodeTransforms>(anchor_);
    const oMatrix44d node =
        nodes != nullptr ? frame_maths::DoubleFrame(nodes->GetNodeTransform("Location")) : oMatrix44d::Identity();
    const oMatrix44d relative = frame_maths::RelativeTo(node, world);
    const oVector3d position = frame_maths::Origin(frame_maths::Multiply(relative, location_.value.Frame()));
    if (IsFinite(position)) {
      location_.value.position[0] = position.x;
      location_.value.position[1] = position.y;
      location_.value.position[2] = position.z;
    }
    UpdateOverlaps();

    auto* admins = LookupInterface<ServerAdminRegister>();
    const bool hasAdmin = admins != nullptr && admins->GetServerAdmin() != nullptr;
    if (!hasAdmin) {
      const auto* flow = LookupInterface<IMainGameFlow>();
      // Online, an open location without an admin stops its updates here. Offline it carries on,
      // since no admin is expected there.
      if (flow != nullptr && flow->IsOnline() && open_) {
        activeDone_ = true;  // the update reports done
        return;
      }
    } else if (island_ != nullptr) {
      AreaUpdate(dt);
    }
    // Runs after AreaUpdate, which notices a new session and fills in the change records that are
    // published here.
    SessionSwitch();
    LoadReport(dt);
  }
  // The unsettled time is the time the primary session has spent not
  // settling (no join pending, no object expected or still being built),
  // and also while there is none: how long the location has been steady,
  // which is what makes it a candidate to take load from a busier one.
  if (!primarySession_.IsSettling()) unsettledTime_ += dt;
}

// Tells the server when the place or size has changed enough, then looks for a new island session
// on the claim. The sent values change only after an update goes out, so differences build up
// against what was last sent and not against the previous frame.
void Location::AreaUpdate(float dt) {
  areaTimer_ = std::max(0.0f, areaTimer_ - dt);
  const uint32_t body = location_.value.BodyId();
  const uint32_t systemIndex = SystemIndexOf(location_.value);
  const bool placeChanged = body != sentBody_ || systemIndex != sentSystemIndex_;
  const auto* flow = LookupInterface<IMainGameFlow>();
  const uint32_t mode = flow != nullptr ? flow->GetMatchMakingMode() : 0;
  const double moved = Distance(lastPosition_, sentPosition_);
  BodyFrameLocation frame;
  if (cruising_) {
    // Distance alone counts only once the timer has fallen below 25, while a new body or system is
    // reported without waiting. ComputeFrame stands last so that it runs only when there is
    // something to send.
    if (mode != 0 && ((moved > kLightMinute && areaTimer_ < 25.0f) || placeChanged) && ComputeFrame(&frame)) {
      double radius = kAstronomicalUnit;
      GameObjectHandle ship;
      if (const auto* player = player_.GetInterfacePlain<IPlayerCharacter>()) ship = player->GetCurrentShip();
      if (const auto* cruise = ObjectInterface<ISupercruise>(ship)) {
        // The radius is at least kAstronomicalUnit and grows with the ship's look-ahead distance
        // when that is larger.
        radius = std::max(radius, static_cast<double>(cruise->GetLookAheadDistance(40.0f)));
      }
      island_->UpdateArea(ToPlacement(frame), 0.0f, static_cast<float>(radius));
      sentBody_ = body;
      sentSystemIndex_ = systemIndex;
      sentPosition_ = lastPosition_;
      areaTimer_ = kAreaPeriod;
    }
  } else {
    float inner = 0.0f;
    float outer = 0.0f;
    ComputeArea(&inner, &outer);
    // Growth is sent at once, shrinkage only when the timer has reached zero. If outer goes from
    // 1000 to 1200 the update leaves this frame; a return to 1000 waits out the period, so a size
    // that swings back and forth does not send every frame.
    const bool grew = inner > sentInner_ || outer > sentOuter_;
    const bool shrank = (inner < sentInner_ || outer < sentOuter_) && areaTimer_ == 0.0f;
    if ((moved > params_.resendDistance || placeChanged || grew || shrank) && ComputeFrame(&frame)) {
      island_->UpdateArea(ToPlacement(frame), inner, outer);
      sentBody_ = body;
      sentSystemIndex_ = systemIndex;
      sentPosition_ = lastPosition_;
      sentInner_ = inner;
      sentOuter_ = outer;
      areaTimer_ = kAreaPeriod;
      ObjectLogWrite(1, LocationText());
    }
  }
  GetOwner()->AddReplicationUrgency(dt, 1.0f);

  // The claim's session is picked up only when no switch is under way, so a newer one waits until
  // the current switch has finished.
  if (nextPrimarySession_ == primarySession_) nextPrimarySession_ = island_->IslandSession();
  if (nextPrimarySession_ != primarySession_ && nextPrimarySession_.IsSet()) {
    if (primarySession_.IsSet()) {
      // Objects this machine owns join the new session while the old one is still joined. This
      // repeats every frame until the switch completes, so objects added in the meantime come
      // along too.
      for (const GameObjectHandle& member : primarySession_->Objects()) {
        if (member.HasLocalAuthority()) nextPrimarySession_->AddObject(member);
      }
    }
    primaryChange_.changing = true;
    primaryChange_.oldSession = primarySession_;
    primaryChange_.newSession = nextPrimarySession_;
    secondaryChange_.changing = true;
    secondaryChange_.oldSession = secondarySession_;
    secondaryChange_.newSession = nextSecondarySession_;
  }
}

// Publishes both changes each frame until nobody holds them up, and only then leaves the old
// sessions and makes the next ones current.
void Location::SessionSwitch() {
  if (nextPrimarySession_ == primarySession_) return;
  ILocationDirectory* directory = Directory();
  // The count is cleared before publishing, so what is read below reflects this round alone.
  primaryChange_.pending = 0;
  if (directory != nullptr) directory->PublishSessionChange(*this, primaryChange_);
  primaryChange_.changing = false;
  secondaryChange_.pending = 0;
  if (directory != nullptr) directory->PublishSessionChange(*this, secondaryChange_);
  secondaryChange_.changing = false;
  // Either count being nonzero puts the switch off; the old sessions stay joined and the question
  // is asked again on a later frame.
  if (primaryChange_.pending != 0 || secondaryChange_.pending != 0) return;
  if (primarySession_.IsSet()) primarySession_.LeaveLocalMachine();
  // The secondary session may be the same before and after, and leaving it then would drop a
  // session that stays in use.
  if (secondarySession_.IsSet() && secondarySession_ != nextSecondarySession_) secondarySession_.LeaveLocalMachine();
  primarySession_ = nextPrimarySession_;
  secondarySession_ = nextSecondarySession_;
  // The change records hold session handles of their own, which would otherwise keep referring to
  // the old session after the switch.
  primaryChange_.oldSession.Release();
  primaryChange_.newSession.Release();
  secondaryChange_.oldSession.Release();
  secondaryChange_.newSession.Release();
}

// Works out this machine's load once per period and publishes it through the replicated value and
// the transport's own table.
void Location::LoadReport(float dt) {
  loadTimer_ -= dt;
  if (loadTimer_ >= 0.0f) return;
  oNetObjectContext* context = GetOwner()->GetContext();
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  float load = 0.0f;
  if (transport != nullptr) {
    const uint32_t traffic = transport->SentTotals().AverageLast(12, 0);
    const uint32_t ticks = transport->UpdateRing().AverageLast(12, 0);
    // With forced ticks the traffic average is used as it is; otherwise it is divided by the tick
    // average. No ticks leaves the load at zero and avoids a division by zero.
    if (transport->ForcesTick()) {
      load = static_cast<float>(traffic);
    } else if (ticks != 0) {
      load = static_cast<float>(traffic) / static_cast<float>(ticks);
    }
    // Below 30 ticks the figure is scaled up to what 30 would give: traffic 6000 over 20 ticks is
    // 300, which becomes 450.
    if (ticks != 0 && ticks < 30) load = load * 30.0f / static_cast<float>(ticks);
  }
  load_ = load;
  loadTimer_ = kLoadPeriod;
  if (transport != nullptr) {
    transport->RecordMachineLoad(GetAuthorityMachine(), static_cast<uint32_t>(std::floor(load_)));
  }
  GetOwner()->MarkDirty();
}

// The counterpart of LoadReport on machines without authority: it measures nothing and records the
// replicated load against the authority's machine.
void Location::LoadRelay(float dt) {
  loadTimer_ -= dt;
  if (loadTimer_ >= 0.0f) return;
  oNetObjectContext* context = GetOwner()->GetContext();
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  // Negative and non-finite values become zero, because converting them to an unsigned integer
  // below would be undefined.
  const float load = std::isfinite(load_) && load_ > 0.0f ? load_ : 0.0f;
  if (transport != nullptr) {
    transport->RecordMachineLoad(GetAuthorityMachine(), static_cast<uint32_t>(std::floor(load)));
  }
  loadTimer_ = kLoadPeriod;
}
