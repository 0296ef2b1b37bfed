/*
 * Fills the ship's control block when the component attaches, marks it for replication on the
 * authority and, where updates are received, tells the pilot's character which ship it flies. The
 * debug rows are made once in the constructor; activation labels them and hooks one up,
 * deactivation only unhooks them, so the component can be activated again. The announcement is
 * tried on every received update until identityAnnounced_ is set.
 */
#include "game/ship/flight/ship_control_component.h"

#include <new>

#include "engine/devtools/debug_message_service.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/npc_name_generator.h"
#include "game/ship/flight/ship_flight_helpers.h"

std::atomic<bool> ShipControl::gShortSettingsReported{false};

ShipControl::ShipControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // A failed allocation leaves an empty reference instead of throwing, which is why the other
  // methods test a row before they use it.
  for (DebugRef<DebugLabelValueRow>& node : debugNodes_) {
    node = DebugRef<DebugLabelValueRow>(new (std::nothrow) DebugLabelValueRow(DebugLabelValueRow::Value::kBox));
  }
}

ShipControl::~ShipControl() = default;

void ShipControl::OnActivated() { BuildDebugNodes(); }

void ShipControl::OnDeactivated() {
  for (DebugRef<DebugLabelValueRow>& node : debugNodes_) {
    if (node) node->DetachFromParent();
  }
}

void ShipControl::BuildDebugNodes() {
  for (uint32_t i = 0; i < kDebugChannelCount; ++i) {
    DebugLabelValueRow* node = debugNodes_[i].Get();
    if (node == nullptr) continue;
    node->SetTextC(kDebugChannels[i]);
    node->SetSharedFloat(4.0f);
    DebugMessageNode::RefreshChain(node->Label());
    node->SetValueSize(4.0f);
    DebugMessageNode::RefreshChain(node->ValueNode());
  }
  // Only the trigger's row is shown; the others are kept for a display
  // that wants them.
  IDebugMessages* messages = LookupInterface<IDebugMessages>();
  if (messages == nullptr) return;
  DebugRef<DebugLayoutNode> root = messages->GetRoot(0);
  if (root && debugNodes_[kDebugChannelCount - 1]) root->AddChild(kDebugGroup, debugNodes_[kDebugChannelCount - 1]);
}

bool ShipControl::IsFlownByLocalPlayer() const {
  const IPlayerService* player = LookupInterface<IPlayerService>();
  if (player == nullptr) return false;
  const GameObjectHandle character = player->GetLocalCharacter();
  // The IsSet test matters: with no local character and no pilot, two unset handles could compare
  // equal and the ship would count as flown by the player.
  return character.IsSet() && character == pilot;
}

void ShipControl::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipControl>(registry, this, clearing);
  RegisterInterface<IShipControllable>(registry, this, clearing);
}

void ShipControl::RegisterVariables(MessageDispatcher& dispatcher) { RegisterControlVariables(dispatcher); }

void ShipControl::OnAttached() {
  ReadSettings();
  NameShip();
}

void ShipControl::ReadSettings() {
  // Byte 9 is the last one read, hence the minimum of 10 bytes. A shorter block returns here and
  // both flags keep their defaults.
  if (!ShipFlight::SettingsBlockFits(Data(), DataBytes(), kSettingsBytes, kClassName, gShortSettingsReported)) return;
  const auto* bytes = static_cast<const uint8_t*>(Data());
  identityFlag = bytes[8] != 0;
  startFlag = bytes[9] != 0;
}

void ShipControl::NameShip() {
  // A name that is already there is kept; without a generator the name stays empty.
  if (shipName.Length() != 0) return;
  INpcNameGenerator* names = LookupInterface<INpcNameGenerator>();
  if (names == nullptr) return;
  shipName = names->GenerateName("Pilot");
}

void ShipControl::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) MarkControlChanged(*dispatcher);
}

void ShipControl::OnVariablesReceived() { AnnounceShipToPilot(); }

void ShipControl::AnnounceShipToPilot() {
  if (identityAnnounced_) return;
  // The "owned" member of the block is the AI-piloted flag.
  if (owned || IsFlownByLocalPlayer()) {
    // These ships count as done with no call to the character, and a pilot received later is not
    // announced either.
    identityAnnounced_ = true;
    return;
  }
  // This return and the one for a missing character interface leave the flag unset, so the next
  // received update tries again.
  if (!pilot.IsSet()) return;
  IPlayerCharacter* character = pilot.GetInterface<IPlayerCharacter>();
  if (character == nullptr) return;
  character->SetCurrentShip(GetOwnerHandle());
  identityAnnounced_ = true;
}
