#include "game/weapons/incoming_scan_component.h"

#include <algorithm>
#include <functional>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/unit_controller.h"

namespace {

const UpdatePass<IncomingScanComponent, &IncomingScanComponent::slot_, float, &IncomingScanComponent::FrameUpdate>
    kScanPass;

// True outside a received call, or when the call came from the machine.
bool CallFrom(const oNet2::MachineHandle& machine) {
  const ReplicationReader* call = CurrentCallReader();
  return call == nullptr || call->SenderHandle() == machine;
}

// Appends, dropping the oldest entry of a full list.
void AppendBounded(std::vector<GameObjectHandle>& list, const GameObjectHandle& handle) {
  if (list.size() >= IncomingScanComponent::kMaxHandles) list.erase(list.begin());
  list.push_back(handle);
}

void Remove(std::vector<GameObjectHandle>& list, const GameObjectHandle& handle) { std::erase(list, handle); }

}  // namespace

IncomingScanComponent::IncomingScanComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The ship's own message hub.
  if (owner != nullptr) owner->Resolve(messages_.ref);
}

IncomingScanComponent::~IncomingScanComponent() { OnDeactivated(); }

void IncomingScanComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IIncomingScans>(registry, this, clearing);
}

void IncomingScanComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  scanEvent_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint8_t, uint8_t>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint8_t&, const uint8_t&)>(
          [this](const GameObjectHandle& scanner, const uint8_t& event, const uint8_t& kind) {
            // Only the scanner's own machine reports its scans.
            if (CallFrom(scanner.GetAuthorityMachine())) TakeScanEvent(scanner, event, kind);
          }));
}

void IncomingScanComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kScanPass) != nullptr;
}

void IncomingScanComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kScanPass);
  subscribed_ = false;
}

uint64_t IncomingScanComponent::Now() const {
  auto* time = LookupInterface<oWeb::IServerTime>();
  return time != nullptr ? time->GetServerTime() : 0;
}

void IncomingScanComponent::ReportScanEvent(const GameObjectHandle& scanner, uint8_t event, uint8_t kind) {
  if (event > kCompleted || kind >= kKinds) return;
  const bool here = scanEvent_ == nullptr || scanEvent_->Call(scanner, event, kind);
  if (here) TakeScanEvent(scanner, event, kind);
}

void IncomingScanComponent::TakeScanEvent(const GameObjectHandle& scanner, uint8_t event, uint8_t kind) {
  if (event > kCompleted || kind >= kKinds || !scanner.IsSet()) return;
  if (event == kStarted) {
    if (std::find(active_.begin(), active_.end(), scanner) != active_.end()) return;
    const bool announced =
        std::any_of(announced_.begin(), announced_.end(), [&](const Announcement& a) { return a.scanner == scanner; });
    if (!announced) {
      if (IShipMessages* messages = messages_.Get()) messages->Broadcast(2, oStringA(kIncomingScan));
      if (announced_.size() >= kMaxHandles) announced_.pop_front();
      announced_.push_back({Now(), scanner});
    }
    AppendBounded(active_, scanner);
  } else if (event == kStopped) {
    Remove(active_, scanner);
  } else {
    AppendBounded(completed_[kind], scanner);
    Remove(active_, scanner);
  }
}

bool IncomingScanComponent::IsScannedByLawEnforcement() const {
  for (const GameObjectHandle& scanner : active_) {
    const IUnitController* unit = scanner.GetInterface<IUnitController>();
    const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
    if (pilot != nullptr && pilot->IsLawEnforcement()) return true;
  }
  return false;
}

bool IncomingScanComponent::HasCompletedScan(const GameObjectHandle& scanner, uint8_t kind) const {
  if (kind >= kKinds) return false;
  return std::find(completed_[kind].begin(), completed_[kind].end(), scanner) != completed_[kind].end();
}

bool IncomingScanComponent::FrameUpdate(float dt) {
  (void)dt;
  Update();
  return false;
}

void IncomingScanComponent::Update() {
  // Dying (0) or without an object (1).
  auto gone = [](const GameObjectHandle& h) { return h.GetState() <= 1; };
  std::erase_if(active_, gone);
  for (auto& list : completed_) std::erase_if(list, gone);
  const uint64_t now = Now();
  if (!announced_.empty() && now >= kAnnounceSeconds && announced_.front().time < now - kAnnounceSeconds) {
    announced_.pop_front();
  }
}
