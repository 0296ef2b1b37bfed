// ImpactObject: what the three impact classes share (projectile, beam and
// mining beam impacts). An impact carries one shot from firing until its
// last effect has faded; it is not a game object and is not replicated.
//
// It takes part in the frame through fifteen slots, each a member of one
// per-class list of a WeaponSystemHubs hub:
//   slot  hub  duty
//    0     0   visual start (sets visualState 2)
//    1     1   start step: joins the origin shift, lifecycleState 2, leaves
//    2     2   visual stop (visualState 6)
//    3     3   end step: leaves the origin shift, lifecycleState 6
//    4     4   finish request (shutdown only): state 3 or less -> 4
//    5     5   visual driver
//    6     6   lifecycle driver (listed for the whole life)
//    7     7   per-frame work (class)
//    8     8   per-frame work (class)
//    9     9   not used
//   10    10   while the visual runs: frame bookkeeping (class)
//   11    11   while the visual runs: hands the visual to each view (class)
//   12    13   probe queue (class)
//   13    14   probe results (class)
//   14     -   the location's origin shift (its hub is a service)
//
// Lifecycle driver (slot 6) by lifecycleState: 0 -> 1 and subscribe slot 1;
// 2 -> 3 and subscribe 7, 8, 12, 13; 4: a visual not yet stopped (3 or
// less) leaves slot 0 and goes to 4, a stopped one (6) takes the impact to 5,
// leaves 7, 8, 12, 13 and 4 and subscribes 3; 6: once slot 5 is in no list,
// slot 6 leaves and the impact is destroyed after the pass (never inside
// it). Visual driver (slot 5) by visualState: 0 -> 1 and subscribe slot 0
// once lifecycleState is above 1; 2 -> 3, leave 0, subscribe 10, 11; 4 -> 5,
// leave 10, 11, subscribe 2; 6: slot 5 leaves.
//
// Threads: the slots run in the hubs' passes, which run one after another;
// each duty touches only its own fields.
#pragma once

#include <cstdint>

#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class FixedPool;
class IAudioConditions;
class IParticleEffects;
class IPlayerManager;
class IPhysicsSystem;
class IVfxContainer;
class IDamageDecals;
class ILightLists;
class WeaponSystemHubs;

namespace oPhysics {
class PhysicsSurfacesDatabase;
class World;
}  // namespace oPhysics

// The nine service words the weapon system hands every impact.
struct ImpactServices {
  const oVector4* mainViewPosition = nullptr;
  WeaponSystemHubs* hubs = nullptr;
  ILightLists* lights = nullptr;
  IParticleEffects* effects = nullptr;
  const oPhysics::PhysicsSurfacesDatabase* surfaces = nullptr;
  IPhysicsSystem* physics = nullptr;
  // The location administration: its origin-shift hub (run with a
  // `const oMatrix44*` shift) and its physics world.
  SubscriberHub* originShiftHub = nullptr;
  IVfxContainer* containers = nullptr;
  IDamageDecals* decals = nullptr;
  oPhysics::World* world = nullptr;
  // What the impact sounds report hits to.
  IAudioConditions* audioConditions = nullptr;
  const IPlayerManager* players = nullptr;
};

class ImpactObject;

// A slot with the address of its impact.
struct ImpactSlot {
  SubscriberSlot slot;
  ImpactObject* owner = nullptr;
};
static_assert(offsetof(ImpactSlot, slot) == 0);

// The list key of one slot of one impact class.
class ImpactSlotPass final : public UpdatePassInvoker {
 public:
  ImpactSlotPass() = default;
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override;
  uint32_t slot = 0;
};

// One class's fifteen keys (a static of each class).
struct ImpactClassKeys {
  ImpactClassKeys();
  ImpactSlotPass passes[15];
};

class ImpactObject {
 public:
  static constexpr uint32_t kSlotCount = 15;
  enum Slot : uint32_t {
    kVisualStart = 0,
    kStartStep = 1,
    kVisualStop = 2,
    kEndStep = 3,
    kFinishRequest = 4,
    kVisualDriver = 5,
    kLifecycleDriver = 6,
    kWorkA = 7,
    kWorkB = 8,
    kUnused = 9,
    kVisualFrame = 10,
    kViews = 11,
    kProbe = 12,
    kContacts = 13,
    kOriginShift = 14,
  };
  // The WeaponSystemHubs hub of a slot (slots 12 and 13 use hubs 13 and 14;
  // 14 has none there).
  static uint32_t HubOfSlot(uint32_t slot) { return slot < 12 ? slot : slot + 1; }

  ImpactObject(const ImpactServices& services, const ImpactClassKeys& keys);
  ImpactObject(const ImpactObject&) = delete;
  ImpactObject& operator=(const ImpactObject&) = delete;

  // Takes every slot out of its list and hands the storage back (pooled
  // classes return it to their pool).
  void Destroy();

  uint32_t lifecycleState = 0;
  uint32_t visualState = 0;

  // Joins or leaves the slot's list; false when the slot has no hub.
  bool Subscribe(uint32_t slot);
  bool Leave(uint32_t slot);
  bool IsListed(uint32_t slot) const { return slots_[slot].slot.GetState() != SubscriberSlot::kNone; }

  // Runs one slot's duty in its pass; true when the slot leaves its list.
  bool RunSlot(uint32_t slot, const void* argument);
  // Set by the lifecycle driver in state 6: the pass destroys the impact
  // once it has finished its walk.
  bool DestroyRequested() const { return destroyRequested_; }

  const ImpactServices& Services() const { return services_; }

 protected:
  virtual ~ImpactObject();
  // The storage goes back where it came from.
  virtual void Release() = 0;

  // The class duties (defaults do nothing).
  virtual void OnVisualStart() {}
  virtual void OnVisualStop() {}
  virtual void OnStartStep() {}
  virtual void OnEndStep() {}
  // Slots 7, 8, 10, 11, 12 and 13 with the hub's argument (a `const float*`
  // frame time for all but slot 11, whose argument is the view entry).
  virtual bool OnWork(uint32_t slot, const void* argument) {
    (void)slot;
    (void)argument;
    return false;
  }
  // Positions take the shift's translation, directions only its rotation.
  virtual void OnOriginShift(const oMatrix44& shift) { (void)shift; }

  // The frame time a hub handed over (0 for none).
  static float TimeOf(const void* argument) {
    return argument != nullptr ? *static_cast<const float*>(argument) : 0.0f;
  }

 private:
  bool LifecycleDriver();
  bool VisualDriver();
  SubscriberHub* HubFor(uint32_t slot) const;

  ImpactServices services_;
  const ImpactClassKeys& keys_;
  ImpactSlot slots_[kSlotCount];
  bool destroyRequested_ = false;
};

// The world frame `frame` moved by an origin shift.
oMatrix44 ShiftFrame(const oMatrix44& frame, const oMatrix44& shift);
oVector4 ShiftDirection(oVector4 direction, const oMatrix44& shift);
