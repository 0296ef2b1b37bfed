/*
 * Drives an impact through its life with two state machines, one for the lifecycle and one for the
 * visual, that advance each other through list membership. A hub pass reaches Invoke, which walks
 * the list and calls RunSlot on each member's impact; the duties and drivers there change the
 * states and join or leave other lists. The drivers read each other's state: the visual waits for
 * the lifecycle to start, and the lifecycle waits for the visual to stop before it ends.
 * Destruction is only requested during a walk and carried out after it.
 */
#include "game/weapons/impacts/impact_object.h"

#include <vector>

#include "game/weapons/impacts/weapon_system_hubs.h"

void ImpactSlotPass::Invoke(ComponentUpdateSystem& list, const void* argument) const {
  // Members that joined since the last pass are taken in first, so this walk can reach them.
  list.CommitPendingAdds();
  std::vector<ImpactObject*> finished;
  const uint32_t index = slot;
  const bool compact = list.Walk([&](SubscriberSlot* member) {
    // The cast from slot to ImpactSlot holds only while slot is the first member of ImpactSlot.
    ImpactObject* impact = reinterpret_cast<ImpactSlot*>(member)->owner;
    const bool leave = impact->RunSlot(index, argument);
    if (leave && impact->DestroyRequested()) finished.push_back(impact);
    return leave;
  });
  if (compact) list.Compact();
  // Destroyed only once the walk no longer holds their slots.
  for (ImpactObject* impact : finished) impact->Destroy();
}

ImpactClassKeys::ImpactClassKeys() {
  // The index ties a key to its duty: Subscribe picks the key by slot number, and Invoke hands the
  // same number back to RunSlot.
  for (uint32_t i = 0; i < 15; ++i) passes[i].slot = i;
}

oVector4 ShiftDirection(oVector4 direction, const oMatrix44& shift) {
  oVector4 turned = shift.TransformVector(direction);
  // The fourth lane is carried over from the input, so data kept there survives the shift.
  return oVector4(turned.x(), turned.Lane(1), turned.Lane(2), direction.Lane(3));
}

oMatrix44 ShiftFrame(const oMatrix44& frame, const oMatrix44& shift) {
  oMatrix44 moved;
  for (int i = 0; i < 3; ++i) moved.rows[i] = ShiftDirection(frame.rows[i], shift);
  const oVector4 p = frame.translation;
  // The point is given w 1 for the transform and then gets its own fourth lane back. With an
  // unrotated shift of (100, 0, 0), a frame at (5, 0, 0) moves to (105, 0, 0) and its rows stay
  // the same.
  const oVector4 q = shift.TransformPoint(oVector4(p.x(), p.Lane(1), p.Lane(2), 1.0f));
  moved.translation = oVector4(q.x(), q.Lane(1), q.Lane(2), p.Lane(3));
  return moved;
}

ImpactObject::ImpactObject(const ImpactServices& services, const ImpactClassKeys& keys)
    : services_(services), keys_(keys) {
  for (ImpactSlot& s : slots_) s.owner = this;
}

ImpactObject::~ImpactObject() = default;

void ImpactObject::Destroy() {
  // The slots live inside this object, so they must be out of their lists before Release gives up
  // the storage.
  for (uint32_t i = 0; i < kSlotCount; ++i) Leave(i);
  Release();
}

SubscriberHub* ImpactObject::HubFor(uint32_t slot) const {
  if (slot == kOriginShift) return services_.originShiftHub;
  return services_.hubs != nullptr ? &services_.hubs->GetHub(HubOfSlot(slot)) : nullptr;
}

bool ImpactObject::Subscribe(uint32_t slot) {
  SubscriberHub* hub = HubFor(slot);
  if (hub == nullptr) return false;
  return SubscriberSlot::Subscribe(slots_[slot].slot, *hub, keys_.passes[slot]) != nullptr;
}

bool ImpactObject::Leave(uint32_t slot) {
  // Leaving a list the slot is not in counts as success, which lets Destroy and the drivers call
  // Leave without checking.
  if (!IsListed(slot)) return true;
  SubscriberHub* hub = HubFor(slot);
  if (hub == nullptr) return false;
  return SubscriberSlot::Unsubscribe(slots_[slot].slot, *hub, keys_.passes[slot]);
}

bool ImpactObject::RunSlot(uint32_t slot, const void* argument) {
  switch (slot) {
    case kVisualStart:
      // The slot stays listed after its duty has run, until a driver takes it out; this test keeps
      // OnVisualStart from running again in state 2.
      if (visualState != 1) return false;
      OnVisualStart();
      visualState = 2;
      return false;
    case kStartStep:
      OnStartStep();
      Subscribe(kOriginShift);
      lifecycleState = 2;
      return true;
    case kVisualStop:
      OnVisualStop();
      visualState = 6;
      return true;
    case kEndStep:
      OnEndStep();
      Leave(kOriginShift);
      lifecycleState = 6;
      return true;
    case kFinishRequest:
      if (lifecycleState <= 3) {
        // A start step still waiting would otherwise set lifecycleState back to 2 and undo the
        // request. From state 4 on, further requests change nothing.
        Leave(kStartStep);
        lifecycleState = 4;
      }
      return false;
    case kVisualDriver:
      return VisualDriver();
    case kLifecycleDriver:
      return LifecycleDriver();
    case kOriginShift:
      if (argument != nullptr) OnOriginShift(*static_cast<const oMatrix44*>(argument));
      return false;
    case kUnused:
      return false;
    default:
      return OnWork(slot, argument);
  }
}

bool ImpactObject::LifecycleDriver() {
  switch (lifecycleState) {
    case 0:
      lifecycleState = 1;
      Subscribe(kStartStep);
      return false;
    case 2:
      lifecycleState = 3;
      for (uint32_t s : {kWorkA, kWorkB, kProbe, kContacts}) Subscribe(s);
      return false;
    case 4:
      // Also taken when the visual never started, so OnVisualStop can run without an earlier
      // OnVisualStart. In visualState 4 or 5 nothing happens here, and the driver looks again on
      // its next pass.
      if (visualState <= 3) {
        Leave(kVisualStart);
        visualState = 4;
      } else if (visualState == 6) {
        lifecycleState = 5;
        for (uint32_t s : {kWorkA, kWorkB, kProbe, kContacts, kFinishRequest}) Leave(s);
        Subscribe(kEndStep);
      }
      return false;
    case 6:
      // The visual driver must leave its list first, which it does on its own pass in visualState
      // 6.
      if (IsListed(kVisualDriver)) return false;
      destroyRequested_ = true;
      return true;
    default:
      return false;
  }
}

bool ImpactObject::VisualDriver() {
  switch (visualState) {
    case 0:
      // Lifecycle states 0 and 1 hold the visual back, so OnStartStep has run before a normal
      // visual start.
      if (lifecycleState > 1) {
        visualState = 1;
        Subscribe(kVisualStart);
      }
      return false;
    case 2:
      visualState = 3;
      Leave(kVisualStart);
      Subscribe(kVisualFrame);
      Subscribe(kViews);
      return false;
    case 4:
      visualState = 5;
      Leave(kVisualFrame);
      Leave(kViews);
      Subscribe(kVisualStop);
      return false;
    case 6:
      return true;
    default:
      return false;
  }
}
