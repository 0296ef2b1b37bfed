/*
 * Walks a client through connecting to a game server, one step per frame, as a switch on state_ in
 * Update. A step that must wait returns false and is entered again next frame, while one whose
 * condition is met sets the next state and may fall through to it at once. Links travel through
 * the server admin register: the server list step stores them there and the later steps fetch them
 * again each frame. Failed waits and refused logins go back to kDecide, which restarts timer_ and
 * either finishes or asks for a new list.
 */
#include "game/gameflow/connect_to_server_activity.h"

#include <algorithm>

#include "engine/net/address.h"
#include "engine/net/transport.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow_api/web_request_context.h"
#include "src/core/app/status_lines.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

const UpdatePass<ConnectToServerActivity, &ConnectToServerActivity::slot_, float, &ConnectToServerActivity::Update>
    ConnectToServerActivity::kPass;

// The services are looked up once, here, so one that the owner offers later is not picked up. With
// a null owner all of them stay null, which is why each use checks its pointer.
ConnectToServerActivity::ConnectToServerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      application_(owner != nullptr ? owner->LookupInterface<IRootObjectProvider>() : nullptr),
      hardware_(owner != nullptr ? owner->LookupInterface<IHardwareDescription>() : nullptr),
      login_(owner != nullptr ? owner->LookupInterface<oWeb::IWebApiLogin>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      register_(owner != nullptr ? owner->LookupInterface<ServerAdminRegister>() : nullptr),
      statusLines_(owner != nullptr
                       ? static_cast<StatusLineBoard*>(owner->LookupInterface(InterfaceIdOf<StatusLineBoard>()))
                       : nullptr),
      telemetry_(owner != nullptr ? owner->LookupInterface<oWeb::ITelemetry>() : nullptr) {}

// slot_ lives inside this object, so it has to leave the hub before the memory goes, even when
// Stop was not called.
ConnectToServerActivity::~ConnectToServerActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void ConnectToServerActivity::Start() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // Only the retry count starts over; state_ keeps its value, so an activity started again after
  // Stop carries on from the step it had reached.
  retries_ = 0;
  if (statusLines_ != nullptr) {
    const uint32_t id = statusLines_->AddLine(oStringA());
    // Zero stands for "no line" in ShowStatus and Stop, so the board's own kNoLine value is mapped
    // to it.
    statusLine_ = id != StatusLineBoard::kNoLine ? id : 0;
  }
}

void ConnectToServerActivity::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  request_.reset();
  if (statusLine_ != 0 && statusLines_ != nullptr) statusLines_->RemoveLine(statusLine_);
  statusLine_ = 0;
}

float ConnectToServerActivity::AcceptanceLimit(uint32_t retries) {
  // The wait grows by a second per retry and is capped: 0 retries give 1 s, 3 give 4 s, 10 or more
  // give 11 s.
  return static_cast<float>(std::min<uint32_t>(retries, 10)) + 1.0f;
}

void ConnectToServerActivity::NoteServer(const ServerEndpoint& address) {
  // Kept in a member because later steps show it again, alone or with a suffix such as " [failed
  // login]".
  note_ = oStringA("Server: ") + EndpointText(address);
}

void ConnectToServerActivity::ShowStatus(const oStringA& text) {
  if (statusLine_ != 0 && statusLines_ != nullptr) statusLines_->SetLine(statusLine_, text);
}

oNetObjectContext* ConnectToServerActivity::Context() const {
  return application_ != nullptr ? application_->GetNetContext() : nullptr;
}

void ConnectToServerActivity::ReportHardware() {
  if (telemetry_ == nullptr) return;
  ProcessorRecord cpu;
  GraphicsRecord gpu;
  // Without a hardware service the records keep their defaults and the event is still posted, with
  // ",0,0,,0" for the processor and "0,0," for the graphics adapter.
  if (hardware_ != nullptr) hardware_->Describe(&cpu, &gpu);
  const oStringA cpuText =
      oStringA::FromFormat("%s,%d,%d,%s,%d", cpu.name.Text(), cpu.a, cpu.b, cpu.vendor.Text(), cpu.c);
  const oStringA gpuText = oStringA::FromFormat("%d,%d,%s", gpu.vendorId, gpu.deviceId, gpu.description.Text());
  // Both texts are hex encoded, so an "&" or "=" inside a device name cannot be mistaken for a
  // separator between the fields.
  telemetry_->PostEventCode(kHardwareEvent,
                            oStringA("cpu=") + HexEncodeString(cpuText) + oStringA("&gpu=") + HexEncodeString(gpuText));
}

// Needs a finished request_, which it drops at the end whatever the outcome.
void ConnectToServerActivity::ReadServerList() {
  ServerEndpoint server;
  ServerEndpoint rescue;
  oNetObjectContext* context = Context();
  const oStringA reply = request_->GetReplyText();
  if (request_->Succeeded()) {
    ObjectLogFormat(1, "ConnectToServerActivity: response\n%s", reply.Text());
    XmlDocument document;
    if (document.Parse(reply, nullptr) && document.Root() != nullptr) {
      PickServer(document, &server);
      ReadRescueServers(*document.Root(), &rescue);
    }
  } else {
    ShowStatus(oStringA("Can't connect to vqServer: ") + ReadConnectFailure(reply));
  }
  // Address 0 means that no server was chosen: the register keeps the links it had, and the caller
  // moves on to the machine wait, whose time-out leads to another attempt. A rescue link is set
  // only along with a primary one.
  if (server.address != 0) {
    NoteServer(server);
    ShowStatus(note_ + oStringA(" [unconnected]"));
    if (register_ != nullptr) {
      register_->SetPrimaryServerLink(register_->GetOrCreateLink(MachineFor(context, server)));
      if (rescue.address != 0) {
        register_->SetRescueServerLink(register_->GetOrCreateLink(MachineFor(context, rescue)));
      }
    }
  }
  request_.reset();
}

bool ConnectToServerActivity::Update(float dt) {
  switch (state_) {
    case kHardwareReport:
      ReportHardware();
      state_ = kDecide;
      [[fallthrough]];
    case kDecide:
      // Both time limits in kWaitForIdProvider count on this one timer, so each round has to begin
      // at zero.
      timer_ = 0.0f;
      if (flow_ != nullptr && flow_->IsQuitting()) {
        state_ = kFinished;
      } else if (ServerAdmin* admin = register_ != nullptr ? register_->GetServerAdmin() : nullptr) {
        // An admin is already there, so no list is requested; the address shown is that of the
        // machine with authority over it.
        const oNet2::Address a = admin->GetOwnerHandle().GetAuthorityMachine().GetAddress();
        NoteServer(ServerEndpoint{a.ipv4, a.port});
        ShowStatus(note_);
        state_ = kFinished;
      } else {
        state_ = login_ != nullptr && login_->IsActive() ? kRequestServerList : kFinished;
      }
      return false;
    case kRequestServerList: {
      if (login_ == nullptr || !login_->IsLoggedIn()) return false;
      WebRequestContext context;
      context.login = login_;
      request_ = std::make_unique<GameWebRequest>(context, GameEndpoint::kServerList);
      request_->Send(WebRequestParams::ServerList(kProtocol, -1, false, WebRequestParams::kAbsentId));
      state_ = kReadServerList;
      return false;
    }
    case kReadServerList:
      // Stop drops the request but not the state, so a restarted activity can arrive here without
      // one.
      if (request_ == nullptr) {
        state_ = kWaitForIdProvider;
        return false;
      }
      if (!request_->IsFinished() && !request_->Update()) return false;
      ReadServerList();
      state_ = kWaitForIdProvider;
      return false;
    case kWaitForIdProvider: {
      ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
      const oNet2::MachineHandle machine = link != nullptr ? link->Machine() : oNet2::MachineHandle();
      if (!machine || machine.IsNullOrDisconnected()) {
        // A missing or disconnected machine counts towards the wait too, so
        // that the activity starts over instead of waiting for ever.
        if (timer_ > kMachineWait) {
          state_ = kDecide;
        } else {
          timer_ += dt;
        }
        return false;
      }
      // A machine still on its way to being connected is waited for without the timer running.
      if (!machine.IsConnected()) return false;
      timer_ += dt;
      oNetObjectContext* context = Context();
      if (context == nullptr) return false;
      if (!context->GetIdProvider().CanAllocate()) {
        const oNet2::MachineHandle provider = context->GetIdProvider().GetProviderMachine();
        // Only an unconnected provider machine uses up the limit; a connected one that cannot hand
        // out ids yet is waited for without end. Each retry lengthens the next round's limit.
        if (!provider.IsConnected() && timer_ > AcceptanceLimit(retries_)) {
          ++retries_;
          state_ = kDecide;
        }
        return false;
      }
      state_ = kWaitForTransport;
      [[fallthrough]];
    }
    case kWaitForTransport: {
      oNetObjectContext* context = Context();
      oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
      if (transport == nullptr || !transport->IsMtuDiscoveryDone()) return false;
      state_ = kLogIn;
      [[fallthrough]];
    }
    case kLogIn: {
      const oStringA id = login_ != nullptr ? login_->GetMachineId() : oStringA();
      const oStringA token = login_ != nullptr ? login_->GetMachineToken() : oStringA();
      const oStringA auth = login_ != nullptr ? login_->GetAuthToken() : oStringA();
      // All three credentials are required; if one is empty the activity ends here without another
      // try.
      if (id.Length() == 0 || token.Length() == 0 || auth.Length() == 0) {
        ShowStatus(note_ + oStringA(" [failed login]"));
        state_ = kFinished;
        return false;
      }
      ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
      // The state stays kLogIn, so the next frame reads the credentials again and looks for the
      // link once more.
      if (link == nullptr) return false;
      link->SendLogin(id, token, auth, false);
      ShowStatus(note_);
      state_ = kWaitForAcceptance;
      [[fallthrough]];
    }
    case kWaitForAcceptance: {
      ServerLinkRef link = register_ != nullptr ? register_->GetPrimaryServerLink() : nullptr;
      if (link == nullptr || !link->Machine().IsIntroduced()) return false;
      const uint32_t login = link->PollLogin();
      // Values from kFailed upwards count as failures. They start a new round without adding to
      // retries_, and any other value short of kAdminRegistered keeps waiting.
      if (login == ServerLink::kNotStarted || login >= ServerLink::kFailed) {
        state_ = kDecide;
      } else if (login == ServerLink::kAdminRegistered) {
        state_ = kLogInRescue;
      }
      return false;
    }
    case kLogInRescue: {
      ServerLinkRef rescue = register_ != nullptr ? register_->GetRescueServerLink() : nullptr;
      // Set before the link is checked, so the rescue login is tried once at most and its answer
      // is not awaited.
      state_ = kFinished;
      if (rescue == nullptr) return false;
      rescue->SendLogin(login_ != nullptr ? login_->GetMachineId() : oStringA(),
                        login_ != nullptr ? login_->GetMachineToken() : oStringA(),
                        login_ != nullptr ? login_->GetAuthToken() : oStringA(), true);
      return true;
    }
    case kFinished:
    default:
      return true;
  }
}
