/*
 * Keeps the links to server machines, picks one as primary and sends island claims, mission
 * requests and resource requests through that link's admin. A link goes from login sent to joined
 * to admin registered, and until the last step there is no admin and requests fail at once.
 * Mission and resource requests share one pool of ids: the entry is stored under its id before the
 * send, and the answer fills it, erases it and gives the id back. Links, claims and resource
 * records belong to their holders, with the register keeping raw pointers, so whichever side dies
 * first must clear the other's pointer. Update renews granted server resources as their timers run
 * out, and XML server messages go to the handler registered for their root element's name.
 */
#include "game/gameflow/server_admin_register.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/server_admin_letters.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/interfaces/named_frames.h"
#include "src/core/xml/xml_document.h"

namespace {

// "loginSuperceded": the web API session ends.
class SupersededHandler final : public IServerMessageHandler {
 public:
  explicit SupersededHandler(const ComponentBase* owner) : owner_(owner) {}
  void OnServerMessage(ServerAdmin*, const XmlElement&) override {
    // The login service is looked up when the message arrives, so a missing service makes the
    // message do nothing.
    if (auto* login = owner_->LookupInterface<oWeb::IWebApiLogin>()) login->ForcedLogout();
  }

 private:
  // Not owned. The register drops this handler first in its destructor, so the pointer stays good
  // for as long as the handler can be called.
  const ComponentBase* owner_;
};

}  // namespace

namespace {

// The low 32 bits of an address, as the log lines show objects.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

oStringA AddressText(const oNet2::MachineHandle& machine) {
  // An empty handle falls back to a default address instead of being asked for one. The top byte
  // of ipv4 is printed first, so 0x0A there starts the text with 10.
  const oNet2::Address a = machine ? machine.GetAddress() : oNet2::Address();
  return oStringA::FromFormat("%d.%d.%d.%d:%d", static_cast<int>(a.ipv4 >> 24), static_cast<int>((a.ipv4 >> 16) & 255),
                              static_cast<int>((a.ipv4 >> 8) & 255), static_cast<int>(a.ipv4 & 255),
                              static_cast<int>(a.port));
}

}  // namespace

// --- ServerLink ------------------------------------------------------------------

ServerLink::ServerLink(ServerAdminRegister* owner, const oNet2::MachineHandle& machine)
    : owner_(owner), machine_(machine) {}

ServerLink::~ServerLink() {
  loginLetter_.Cancel();
  loginLetter_.Reset();
  // The session must be left before the link goes, because session_ is the link's own record of
  // having joined it.
  if (session_.IsSet()) session_.LeaveLocalMachine();
  // owner_ is null when the register was destroyed first. ForgetLink finds the entry through
  // machine_, so it has to run while that member is still intact.
  if (owner_ != nullptr) owner_->ForgetLink(this);
  if (machine_ && !machine_.IsLocal()) machine_.RequestClose(0, oStringA(kCloseReason));
}

oStringA ServerLink::AddressText() const { return ::AddressText(machine_); }

void ServerLink::SendLogin(const oStringA& machineId, const oStringA& machineToken, const oStringA& authToken,
                           bool rescue) {
  // A second call does nothing until Restart has put the link back to kNotStarted, so one login
  // runs at a time.
  if (state_ != kNotStarted) return;
  oNetObjectContext* context = owner_ != nullptr ? owner_->Context() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport != nullptr) transport->BeginConnect(machine_);
  // Set before the letter goes out, because OnServerMachineJoined accepts a join only from a link
  // in kLoginSent.
  state_ = kLoginSent;
  if (context != nullptr) {
    loginLetter_ = SendStartServerAdmin(*context, machine_, machineId, machineToken, authToken, rescue);
  }
  if (transport != nullptr) transport->Introduce(machine_);
}

// Resets the link in place, so holders keep the same object. machine_, owner_ and the entry in
// links_ are left alone, and the next SendLogin goes to the same machine.
void ServerLink::Restart() {
  loginLetter_.Reset();
  if (session_.IsSet()) session_.LeaveLocalMachine();
  session_.Release();
  // RegisterServerAdminFor refuses a link that already has an admin, so this must be cleared
  // before a fresh login can end in a registration.
  admin_ = nullptr;
  state_ = kNotStarted;
  disconnectReason_ = 0;
  spent_ = false;
}

uint32_t ServerLink::PollLogin() {
  if (state_ == kLoginSent && loginLetter_) {
    const uint32_t letter = loginLetter_.GetState();
    // A finished letter does not advance the state. The step to kJoined is made by
    // OnServerMachineJoined, so the poll goes on returning kLoginSent until the join comes in.
    if (letter == oNet2::kLetterDone) {
      loginLetter_.Reset();
    } else if (letter == oNet2::kLetterCancelled || letter == oNet2::kLetterFailed) {
      loginLetter_.Reset();
      state_ = kFailed;
    }
  }
  return state_;
}

// --- ServerAdminRegister ------------------------------------------------------------

ServerAdminRegister::ServerAdminRegister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ServerAdminRegister::~ServerAdminRegister() {
  // Goes first, while handlers_ and registrations_ are still whole, because its destructor
  // unregisters from both.
  superseded_.reset();
  // Registrations that outlive the register forget it.
  for (NamedRegistration* registration : registrations_) registration->owner_ = nullptr;
  registrations_.clear();
  if (listening_ != nullptr) listening_->RemoveDisconnectListener(this);
  // The slot is cleared only if it still holds this register; a listener set later by someone else
  // stays.
  if (startListening_ != nullptr && startListening_->ServerAdminStartListener() == this) {
    startListening_->SetServerAdminStartListener(nullptr);
  }
  // Links and claims may outlive the register: they forget it.
  primary_.reset();
  rescue_.reset();
  // Runs after the two references above are dropped: a link that dies there erases itself from
  // links_, which would invalidate the iterator if it happened inside this loop.
  for (auto& [machine, link] : links_) link->owner_ = nullptr;
  for (auto& [id, claim] : claims_) claim->owner_ = nullptr;
  // primary_ is already empty, so GetServerAdmin returns null and a granted record destroyed here
  // leaves the lists without sending a cancel.
  recorded_.reset();
  for (auto& [id, record] : allocations_) record->owner_ = nullptr;
  allocations_.clear();
  // A record can be in several lists or in just one: a fresh request sits only in allocations_, a
  // granted local slot only in resources_. Each list is therefore walked, and clearing owner_
  // twice does no harm.
  for (ResourceRecord* record : resources_) record->owner_ = nullptr;
  for (ResourceRecord* record : watched_) record->owner_ = nullptr;
  for (auto& [id, record] : machineResources_) record->owner_ = nullptr;
}

void ServerAdminRegister::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ServerAdminRegister>(registry, this, clearing);
  RegisterInterface<IServerAdminNotices>(registry, this, clearing);
  // The missions interface is served by the member missionRequests_, the other three by the
  // register itself, so all of these pointers end with the register.
  RegisterInterface<IMissionServerRequests>(registry, &missionRequests_, clearing);
  RegisterInterface<IServerMessageNames>(registry, this, clearing);
}

oNetObjectContext* ServerAdminRegister::Context() const {
  return GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
}

void ServerAdminRegister::OnAttached() {
  // Each step checks whether it was done before, so attaching again adds no second handler or
  // listener. The handler needs no context and is registered before the context check.
  if (superseded_ == nullptr) {
    superseded_ = std::make_unique<NamedRegistration>(this, oStringA("loginSuperceded"),
                                                      std::make_unique<SupersededHandler>(this));
  }
  oNetObjectContext* context = Context();
  if (context == nullptr) return;
  if (listening_ == nullptr && context->GetTransport() != nullptr) {
    // The transport is remembered so that the destructor removes the listener from the same object
    // it was added to.
    listening_ = context->GetTransport();
    listening_->AddDisconnectListener(this);
  }
  // The start listener slot is taken only when free, and startListening_ records that this
  // register took it.
  if (startListening_ == nullptr && context->ServerAdminStartListener() == nullptr) {
    context->SetServerAdminStartListener(this);
    startListening_ = context;
  }
  const oNet2::MachineHandle provider = context->GetIdProvider().GetProviderMachine();
  // Assigned directly and not through SetPrimaryServerLink, so no telemetry event is posted and
  // the transport is not redirected; the link may still be waiting for its login.
  if (provider) primary_ = GetOrCreateLink(provider);
}

// --- Links ---------------------------------------------------------------------------

ServerLinkRef ServerAdminRegister::FindLink(const oNet2::MachineHandle& machine) const {
  auto it = links_.find(machine.Get());
  if (it == links_.end()) return nullptr;
  // The map holds no reference: a link being destroyed has left it already.
  return it->second->weak_from_this().lock();
}

ServerLinkRef ServerAdminRegister::GetOrCreateLink(const oNet2::MachineHandle& machine) {
  if (ServerLinkRef link = FindLink(machine)) {
    // A server that went away and is named again is logged in to afresh.
    if (link->spent_) link->Restart();
    return link;
  }
  ServerLinkRef link = std::make_shared<ServerLink>(this, machine);
  // Only a raw pointer is stored, so the link lives as long as some caller keeps the returned
  // reference, and its destructor removes this entry.
  links_[machine.Get()] = link.get();
  return link;
}

void ServerAdminRegister::MachineDisconnected(uint32_t machineIndex, uint32_t code) {
  for (auto& [machine, link] : links_) {
    if (link->machine_ && link->machine_.GetIndex() == machineIndex) {
      link->disconnectReason_ = static_cast<int32_t>(code);
      // The link is only marked here, keeping its state and admin; GetOrCreateLink does the
      // restart when the machine is asked for again. A link that never started has nothing to
      // undo.
      if (link->state_ != ServerLink::kNotStarted) link->spent_ = true;
    }
  }
}

void ServerAdminRegister::ForgetLink(ServerLink* link) {
  auto it = links_.find(link->machine_.Get());
  // The pointer is compared so that a link can remove only its own entry, not that of another link
  // stored under the same machine.
  if (it != links_.end() && it->second == link) links_.erase(it);
}

ServerLinkRef ServerAdminRegister::RegisterServerAdmin(ServerAdmin& admin) {
  return RegisterServerAdminFor(admin.GetOwnerHandle().GetAuthorityMachine(), admin);
}

ServerLinkRef ServerAdminRegister::RegisterServerAdminFor(const oNet2::MachineHandle& machine, ServerAdmin& admin) {
  ServerLinkRef link = FindLink(machine);
  // Null tells the caller that the machine has no link or that its link already has an admin. The
  // link's state is not tested, so an admin may register before the join was seen.
  if (link == nullptr || link->admin_ != nullptr) return nullptr;
  if (ObjectLogEnabled(2)) {
    ObjectLogFormat(2, "in serverlinkregister %08x, register server admin %08x", Word(this), Word(&admin));
  }
  link->admin_ = &admin;
  link->state_ = ServerLink::kAdminRegistered;
  // Covers a link made primary before its admin existed; SetPrimaryServerLink covers the opposite
  // order.
  if (link == primary_) admin.SetPrimaryLink(true);
  return link;
}

void ServerAdminRegister::OnServerAdminStart(const oNet2::MachineHandle& sender, uint64_t sessionId, bool flag) {
  OnServerMachineJoined(sender, sessionId, flag ? 1u : 0u);
}

void ServerAdminRegister::OnServerMachineJoined(const oNet2::MachineHandle& machine, uint64_t sessionId,
                                                uint32_t extra) {
  ServerLinkRef link = FindLink(machine);
  // Joins from unknown machines and repeated joins are dropped here: after the first one the state
  // is kJoined, so the session is entered once per login.
  if (link == nullptr || link->state_ != ServerLink::kLoginSent) return;
  oNetObjectContext* context = Context();
  if (context == nullptr) return;
  SessionHandle session = context->FindOrCreateSession(sessionId, oStringA("Server (unspecified)"));
  session.JoinLocalMachine();
  session.AddMachine(machine);
  // Kept so that Restart and the link's destructor can leave the session again.
  link->session_ = session;
  link->state_ = ServerLink::kJoined;
  // The listener is told last, when the link already shows kJoined and holds its session.
  if (linkListener_ != nullptr) linkListener_->OnServerMachineJoined(machine, sessionId, extra);
}

void ServerAdminRegister::SetPrimaryServerLink(const ServerLinkRef& link) {
  // Nothing to do when the link is already primary with a registered admin. The same link without
  // an admin still runs through, and points the transport and id provider at its machine again.
  if (link != nullptr && link == primary_ && link->state_ == ServerLink::kAdminRegistered) return;
  // The old admin loses the flag before the new one gets it, so the two are not marked primary
  // together.
  if (primary_ != nullptr && primary_->admin_ != nullptr) primary_->admin_->SetPrimaryLink(false);
  // A null link only clears the primary; the transport's server machine and the id provider keep
  // their last values.
  if (link != nullptr) {
    oNetObjectContext* context = Context();
    if (context != nullptr) {
      if (oNet2::Transport* transport = context->GetTransport()) {
        transport->BeginConnect(link->machine_);
        transport->SetServerMachine(link->machine_);
      }
      context->SetIdProviderMachine(link->machine_);
    }
    const oStringA address = link->AddressText();
    if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) {
      telemetry->PostEventCode(kPrimaryServerEvent, oStringA("ip=") + address);
    }
    ObjectLogFormat(1, "New Primary Server: %s", address.Text());
  }
  primary_ = link;
  if (primary_ != nullptr && primary_->admin_ != nullptr) primary_->admin_->SetPrimaryLink(true);
}

void ServerAdminRegister::SetRescueServerLink(const ServerLinkRef& link) {
  // Unlike a new primary, a rescue link is only logged and held: transport, id provider and admin
  // flags stay as they are. Null is accepted and logs the default address.
  ObjectLogFormat(1, "New Rescue Server: %s",
                  ::AddressText(link != nullptr ? link->machine_ : oNet2::MachineHandle()).Text());
  rescue_ = link;
}

// Null both without a primary link and while its login is still running. Every request method in
// this class tests for that null before it sends.
ServerAdmin* ServerAdminRegister::GetServerAdmin() const { return primary_ != nullptr ? primary_->admin_ : nullptr; }

bool ServerAdminRegister::CheckForDisconnect() const {
  if (primary_ == nullptr) return true;
  switch (primary_->state_) {
    case ServerLink::kLoginSent:
    case ServerLink::kJoined:
      return false;
    case ServerLink::kAdminRegistered:
      // A registered state whose admin pointer has gone counts as a disconnect.
      return GetServerAdmin() == nullptr;
    default:
      // kNotStarted and kFailed end up here. The line is written on every call, so a caller that
      // polls will repeat it in the log.
      ObjectLogFormat(1, "Disconnect reason = %d", primary_->disconnectReason_);
      return true;
  }
}

int32_t ServerAdminRegister::GetDisconnectReason() const {
  return primary_ != nullptr ? primary_->disconnectReason_ : 0;
}

// --- Islands -------------------------------------------------------------------------

IslandClaimRef ServerAdminRegister::ClaimIsland(const DoubleTransform& placement, const IslandClaimInfo& info,
                                                const PreallocationRecord& record) {
  // The reference is copied into the claim below, which keeps the link alive for as long as the
  // claim exists.
  ServerLinkRef link = primary_;
  ServerAdmin* admin = link != nullptr ? link->admin_ : nullptr;
  if (admin == nullptr) {
    ObjectLogWrite(1, oStringA(kNoServerAdmin));
    return nullptr;
  }
  uint32_t id;
  if (!freeClaimIds_.empty()) {
    // freeClaimIds_ is a min-heap, so the smallest free id is used first: with 5 and 3 free, 3 is
    // moved to the back and taken. nextClaimId_ grows only when nothing is free. ForgetClaim must
    // push with the same comparison or the order breaks.
    std::pop_heap(freeClaimIds_.begin(), freeClaimIds_.end(), std::greater<uint32_t>());
    id = freeClaimIds_.back();
    freeClaimIds_.pop_back();
  } else {
    id = nextClaimId_++;
  }
  IslandClaimRef claim = std::make_shared<IslandClaim>(id);
  claim->owner_ = this;
  claim->placement_ = placement;
  claim->info_ = info;
  claim->preallocation_ = record;
  claim->link_ = link;
  // Entered before the request is sent, so that IslandClaimed can find the claim by its id. The
  // map does not own it.
  claims_[id] = claim.get();
  // A complete preallocation is reported to the admin ahead of the claim that refers to it.
  if (record.IsComplete()) admin->RecordPreallocation(record);
  if (ObjectLogEnabled(2)) {
    ObjectLogFormat(2, "Claiming island via ServerAdmin=%08x from SAR=%08x, SIR=%08x", Word(admin), Word(this),
                    Word(&claims_));
  }
  admin->ClaimIsland(id, placement, info, record);
  return claim;
}

IslandClaimRef ServerAdminRegister::CreateEmptyClaim() {
  // Counts as claimed from the start and has no owner or entry in claims_, so FindClaim cannot
  // return it and no server notice reaches it.
  IslandClaimRef claim = std::make_shared<IslandClaim>(0);
  claim->info_.d = 30000001024.0f;
  claim->info_.e = ~0ull;
  claim->info_.f = ~0ull;
  claim->claimed_ = true;
  return claim;
}

void ServerAdminRegister::ForgetClaim(IslandClaim* claim) {
  auto it = claims_.find(claim->id_);
  // Without the pointer check, a claim that is not the one stored under this id would free an id
  // still in use, and two claims could then share it.
  if (it == claims_.end() || it->second != claim) return;
  claims_.erase(it);
  freeClaimIds_.push_back(claim->id_);
  std::push_heap(freeClaimIds_.begin(), freeClaimIds_.end(), std::greater<uint32_t>());
}

IslandClaimRef ServerAdminRegister::FindClaim(uint32_t id) const {
  auto it = claims_.find(id);
  if (it == claims_.end()) return nullptr;
  return it->second->weak_from_this().lock();
}

std::vector<IslandClaimRef> ServerAdminRegister::FindClaimsByObject(uint64_t sessionId) const {
  std::vector<IslandClaimRef> found;
  for (const auto& [id, claim] : claims_) {
    // Claims that have no island session yet are passed over before the id is read.
    if (!claim->island_.IsSet() || claim->island_.GetId() != sessionId) continue;
    if (IslandClaimRef ref = claim->weak_from_this().lock()) found.push_back(std::move(ref));
  }
  return found;
}

std::vector<IslandClaimRef> ServerAdminRegister::FindClaimsByMachine(const oNet2::MachineHandle& machine) const {
  std::vector<IslandClaimRef> found;
  for (const auto& [id, claim] : claims_) {
    // Matches the machine of the link the claim was sent through, which may no longer be the
    // primary one.
    if (claim->link_ == nullptr || claim->link_->machine_ != machine) continue;
    if (IslandClaimRef ref = claim->weak_from_this().lock()) found.push_back(std::move(ref));
  }
  return found;
}

// --- Messages, values and clock samples ---------------------------------------------------

void ServerAdminRegister::DispatchServerMessage(ServerAdmin* context, const oStringA& xml) {
  // Text that does not parse or has no root element is dropped without notice. The name of the
  // root element alone decides which single handler is called.
  XmlDocument document;
  if (!document.Parse(xml, nullptr) || document.Root() == nullptr) return;
  auto it = handlers_.find(document.Root()->GetNameField().Text());
  if (it != handlers_.end() && it->second != nullptr) it->second->OnServerMessage(context, *document.Root());
}

void ServerAdminRegister::RegisterMessageHandler(const oStringA& name, IServerMessageHandler* handler) {
  // One handler per name: a later registration replaces the earlier one, and the earlier one gets
  // no further messages.
  handlers_[name.Text()] = handler;
}

void ServerAdminRegister::UnregisterMessageHandler(const oStringA& name) { handlers_.erase(name.Text()); }

void ServerAdminRegister::UnregisterMessageHandler(const oStringA& name, IServerMessageHandler* handler) {
  auto it = handlers_.find(name.Text());
  // Removes the name only if this handler still holds it. If A registered, then B took the name
  // over, A's removal leaves B in place.
  if (it != handlers_.end() && it->second == handler) handlers_.erase(it);
}

NamedRegistration::NamedRegistration(ServerAdminRegister* owner, const oStringA& name,
                                     std::unique_ptr<IServerMessageHandler> handler)
    : owner_(owner), name_(name), handler_(std::move(handler)) {
  // With no owner or an empty name the object stays inert, and the destructor makes the same test,
  // so the two conditions must stay alike.
  if (owner_ == nullptr || name_.IsEmpty()) return;
  // The registration puts itself in the table and passes messages on to handler_. The entry in
  // registrations_ lets a dying register clear owner_ here.
  owner_->RegisterMessageHandler(name_, this);
  owner_->registrations_.insert(this);
}

NamedRegistration::~NamedRegistration() {
  if (owner_ == nullptr || name_.IsEmpty()) return;
  owner_->UnregisterMessageHandler(name_, this);
  owner_->registrations_.erase(this);
}

// The function is wrapped twice: Call turns it into a handler, and Held hides the registration
// behind the returned type. The handler stays registered until the returned object is destroyed,
// so a caller that ignores the result unregisters at once. A null or empty name or an empty
// function gives null.
std::unique_ptr<ServerMessageRegistration> ServerAdminRegister::RegisterMessage(const char* name, Handler handler) {
  if (name == nullptr || name[0] == '\0' || !handler) return nullptr;
  class Call final : public IServerMessageHandler {
   public:
    explicit Call(Handler handler) : handler_(std::move(handler)) {}
    void OnServerMessage(ServerAdmin* context, const XmlElement& root) override {
      (void)context;
      handler_(root);
    }

   private:
    Handler handler_;
  };
  class Held final : public ServerMessageRegistration {
   public:
    explicit Held(std::unique_ptr<NamedRegistration> registration) : registration_(std::move(registration)) {}

   private:
    std::unique_ptr<NamedRegistration> registration_;
  };
  return std::make_unique<Held>(
      std::make_unique<NamedRegistration>(this, oStringA(name), std::make_unique<Call>(std::move(handler))));
}

std::unique_ptr<NamedRegistration> NamedRegistration::To(ServerAdminRegister* owner, const char* name,
                                                         IServerMessageHandler* target) {
  class Forward final : public IServerMessageHandler {
   public:
    explicit Forward(IServerMessageHandler* to) : to_(to) {}
    void OnServerMessage(ServerAdmin* context, const XmlElement& root) override { to_->OnServerMessage(context, root); }

   private:
    // Not owned: the target has to outlive the registration, which calls it for each message of
    // that name.
    IServerMessageHandler* to_;
  };
  return std::make_unique<NamedRegistration>(owner, oStringA(name), std::make_unique<Forward>(target));
}

void NamedRegistration::OnServerMessage(ServerAdmin* context, const XmlElement& root) {
  if (handler_ != nullptr) handler_->OnServerMessage(context, root);
}

void ServerAdminRegister::RemoveTrackedValue(uint32_t value) {
  auto it = std::find(trackedValues_.begin(), trackedValues_.end(), value);
  // Takes out the first match only; a value stored twice needs two calls.
  if (it != trackedValues_.end()) trackedValues_.erase(it);
}

void ServerAdminRegister::AddListener(IServerAdminRegisterListener* listener) {
  // Listeners are kept in a set, so adding one twice still gives one call per notice and needs one
  // removal.
  if (listener != nullptr) listeners_.insert(listener);
}

bool ServerAdminRegister::RemoveListener(IServerAdminRegisterListener* listener) {
  return listeners_.erase(listener) != 0;
}

void ServerAdminRegister::NotifyListeners(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  // A listener may leave (or make another leave) while it is told: the pass
  // walks a copy and asks the set before each call.
  const std::vector<IServerAdminRegisterListener*> pass(listeners_.begin(), listeners_.end());
  for (IServerAdminRegisterListener* listener : pass) {
    // Removal takes effect at once, while a listener added during the pass is not in the copy and
    // waits for the next notice.
    if (listeners_.count(listener) != 0) listener->OnRegisterNotice(a, b, c, d, e);
  }
}

// Built with an explicit length, so a zero character inside the name is part of the key; HasName
// and RemoveName must build theirs the same way.
void ServerAdminRegister::AddName(const oStringA& name) { names_.insert(std::string(name.Text(), name.Length())); }

bool ServerAdminRegister::HasName(const oStringA& name) const {
  return names_.count(std::string(name.Text(), name.Length())) != 0;
}

bool ServerAdminRegister::RemoveName(const oStringA& name) {
  return names_.erase(std::string(name.Text(), name.Length())) != 0;
}

void ServerAdminRegister::AddClockSampleSink(oWeb::IClockSampleSink* sink) {
  if (sink != nullptr) sinks_.insert(sink);
}

void ServerAdminRegister::RemoveClockSampleSink(oWeb::IClockSampleSink* sink) { sinks_.erase(sink); }

void ServerAdminRegister::DispatchClockSample(const oTime& t0, const oTime& t1, const oTime& t2, const oTime& t3) {
  // Walks the set itself and not a copy as NotifyListeners does, so a sink must not remove itself
  // from inside AddClockSample.
  for (oWeb::IClockSampleSink* sink : sinks_) sink->AddClockSample(t0, t1, t2, t3);
}

// --- Mission requests -----------------------------------------------------------------------

MissionRequestRef ServerAdminRegister::StartRequest(RequestTable& table, const char* failure,
                                                    const std::function<void(ServerAdmin&, uint32_t)>& send) {
  auto result = std::make_shared<MissionRequestResult>();
  ServerAdmin* admin = GetServerAdmin();
  // Id 0 means no id: it stands for a missing admin as well as for an allocation that gave
  // nothing, and both end in the same failed result. The caller gets a result object either way,
  // not null.
  const uint32_t id = admin != nullptr ? requestIds_.Allocate() : 0;
  if (id == 0) {
    ObjectLogWrite(0, oStringA(failure));
    result->state = MissionRequestResult::kFailed;
    return result;
  }
  result->requestId = id;
  // Stored before the send, so the entry is already there when the answer looks for it.
  table[id] = result;
  // send is called here and not kept, which is why the callers' lambdas can capture their
  // arguments by reference.
  send(*admin, id);
  return result;
}

MissionRequestRef ServerAdminRegister::CreateMissionListRequest(uint32_t a, uint32_t b, uint64_t c) {
  // The two words travel as one 64-bit value, the first in the low half.
  const uint64_t ab = static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 32);
  return StartRequest(missionLists_, "FailedToConnect: in ServerAdminRegister::CreateMissionListRequest",
                      [&](ServerAdmin& admin, uint32_t id) { admin.RequestMissionList(id, ab, c); });
}

MissionRequestRef ServerAdminRegister::CreateMissionAcceptRequest(const MissionItemRecord& item,
                                                                  const std::vector<oStringA>& texts) {
  return StartRequest(missionAccepts_, "FailedToConnect: in ServerAdminRegister::CreateMissionAcceptRequest",
                      [&](ServerAdmin& admin, uint32_t id) { admin.RequestMissionAccept(id, item, texts); });
}

MissionRequestRef ServerAdminRegister::CreateMissionAccept2Request(const MissionItemRecord& item,
                                                                   const std::vector<oStringA>& texts) {
  // Uses a table of its own, which MissionProgressionResult, MissionProgressionUpdate and
  // MissionProgressionFailed all answer from; the first of them closes the request.
  return StartRequest(missionProgressions_, "FailedToConnect: in ServerAdminRegister::CreateMissionAcceptRequest",
                      [&](ServerAdmin& admin, uint32_t id) { admin.RequestMissionAccept2(id, item, texts); });
}

MissionRequestRef ServerAdminRegister::CreateMissionObjectQueryRequest(const oStringA& text) {
  return StartRequest(missionQueries_, "FailedToConnect: in ServerAdminRegister::CreateMissionObjectQueryRequest",
                      [&](ServerAdmin& admin, uint32_t id) { admin.RequestMissionObjectQuery(id, text); });
}

size_t ServerAdminRegister::PendingRequestCount() const {
  // Entries leave these tables when they are answered. Preallocation requests and watch renewals
  // sit in allocations_, which is not part of this sum.
  return missionLists_.size() + missionAccepts_.size() + missionProgressions_.size() + missionQueries_.size() +
         machineResources_.size() + namedResources_.size();
}

void ServerAdminRegister::Answer(RequestTable& table, uint32_t request,
                                 const std::function<void(MissionRequestResult&)>& fill) {
  auto it = table.find(request);
  // Unknown or already answered ids stop here, so an id is not released twice by a repeated
  // answer.
  if (it == table.end()) return;
  fill(*it->second);
  it->second->state = MissionRequestResult::kComplete;
  // The entry is erased before the id is released, so a new request given the same number cannot
  // meet the old entry.
  table.erase(it);
  requestIds_.Release(request);
}

void ServerAdminRegister::MissionListResult(uint32_t request, const RawArgumentBits& rest) {
  // Runs before Answer, because Answer releases the id. The typed result must leave its own table
  // while the number still belongs to this request. The other answer methods keep this order too.
  missionRequests_.OnListAnswer(request, rest);
  Answer(missionLists_, request, [&](MissionRequestResult& r) { r.reply = rest; });
}

bool ReadMissionAcceptOutcome(const RawArgumentBits& rest, bool* success, oStringA* reason) {
  // Same bound as for other raw answers: at most 32 bits for each word held.
  if (rest.bits > rest.words.size() * 32) return false;
  std::vector<uint32_t> words = rest.words;
  oBitStream stream(words.data(), rest.bits);
  std::vector<NamedItemList> lists;
  if (!RemoteArgument<std::vector<NamedItemList>>::Read(stream, lists)) return false;
  // The success flag, a 64-bit value, the reason and a 32-bit value.
  if (stream.BitsLeft() < 1 + 64 + 32 + 32) return false;
  *success = stream.ReadBool();
  // Read only to move the stream past it to the reason.
  uint64_t value = 0;
  RemoteArgument<uint64_t>::Read(stream, value);
  RemoteArgument<oStringA>::Read(stream, *reason);
  // The last value is checked for but not read. By now both outputs have been written, so the
  // caller may rely on them only when this returns true.
  return stream.BitsLeft() >= 32;
}

void ServerAdminRegister::MissionAcceptResult(uint32_t request, const RawArgumentBits& rest) {
  bool success = true;
  oStringA reason;
  // The outcome is decoded here just for the log line. An answer that does not read is still
  // passed on below, where the typed result gets marked as failed.
  if (ReadMissionAcceptOutcome(rest, &success, &reason) && !success) {
    ObjectLogFormat(1, "MissionAcceptResult failed : %s", reason.Text());
  }
  missionRequests_.OnAcceptAnswer(request, rest);
  Answer(missionAccepts_, request, [&](MissionRequestResult& r) { r.reply = rest; });
}

void ServerAdminRegister::MissionProgressionResult(uint32_t request, const RawArgumentBits& rest) {
  missionRequests_.OnUpdateAnswer(request, rest);
  Answer(missionProgressions_, request, [&](MissionRequestResult& r) { r.reply = rest; });
}

void ServerAdminRegister::MissionProgressionUpdate(uint32_t request, const ItemRecordA& a, const RawArgumentBits& b) {
  missionRequests_.OnFinalAnswer(request, a, b);
  Answer(missionProgressions_, request, [&](MissionRequestResult& r) {
    // Here the effects come as a typed record and are kept in update; the reply holds only the
    // remaining bits.
    r.update = a;
    r.reply = b;
  });
}

void ServerAdminRegister::MissionProgressionFailed(uint32_t request, const oStringA& reason) {
  ObjectLogFormat(1, "MissionProgressionFailed reason : %s", reason.Text());
  missionRequests_.OnUpdateRefused(request);
  // A refused report also ends as kComplete, with the reason filled in; kFailed is used for
  // requests that were not sent.
  Answer(missionProgressions_, request, [&](MissionRequestResult& r) { r.reason = reason; });
}

void ServerAdminRegister::MissionObjectQueryResult(uint32_t request, const RawArgumentBits& rest) {
  missionRequests_.OnObjectQueryAnswer(request, rest);
  Answer(missionQueries_, request, [&](MissionRequestResult& r) { r.reply = rest; });
}

// --- Resources ------------------------------------------------------------------------------

ResourceRecord::~ResourceRecord() {
  // Null when the register has gone or the record was not tied to one; then there is nothing to
  // cancel or leave.
  if (owner_ == nullptr) return;
  // Letting go of a granted record gives the grant back to the server, unless keep was set.
  if (!keep && grantedId != 0) {
    if (ServerAdmin* admin = owner_->GetServerAdmin()) admin->CancelRequest(grantedId);
  }
  owner_->ForgetResource(this);
}

void ServerAdminRegister::Watch(ResourceRecord& record, bool on) {
  // watched_ in the record mirrors its place in the register's list. Changing both together keeps
  // duplicates out and skips the search for records not in it.
  if (record.watched_ == on) return;
  record.watched_ = on;
  if (on) {
    watched_.push_back(&record);
  } else {
    watched_.erase(std::remove(watched_.begin(), watched_.end(), &record), watched_.end());
  }
}

void ServerAdminRegister::List(ResourceRecord& record) {
  // A record enters the list once and stays until ForgetResource, even if a later answer takes its
  // grant away.
  if (record.listed_) return;
  record.listed_ = true;
  resources_.push_back(&record);
}

void ServerAdminRegister::ForgetResource(ResourceRecord* record) {
  Watch(*record, false);
  // The record does not know its pending ids, so the whole table is searched. An entry left behind
  // would let ResourceAllocated write to a destroyed record.
  for (auto it = allocations_.begin(); it != allocations_.end();) {
    if (it->second == record) {
      requestIds_.Release(it->first);
      it = allocations_.erase(it);
    } else {
      ++it;
    }
  }
  resources_.erase(std::remove(resources_.begin(), resources_.end(), record), resources_.end());
}

namespace {

// Ids made locally mean nothing to the server, so only the others are watched and renewed.
bool IsServerId(uint64_t id) { return id != 0 && !IsLocalOnlyId(id); }

}  // namespace

ResourceRecordRef ServerAdminRegister::CreateResourceWatch(uint64_t id, uint32_t value) {
  auto record = std::make_shared<ResourceRecord>();
  record->owner_ = this;
  record->grantedId = id;
  record->slot = value;
  // The state follows the id: 0 gives a failed record that is neither watched nor listed, a local
  // id one that is listed only, and a server id one that is both.
  record->state = id != 0 ? ResourceRecord::kGranted : ResourceRecord::kFailed;
  Watch(*record, IsServerId(id));
  if (id != 0) List(*record);
  return record;
}

// Puts a new grant into an existing record. Unlike CreateResourceWatch it sets the timer, and an
// id of 0 or a local id also stops a watch already running.
void ServerAdminRegister::RearmResourceWatch(ResourceRecord& record, uint64_t id, uint32_t value, float timer) {
  record.grantedId = id;
  record.slot = value;
  record.state = id != 0 ? ResourceRecord::kGranted : ResourceRecord::kFailed;
  record.timer = timer;
  Watch(record, IsServerId(id));
  if (id != 0) List(record);
}

void ServerAdminRegister::AddLocalSlot(const oStringA& subgroup, uint32_t slot) {
  std::vector<uint32_t>& slots = localSlots_[subgroup.Text()];
  if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

ResourceRecordRef ServerAdminRegister::RequestPreallocation(uint64_t groupId, const oStringA& subgroup, uint32_t amount,
                                                            uint32_t firstBound, uint32_t secondBound,
                                                            bool useLocalMachine, bool local) {
  if (recorded_ != nullptr && recorded_->groupId == groupId && recorded_->subgroup == subgroup &&
      recorded_->state == ResourceRecord::kGranted) {
    const auto* choices = LookupInterface<IPreallocationChoices>();
    // Without a choices interface a recorded grant that matches group and subgroup is taken as
    // compatible.
    if (choices == nullptr || choices->IsSlotCompatible(*recorded_)) {
      // The move empties recorded_, so a recorded grant is handed out once.
      ResourceRecordRef reused = std::move(recorded_);
      ObjectLogFormat(1, "Using pre-allocated #%016llx slot #%d", static_cast<unsigned long long>(reused->grantedId),
                      static_cast<int32_t>(reused->slot));
      List(*reused);
      return reused;
    }
    // The rejected record stays in recorded_, and a new request is made below.
    ObjectLogWrite(0, oStringA("Pre-allocation was not compatible with new choices"));
  }
  auto record = std::make_shared<ResourceRecord>();
  record->owner_ = this;
  record->state = ResourceRecord::kRequested;
  record->groupId = groupId;
  record->subgroup = subgroup;
  record->firstAmount = firstBound;
  record->secondAmount = secondBound;
  record->useLocalMachine = useLocalMachine;
  oNetObjectContext* context = Context();
  if (useLocalMachine && context != nullptr) record->machine = context->LocalMachine();
  if (!local) {
    ServerAdmin* admin = GetServerAdmin();
    const uint32_t id = admin != nullptr ? requestIds_.Allocate() : 0;
    // Without an id control falls through to the failed record at the end, so the caller gets a
    // record and not null.
    if (id != 0) {
      // A raw pointer is enough, because the record's destructor takes its entries out of this
      // table.
      allocations_[id] = record.get();
      admin->RequestPreallocation(id, amount, groupId, subgroup, {}, firstBound, secondBound, useLocalMachine);
      return record;
    }
  } else {
    localGroups_.insert(groupId);
    // Slots are tried in the order they were added. A subgroup without slots gives an empty list,
    // and the request fails below.
    for (uint32_t slot : localSlots_[subgroup.Text()]) {
      uint32_t& inUse = slotsInUse_[slot];
      // Summed in 64 bits so that a large amount cannot wrap round and seem to fit. With a bound
      // of 8 and 6 in use, an amount of 2 fits (8 is not above 8), while 3 gives 9 and the slot is
      // skipped.
      if (static_cast<uint64_t>(inUse) + amount > firstBound) continue;
      inUse += amount;
      record->grantedId = context != nullptr ? context->GetIdProvider().LocalCounter().Next() : 0;
      record->slot = slot;
      record->state = record->grantedId != 0 ? ResourceRecord::kGranted : ResourceRecord::kFailed;
      List(*record);
      return record;
    }
  }
  record->grantedId = 0;
  record->slot = 0;
  record->state = ResourceRecord::kFailed;
  return record;
}

void ServerAdminRegister::Update(float dt) {
  // A watch may drop records from the list: walk a copy.
  const std::vector<ResourceRecord*> watched = watched_;
  for (ResourceRecord* record : watched) {
    // An earlier renewal in this pass may have taken the record out, and then its pointer must not
    // be used.
    if (std::find(watched_.begin(), watched_.end(), record) == watched_.end()) continue;
    record->timer -= dt;
    if (record->timer <= 0.0f) SendResourceWatch(*record);
  }
}

void ServerAdminRegister::SendResourceWatch(ResourceRecord& record) {
  if (record.state != ResourceRecord::kGranted) return;
  ServerAdmin* admin = GetServerAdmin();
  const uint32_t id = admin != nullptr ? requestIds_.Allocate() : 0;
  // A grant that cannot be renewed is given up at once: the record loses its id and slot, turns to
  // kFailed and is no longer watched.
  if (id == 0) {
    record.grantedId = 0;
    record.slot = 0;
    record.state = ResourceRecord::kFailed;
    Watch(record, false);
    return;
  }
  // Until the answer the pass leaves it.
  Watch(record, false);
  // A renewal is answered by ResourceAllocated just like a first request, and a server id there
  // puts the record back on watch. Until then its state stays kGranted.
  allocations_[id] = &record;
  admin->WatchResource(id, record.grantedId);
}

void ServerAdminRegister::ResourceAllocated(uint32_t request, uint64_t grantedId, uint32_t data) {
  auto it = allocations_.find(request);
  if (it == allocations_.end()) return;
  ResourceRecord& record = *it->second;
  record.slot = data;
  record.grantedId = grantedId;
  record.state = grantedId != 0 ? ResourceRecord::kGranted : ResourceRecord::kFailed;
  if (IsServerId(grantedId)) {
    // A fresh grant or a successful renewal runs for 60 before SendResourceWatch asks again;
    // Update counts it down by dt.
    record.timer = 60.0f;
    Watch(record, true);
  } else {
    Watch(record, false);
  }
  if (grantedId != 0) {
    List(record);
  } else {
    ObjectLogFormat(1, "Server resource allocation failed, group:%016llx subgroup:%s requested:%d",
                    static_cast<unsigned long long>(record.groupId), record.subgroup.Text(),
                    static_cast<int32_t>(record.firstAmount));
  }
  // The entry goes before the id is released, and only after the last use of the record found
  // through it.
  allocations_.erase(it);
  requestIds_.Release(request);
}

void ServerAdminRegister::EnumerateResources(const std::function<void(uint32_t, ResourceRecord&)>& visitor) {
  // The copy lets the visitor change the list, but it holds raw pointers, so records still to be
  // visited must stay alive during the walk.
  const std::vector<ResourceRecord*> listed = resources_;
  for (uint32_t i = 0; i < listed.size(); ++i) visitor(i, *listed[i]);
}

void ServerAdminRegister::RestartResourceTimers() {
  // Watch changes only watched_, so this list can be walked directly.
  for (ResourceRecord* record : resources_) {
    record->state = record->grantedId != 0 ? ResourceRecord::kGranted : ResourceRecord::kFailed;
    if (IsServerId(record->grantedId)) {
      // Half the time a fresh grant gets, so the first renewal after a restart comes sooner.
      record->timer = 30.0f;
      Watch(*record, true);
    } else {
      Watch(*record, false);
    }
  }
}

// Prepares a record without sending anything or taking an id. The grant comes later with the
// island claim, through RetryResourceRequest, and RequestPreallocation can then reuse it for the
// same group and subgroup.
void ServerAdminRegister::BeginResourceRequest(const PreallocationRecord& preallocation) {
  auto record = std::make_shared<ResourceRecord>();
  record->owner_ = this;
  record->state = ResourceRecord::kRequested;
  record->groupId = preallocation.groupId;
  record->subgroup = preallocation.name;
  record->firstAmount = preallocation.requested;
  record->secondAmount = preallocation.granted;
  record->useLocalMachine = preallocation.withMachine;
  oNetObjectContext* context = Context();
  if (preallocation.withMachine && context != nullptr) record->machine = context->LocalMachine();
  // This drops the record held before; if nobody else holds it, its destructor runs and may cancel
  // its grant.
  recorded_ = std::move(record);
}

void ServerAdminRegister::RetryResourceRequest(uint64_t id, uint32_t slot) {
  // Only a record still waiting is filled, so a second notice cannot overwrite a grant already
  // recorded.
  if (recorded_ == nullptr || recorded_->state != ResourceRecord::kRequested) return;
  RearmResourceWatch(*recorded_, id, slot, 60.0f);
}

MachineResourceRecord::~MachineResourceRecord() {
  if (owner_ != nullptr) owner_->ForgetMachineResource(this);
}

// Counterpart of ForgetResource: a record released before its answer leaves the table here, and
// its id returns to the pool.
void ServerAdminRegister::ForgetMachineResource(MachineResourceRecord* record) {
  for (auto it = machineResources_.begin(); it != machineResources_.end();) {
    if (it->second == record) {
      requestIds_.Release(it->first);
      it = machineResources_.erase(it);
    } else {
      ++it;
    }
  }
}

MachineResourceRef ServerAdminRegister::RequestMachineResource(const oNet2::MachineHandle& machine) {
  auto record = std::make_shared<MachineResourceRecord>(machine);
  ServerAdmin* admin = GetServerAdmin();
  const uint32_t id = admin != nullptr ? requestIds_.Allocate() : 0;
  if (id == 0) {
    // Marked complete with its fields unset, so a caller waiting on complete does not wait for an
    // answer that will not come.
    record->complete = true;
    return record;
  }
  // Set only for records that enter the table, so the destructor of the failed kind above has
  // nothing to look up.
  record->owner_ = this;
  record->requestId = id;
  machineResources_[id] = record.get();
  admin->RequestMachineResource(id, machine);
  return record;
}

NamedResourceRef ServerAdminRegister::RequestNamedResource(uint32_t a, uint32_t b, uint32_t c, const oStringA& name) {
  auto result = std::make_shared<NamedResourceResult>();
  ServerAdmin* admin = GetServerAdmin();
  const uint32_t id = admin != nullptr ? requestIds_.Allocate() : 0;
  // The result comes back without a request id or table entry, and complete is not set here.
  if (id == 0) return result;
  result->requestId = id;
  // This table shares ownership, unlike machineResources_, so the result lives until its answer
  // even if the caller lets go, and needs no clean-up in a destructor.
  namedResources_[id] = result;
  // The two words are packed with b in the low half: b = 1 and c = 2 travel as 0x200000001.
  admin->RequestNamedResource(id, a, static_cast<uint64_t>(b) | (static_cast<uint64_t>(c) << 32), name);
  return result;
}

void ServerAdminRegister::ResourceData(uint32_t request, const std::vector<AllocationSlotRecord>& slots) {
  auto it = namedResources_.find(request);
  if (it == namedResources_.end()) return;
  // The slots are stored before complete is set and the table's reference dropped; a caller still
  // holding the result sees both.
  it->second->slots = slots;
  it->second->complete = true;
  namedResources_.erase(it);
  requestIds_.Release(request);
}

void ServerAdminRegister::AdminQueryResult(uint32_t request, uint64_t a, const oStringA& b, const oStringA& c,
                                           uint32_t e, const std::vector<oStringA>& f) {
  auto it = machineResources_.find(request);
  if (it == machineResources_.end()) return;
  MachineResourceRecord& record = *it->second;
  record.valueA = a;
  record.textA = b;
  record.textB = c;
  record.valueB = e;
  record.list = f;
  // Set after all values are in place, so a record marked complete by an answer has its data.
  record.complete = true;
  // The answered record keeps no tie to the register.
  record.owner_ = nullptr;
  machineResources_.erase(it);
  requestIds_.Release(request);
}

// --- Admin requests ---------------------------------------------------------------------------

bool ServerAdminRegister::InformMissionWebDatabaseStable() {
  ServerAdmin* admin = GetServerAdmin();
  if (admin == nullptr) {
    ObjectLogWrite(1, oStringA("FailedToConnect: in ServerAdminRegister::InformMissionWebDatabaseStable"));
    return false;
  }
  admin->InformMissionWebDatabaseStable();
  // True means the notice was handed to the admin, not that the server confirmed it.
  return true;
}

void ServerAdminRegister::AdminQueryRequestA() {
  // Dropped silently without an admin: nothing is queued for a later one.
  if (ServerAdmin* admin = GetServerAdmin()) admin->AdminQueryRequestA();
}

void ServerAdminRegister::AdminQueryRequestB() {
  if (ServerAdmin* admin = GetServerAdmin()) admin->AdminQueryRequestB();
}

// --- Notices -------------------------------------------------------------------------------------

void ServerAdminRegister::ServerMessage(ServerAdmin& admin, const oStringA& xml) { DispatchServerMessage(&admin, xml); }

void ServerAdminRegister::IslandClaimed(ServerAdmin&, uint32_t island, uint64_t islandSession, uint64_t wakeSession,
                                        const std::vector<oNet2::MachineHandle>& machines, uint64_t preallocationId,
                                        uint32_t preallocationSlot, const oStringA& text) {
  ObjectLogFormat(1, "vvv------------ ISLAND 0x%08x CLAIMED ------------vvv", island);
  for (const oNet2::MachineHandle& machine : machines) ObjectLogWrite(1, machine.GetName());
  ObjectLogFormat(1, "^^^------------ island 0x%08x claimed ------------^^^", island);
  ObjectLogWrite(1, text);
  IslandClaimRef claim = FindClaim(island);
  // The claim may have been released while the server was working. Its notice is then logged and
  // ignored, before any session is created for it.
  if (claim == nullptr) {
    ObjectLogFormat(1, "[[island 0x%08x claimed and ignored]]", island);
    return;
  }
  oNetObjectContext* context = Context();
  if (context == nullptr) return;
  const SessionHandle islandHandle = context->FindOrCreateSession(islandSession, oStringA("Island"));
  const SessionHandle wakeHandle = context->FindOrCreateSession(wakeSession, oStringA("Wake"));
  claim->OnClaimed(islandHandle, wakeHandle, machines);
  // An id of 0 or a slot of 0xFFFFFFFF skips the recording. Otherwise the grant goes into the
  // record made by BeginResourceRequest, and has no effect if none is waiting.
  if (preallocationId != 0 && preallocationSlot != 0xFFFFFFFFu) {
    ObjectLogFormat(1, "Recording preallocation #%016llx, %d", static_cast<unsigned long long>(preallocationId),
                    static_cast<int32_t>(preallocationSlot));
    RetryResourceRequest(preallocationId, preallocationSlot);
  }
}

void ServerAdminRegister::ClockSample(const oNet2::MachineHandle&, const oTime& t0, const oTime& t1, const oTime& t2,
                                      const oTime& t3) {
  DispatchClockSample(t0, t1, t2, t3);
}

void ServerAdminRegister::FrameList(uint64_t objectId, const std::vector<NamedFrame>& frames) {
  oNetObjectContext* context = Context();
  if (context == nullptr) return;
  const GameObjectHandle object = context->FindRecord(objectId);
  // Frames for an object that is not yet going live are dropped and not kept for later.
  if (!object.IsGoingLiveOrLater()) return;
  // The cast relies on the id and the target type naming the same interface; change both together.
  // Objects without it ignore the list.
  if (auto* named = static_cast<INamedFrames*>(object.QueryInterface(InterfaceIdFor<INamedFrames>()))) {
    named->SetFrames(frames);
  }
}

// For 1500 the split gives 1 and 500, and 500 * 1000000 = 500000000 fills the second argument.
// Each call replaces the earlier base.
void ServerAdminRegister::SetServerClock(uint64_t milliseconds) {
  // Split first: any 64-bit count fits as seconds and milliseconds.
  const oTime elapsed(static_cast<int64_t>(milliseconds / 1000), static_cast<int64_t>(milliseconds % 1000) * 1000000);
  serverClockBase_ = oTime(false) - elapsed;
}
