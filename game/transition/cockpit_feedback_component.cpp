/*
 * Gives the hyperspace ship's cockpit a copy of the real ship's feedback and relays events and
 * messages to listeners. BindShip stores the heat figures and fills gaps in the object's own
 * parameter table, so later reads need not go back to the real ship. The two listener lists are
 * separate: ship events go through one, messages and notices through the other, and muting affects
 * just the message posts.
 */
#include "game/transition/cockpit_feedback_component.h"

#include <algorithm>

#include "engine/objects/generic_param_table.h"

namespace {

enum class FeedbackKind { kFloat, kBool };

struct FeedbackParam {
  const char* name;
  FeedbackKind kind;
};

// What the ship's damage effects and proximity warnings keep, and the
// sequence effects' closing flags.
constexpr FeedbackParam kFeedbackParams[] = {
    {"Damage", FeedbackKind::kFloat},
    {"Warning_DangerProximity", FeedbackKind::kBool},
    {"Event_ShieldImpactActive", FeedbackKind::kBool},
    {"Warning_CloseProximity", FeedbackKind::kBool},
    {"Event_ImpactActive", FeedbackKind::kBool},
    {"Event_TimeSinceLastImpact", FeedbackKind::kFloat},
    {"ShieldDamageThisFrame", FeedbackKind::kFloat},
    {"HighestShieldDamage", FeedbackKind::kFloat},
    {"IncrementingSequenceEffectsNearlyOver", FeedbackKind::kBool},
    {"IncrementingSequenceEffectsNearlyOverChance", FeedbackKind::kFloat},
};

// Copies the ship's value under the name into own when own has no value
// there yet; a parameter own already has keeps its value.
void CopyMissing(const GenericParamTable& ship, GenericParamTable& own, const FeedbackParam& param) {
  const ParamValueRef value = ship.Get(param.name);
  if (!value) return;
  if (param.kind == FeedbackKind::kFloat) {
    // Kinds are compared by address, so the payload is read as a float only when the value is a
    // ParamFloat. A ship parameter of another kind under this name is skipped, not converted.
    if (&value->GetKind() != &ParamFloat::Kind()) return;
    own.GetOrInsertFloat(param.name, *PayloadOf<ParamFloat>(value.Get()));
  } else {
    if (&value->GetKind() != &ParamBool::Kind()) return;
    own.GetOrInsertBool(param.name, *PayloadOf<ParamBool>(value.Get()));
  }
}

}  // namespace

void CockpitFeedbackComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<CockpitFeedbackBinder>(registry, this, clearing);
  RegisterInterface<ShipHeatState>(registry, this, clearing);
  RegisterInterface<IShipEventHub>(registry, this, clearing);
  RegisterInterface<IShipMessages>(registry, this, clearing);
}

void CockpitFeedbackComponent::BindShip(const GameObjectHandle& ship) {
  const auto* heat = ship.GetInterface<ShipHeatState>();
  const auto* shipParams = ship.GetInterface<GenericParamTable>();
  if (heat == nullptr || shipParams == nullptr) return;
  // Heat is taken before the object's own table is looked up, so it is updated even when that
  // table is missing and no parameters are copied.
  heat_ = heat->GetHeat();
  heatCapacity_ = heat->GetHeatCapacity();
  // Only this object's own parameters: its parent (the player) has some too.
  auto* own = GetOwnerHandle().GetInterfacePlain<GenericParamTable>();
  if (own == nullptr || own == shipParams) return;
  for (const FeedbackParam& param : kFeedbackParams) CopyMissing(*shipParams, *own, param);
  // Unlike the copied parameters this one is overwritten: the insert default helps only when the
  // name is new, so the assignment is what resets a charge left at, say, 0.4.
  if (float* charge = own->GetOrInsertFloat(kJumpChargeParam, 1.0f)) *charge = 1.0f;
}

void CockpitFeedbackComponent::AddListener(IShipEventListener* listener) {
  if (listener != nullptr) eventListeners_.push_back(listener);
}

void CockpitFeedbackComponent::RemoveListener(IShipEventListener* listener) {
  // Removes one entry, so a listener added twice still hears once. With A, B, C in the list,
  // removing A leaves C, B; nobody may count on the order.
  const auto found = std::find(eventListeners_.begin(), eventListeners_.end(), listener);
  if (found == eventListeners_.end()) return;
  *found = eventListeners_.back();
  eventListeners_.pop_back();
}

void CockpitFeedbackComponent::Notify(const ShipEvent& event) {
  // A listener may leave while it hears: the list is walked as it was.
  const std::vector<IShipEventListener*> listeners = eventListeners_;
  // A listener removed during this walk is still called from the copy, so it must stay alive until
  // Notify returns.
  for (IShipEventListener* listener : listeners) listener->OnShipEvent(event);
}

void CockpitFeedbackComponent::Broadcast(int32_t channel, const oStringA& message) {
  if (muted_) return;
  const std::vector<IShipMessageListener*> listeners = messageListeners_;
  for (IShipMessageListener* listener : listeners) listener->OnShipMessage(channel, message);
}

void CockpitFeedbackComponent::AddListener(IShipMessageListener* listener) {
  if (listener != nullptr) messageListeners_.push_back(listener);
}

void CockpitFeedbackComponent::RemoveListener(IShipMessageListener* listener) {
  const auto found = std::find(messageListeners_.begin(), messageListeners_.end(), listener);
  // Erasing closes the gap in place, so message listeners keep the order they were added in.
  if (found != messageListeners_.end()) messageListeners_.erase(found);
}

void CockpitFeedbackComponent::Notify(const oStringA& key, const oStringA& itemName) {
  const std::vector<IShipMessageListener*> listeners = messageListeners_;
  for (IShipMessageListener* listener : listeners) listener->OnShipNotice(key, itemName);
}
