/*
 * Connects the migration step machine to the transport, the server links and the island claims.
 * Incoming messages and the client's own requests are put in the queue, and a frame subscription
 * then drives the steps, which call back into this component as their host. StartRequest fills the
 * source machine, the target link and the list of claims to move; the later steps work from these
 * until ReleaseRequest empties them. The order therefore matters: the other host calls rely on
 * what StartRequest chose.
 */
#include "game/gameflow/island_migration_component.h"

#include <unordered_map>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/xml/xml_document.h"

IslandMigrationComponent::IslandMigrationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

const UpdatePass<IslandMigrationComponent, &IslandMigrationComponent::slot_, float, &IslandMigrationComponent::Update>
    IslandMigrationComponent::kPass;

// The slot is a member, so it has to leave the hub before the component's memory goes.
IslandMigrationComponent::~IslandMigrationComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void IslandMigrationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IslandMigrationComponent>(registry, this, clearing);
  RegisterInterface<IAdminStartSink>(registry, this, clearing);
}

void IslandMigrationComponent::OnAttached() {
  ServerAdminRegister* reg = Register();
  // Attaching a second time keeps the first registration instead of adding another handler.
  if (reg == nullptr || registration_ != nullptr) return;
  registration_ = NamedRegistration::To(reg, "Migrate", this);
}

void IslandMigrationComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// Tests the queue and not the outcome of the last request: a refused duplicate still leaves
// earlier requests that need updates.
void IslandMigrationComponent::SubscribeWhilePending() {
  if (migration_.HasPendingRequests()) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

bool IslandMigrationComponent::QueueRequest(const MigrationRequest& request) {
  const bool queued = migration_.QueueRequest(request);
  SubscribeWhilePending();
  return queued;
}

bool IslandMigrationComponent::RequestServerChange(const ServerEndpoint& to) {
  MachineFor(to);
  const bool queued = migration_.RequestServerChange(to);
  SubscribeWhilePending();
  return queued;
}

void IslandMigrationComponent::OnAdminStart(const oNet2::MachineHandle& sender, uint16_t result) {
  // Between requests there is no target, so a late result from an earlier one counts as coming
  // from another machine and is ignored.
  migration_.OnAdminStart(target_ != nullptr && sender == target_->Machine(), result);
}

void IslandMigrationComponent::OnServerMessage(ServerAdmin* context, const XmlElement& root) {
  oStringA from;
  // The sender's address is only for the log; a message without a context is still read and
  // queued.
  if (context != nullptr) {
    const oNet2::Address a = context->GetOwnerHandle().GetAuthorityMachine().GetAddress();
    from = EndpointText(ServerEndpoint{a.ipv4, a.port});
  }
  ObjectLogFormat(1, "Received migration message from: %s", from.Text());
  QueueRequest(MigrationRequestFromNotice(ReadMigrationNotice(root)));
}

oNet2::MachineHandle IslandMigrationComponent::MachineFor(const ServerEndpoint& endpoint) const {
  // The leading colons pick the free function; without them the name would resolve to this member.
  // A component without an owner passes a null context.
  return ::MachineFor(GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr, endpoint);
}

void IslandMigrationComponent::MoveServerMachineTo(const oNet2::MachineHandle& machine) {
  oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
  if (context == nullptr) return;
  if (oNet2::Transport* transport = context->GetTransport()) transport->SetServerMachine(machine);
  context->SetIdProviderMachine(machine);
}

// Without a login service all three strings are empty, which the step machine takes as unavailable
// credentials and answers by clearing its queue.
void IslandMigrationComponent::GetCredentials(oStringA* machineId, oStringA* machineToken, oStringA* authToken) {
  const auto* login = LookupInterface<oWeb::IWebApiLogin>();
  *machineId = login != nullptr ? login->GetMachineId() : oStringA();
  *machineToken = login != nullptr ? login->GetMachineToken() : oStringA();
  *authToken = login != nullptr ? login->GetAuthToken() : oStringA();
}

// Chooses source and target by the request's kind, sends the login and collects the claims to
// move. On false the step machine pops the request and goes on to the next.
bool IslandMigrationComponent::StartRequest(const MigrationRequest& request) {
  ServerAdminRegister* reg = Register();
  if (reg == nullptr) return false;
  oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  // Reset here as well as in ReleaseRequest, because a refused request is popped without a release
  // and would leave its values behind.
  sourceIsPrimary_ = false;
  objects_.clear();
  oStringA id, token, auth;
  GetCredentials(&id, &token, &auth);
  const ServerLinkRef primary = reg->GetPrimaryServerLink();
  // Shared by the branches so that each can choose when to log in; the single-island branch first
  // checks that it has claims and can refuse without contacting the target.
  auto login = [&]() {
    target_ = reg->GetOrCreateLink(MachineFor(request.to));
    target_->SendLogin(id, token, auth, false);
  };
  if (request.kind == kMigrationPrimaryChange) {
    // A primary change carries no source address, so the source is the machine the transport uses
    // as its server now.
    source_ = transport != nullptr ? transport->GetServerMachine() : oNet2::MachineHandle();
    login();
    sourceIsPrimary_ = true;
  } else if (request.kind == 1) {
    objects_ = reg->FindClaimsByObject(request.island);
    if (objects_.empty()) {
      ObjectLogFormat(1, "Island migration request received for 0x%016llx but player has exited the island.",
                      static_cast<unsigned long long>(request.island));
      return false;
    }
    // Whether the island is the player's current location is the location
    // side's to say; without it the primary server stays.
    source_ = MachineFor(request.from);
    login();
  } else {
    source_ = MachineFor(request.from);
    login();
    const ServerLinkRef rescue = reg->GetRescueServerLink();
    // The rescue link is separate from the primary one and follows the move by itself, even when
    // the request is then refused because nothing else is hosted on the source.
    if (rescue != nullptr && rescue->Machine() == source_) reg->SetRescueServerLink(target_);
    sourceIsPrimary_ = primary != nullptr && primary->Machine() == source_;
    // The claim list is still empty at this point, so this call can only switch the primary link.
    // The claims are collected next and change links once the target's admin start succeeds.
    if (request.kind == 0) MoveObjectsToTargetLink();
    objects_ = reg->FindClaimsByMachine(source_);
    if (!sourceIsPrimary_ && objects_.empty()) {
      ObjectLogFormat(1,
                      "Island migration request received for %s but player has nothing (except possibly the rescue "
                      "server) hosted there.",
                      source_.GetName().Text());
      return false;
    }
  }
  // The machines are switched once the login has been sent, without waiting for it to succeed.
  if (sourceIsPrimary_ && target_ != nullptr) MoveServerMachineTo(target_->Machine());
  return true;
}

int32_t IslandMigrationComponent::PollLogin() {
  // No target reads as disconnected, which ends the request at the next poll.
  return target_ != nullptr ? static_cast<int32_t>(target_->PollLogin()) : 0;
}

void IslandMigrationComponent::ClaimIslands() {
  ServerAdmin* admin = target_ != nullptr ? target_->Admin() : nullptr;
  ServerAdminRegister* reg = Register();
  std::vector<uint32_t> entries;
  std::vector<IslandClaimInfo> infos;
  for (const IslandClaimRef& claim : objects_) {
    // The two lists run in parallel: the same index in both belongs to the same claim.
    entries.push_back(claim->Id());
    infos.push_back(claim->Info());
  }
  std::vector<IslandClaimObject> claimObjects;
  if (reg != nullptr) {
    // Machine -> commander id of the players this client knows.
    std::unordered_map<const oNet2::Machine*, uint64_t> commanders;
    if (const auto* data = LookupInterface<ICommanderDataService>()) {
      std::vector<GameObjectHandle> players = data->GetPlayerObjects();
      players.push_back(data->GetCommanderObject());
      for (const GameObjectHandle& player : players) {
        GameObject* object = GameObject::FromHandle(player);
        auto* character =
            object != nullptr
                ? static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>()))
                : nullptr;
        if (character == nullptr) continue;
        // All bits set stands for a player whose commander id is not known.
        commanders[player.GetAuthorityMachine().Get()] =
            character->HasCommanderId() ? character->GetCommanderId() : ~0ull;
      }
    }
    reg->EnumerateResources([&](uint32_t, ResourceRecord& record) {
      IslandClaimObject object;
      object.ref = record.grantedId;
      object.refSlot = record.slot;
      object.id = record.groupId;
      object.name = record.subgroup;
      object.p = record.firstAmount;
      object.q = record.secondAmount;
      object.flag = record.useLocalMachine;
      object.r = ~0ull;
      auto first = commanders.find(record.machine.Get());
      // The machine is tested as well as the lookup, because a player without an authority machine
      // is stored under a null key that a record without a machine would otherwise match.
      if (record.machine && first != commanders.end()) object.r = first->second;
      object.s = ~0ull;
      claimObjects.push_back(object);
    });
  }
  // Without an admin nothing is sent, and the step machine waits for its timer to run out.
  if (admin != nullptr) admin->ClaimIslands(source_, entries, infos, claimObjects);
}

void IslandMigrationComponent::MoveObjectsToTargetLink() {
  ServerAdminRegister* reg = Register();
  if (sourceIsPrimary_ && reg != nullptr) reg->SetPrimaryServerLink(target_);
  // Each claim keeps its id and sessions; only the link changes, so its later updates and release
  // go to the target's admin.
  for (const IslandClaimRef& claim : objects_) claim->SetLink(target_);
}

void IslandMigrationComponent::RearmResourceRequests() {
  if (ServerAdminRegister* reg = Register()) reg->RestartResourceTimers();
}

void IslandMigrationComponent::Revert() { MoveServerMachineTo(source_); }

void IslandMigrationComponent::ReleaseRequest() {
  source_.Release();
  objects_.clear();
  sourceIsPrimary_ = false;
  target_.reset();
}

void IslandMigrationComponent::Log(const oStringA& line) { ObjectLogWrite(1, line); }
