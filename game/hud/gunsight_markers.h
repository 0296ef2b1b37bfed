// The weapons panel's gunsight markers: world-space markers the cockpit's
// indicator panel draws for each weapon with a gunsight (a lead marker, a
// target marker in the trailing mode or for weapons that mark the target,
// and a range marker where the shots go), and three shared boresight
// markers. Each frame:
//   - the convergence point G lies on the ship's nose line at eye height,
//     as far ahead as the weapons target (500 m without one);
//   - each weapon places its markers (shown when their world point is set
//     and lies on screen; the lead marker only from state 3 up); a range
//     marker of gunsight kind 0 or 1 within the boresight cone (cosine
//     0.999 about G) hands over to the boresight marker of its kind;
//   - markers closer on screen than 1/33 merge in entry order: target
//     markers of the same kind hide the later one, range markers of the
//     same kind hide the later one and pass on the larger state and
//     percent and the hit flag; either way they meet at their weighted
//     mean;
//   - ids are given back for markers no longer wanted, then asked for
//     those newly wanted (a kind without a free id is asked again next
//     frame);
//   - markers move when their visibility or screen place changed, and
//     their state objects go when anything shown changed (state 12 goes
//     every frame); the boresight markers sit at G.
//
// Lead points: a guided munition or a scanner shows how far its lock or
// charge has come between the nose line and the aim target; otherwise the
// leading mode puts the lead and range markers where the weapon points,
// moved back by the target's motion over the shot's time of flight, and
// the trailing mode keeps the range marker where the weapon points and
// puts the target marker ahead of the target instead. A weapon with a
// projectile shows no lead marker in either mode.
//
// Game thread: the weapons panel's every-frame hook.
#pragma once

#include <cstdint>

#include "game/hud/weapons_display.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class GameObjectHandle;
class ICameraStackService;
class IIndicatorPanel;
class IScannerState;
class IViewHeadTransform;

// The panel's view: a world point's place on the screen through the
// panel's camera; false when it is not on screen.
class IHudView {
 public:
  virtual ~IHudView() = default;
  virtual bool Project(oVector4 world, float* x, float* y) const = 0;
};

// The panel's view in the running cockpit: the active view's projection
// of the default camera stack (the normalised screen, 0 to 1 across and
// down); nothing is on screen without both services.
class HudPanelView final : public IHudView {
 public:
  HudPanelView(const IViewHeadTransform* views, const ICameraStackService* stacks) : views_(views), stacks_(stacks) {}
  bool Project(oVector4 world, float* x, float* y) const override;

 private:
  const IViewHeadTransform* views_;
  const ICameraStackService* stacks_;
};

namespace Gunsight {

inline constexpr float kMergeRadius = 0.030303031f;
inline constexpr float kBoresightCone = 0.999f;
inline constexpr float kDefaultDistance = 500.0f;
inline constexpr float kChargeScale = 10.0f;
inline constexpr float kLockCone = 1.0f;
inline constexpr int32_t kTargetMarkerKind = 11;
inline constexpr int32_t kHiddenBoresightKind = 8;
inline constexpr int32_t kWorking = 12;

// The marker kinds of a gunsight kind 0-3 (-1 outside).
int32_t LeadMarkerKind(int32_t gunsightKind);
int32_t RangeMarkerKind(int32_t gunsightKind);

// What a lead point is made of.
struct LeadInputs {
  oVector4 eye = oVector4(0.0f, 0.0f, 0.0f);
  oVector4 ownForward = oVector4(0.0f, 0.0f, 1.0f);
  oVector4 ownVelocity = oVector4(0.0f, 0.0f, 0.0f);
  oVector4 weaponPosition = oVector4(0.0f, 0.0f, 0.0f);
  oVector4 weaponForward = oVector4(0.0f, 0.0f, 1.0f);
  bool aimHasLocation = false;
  oVector4 aimPosition = oVector4(0.0f, 0.0f, 0.0f);
  oVector4 aimVelocity = oVector4(0.0f, 0.0f, 0.0f);
  bool hasProjectile = false;
  bool guided = false;
  bool hasScanner = false;
  // The shot's speed (0: none known) and whether it came from a speed
  // record (the shot then leaves with the ship's own velocity).
  float shotSpeed = 0.0f;
  bool speedRecord = false;
  float charge = 0.0f;  // before scaling
  bool trailing = false;
};

// World points; a point not set has all lanes NaN.
struct LeadPoints {
  oVector4 lead;
  oVector4 target;
  oVector4 range;
  LeadPoints();
};

LeadPoints Lead(const LeadInputs& in);

// The weapons target within 1 radian of the nose (the own transform's
// rows 2 and 3: forward and position).
bool TargetInCone(const oMatrix44& own, bool targetHasLocation, oVector4 target);

// How far a lock, a charge or a scan of the module has come, by its
// hardpoint's kind bits: a missile's lock (1 once complete), a lock-on
// weapon's lock, else 0.5 while the weapons target is in the nose cone, a
// charging weapon's fraction, a fully charged scanner's progress (else the
// ship's scan of the scanner's target). 0 without a hardpoint.
float Charge(const GameObjectHandle& module, const oMatrix44& own, const GameObjectHandle& weaponsTarget,
             const IScannerState* scans);

}  // namespace Gunsight

class GunsightMarkers {
 public:
  struct BoresightValues {
    bool active = false;
    int32_t state = 0;
    float percent = 0.0f;
    bool hit = false;
    bool operator==(const BoresightValues&) const = default;
  };
  struct Boresight {
    int32_t id = -1;
    BoresightValues current;
    BoresightValues previous;
  };

  // Keeps the markers and obtains the three boresight ids in one list:
  // kind 8 (kept hidden), kind 0 and kind 1.
  void Bind(IIndicatorPanel* markers);
  // Gives the three boresight ids back in one call.
  void Unbind();

  // The start of a frame: the eye point, the own position and axes and the
  // weapons target's position (when it has one) give the convergence point.
  void BeginFrame(oVector4 eye, const oMatrix44& own, bool targetHasLocation, oVector4 target);

  // One weapon's markers from its lead points (its state already read).
  void Place(WeaponEntry* entry, const Gunsight::LeadPoints& points, float percent, bool hit, const IHudView* view);

  // The merge pass, the ids and the updates over the entries whose module
  // handle was set this frame.
  void Finish(oArray<WeaponEntry>* entries, const bool* updated);

  // Gives back every marker id of the entries (before they are rebuilt).
  void ReleaseEntries(oArray<WeaponEntry>* entries);

  oVector4 Convergence() const { return convergence_; }
  oVector4 AxisPoint() const { return axisPoint_; }
  const Boresight& Boresight8() const { return hidden_; }
  const Boresight& Boresight0() const { return kind0_; }
  const Boresight& Boresight1() const { return kind1_; }

 private:
  void Merge(oArray<WeaponEntry>* entries, const bool* updated);
  void UpdateIds(oArray<WeaponEntry>* entries, const bool* updated);
  void SendUpdates(oArray<WeaponEntry>* entries, const bool* updated);

  IIndicatorPanel* markers_ = nullptr;
  Boresight hidden_;
  Boresight kind0_;
  Boresight kind1_;
  bool hiddenShown_ = false;
  bool hiddenLastShown_ = false;
  oVector4 axisPoint_ = oVector4(0.0f, 0.0f, 0.0f);
  oVector4 convergence_ = oVector4(0.0f, 0.0f, 0.0f);
};
