// Searchlights: a spot light whose beam sweeps over the members of a group
// object (the docking module's aim targets) instead of following its
// node's beam axis.
//
// SearchlightTracker: the aim of one spot light. With an aim source and a
// tracked object it follows a Catmull-Rom spline through four control
// points (in the tracked object's frame; 0.5 segments per second, a new
// point from the source at the end of each segment). A spline point the light cannot
// reach (not within the maximum angle of the rest axis, or 200 m) is not
// taken: the aim relaxes from where it last was towards the rest point
// (the node's position plus the rest axis) by the fraction dt of the
// distance each update, and the spline starts again from there.
//
// SearchlightAimSource: the points the tracker aims at: a member of the
// group (on the light's side of the group's origin, farther than 1 mm from
// it) picked at random, plus a random offset of up to 2 m on each axis, in
// the group object's frame; the zero point when no member qualifies.
//
// Threads: the kernel thread (the spot light activity's frame).
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/serialisation/random.h"

class DockingModuleTargets;
struct KinematicOutput;

// What a tracker aims with.
class ISearchlightAim {
 public:
  // The tracked object's world matrix; false while there is none.
  virtual bool TrackedTransform(oMatrix44* world) = 0;
  // A new control point in the tracked object's frame.
  virtual oVector4 NextPoint() = 0;

 protected:
  ~ISearchlightAim() = default;
};

// The aim point among member positions (in the group's frame) for a light
// at lightPosition (same frame): a qualifying member chosen uniformly at
// random plus an offset in [-2, 2] m per axis; zero when none qualifies.
oVector4 PickSearchlightAimPoint(const std::vector<oVector4>& members, const oVector4& lightPosition,
                                 KissRandom& random);

class SearchlightAimSource final : public ISearchlightAim {
 public:
  SearchlightAimSource(const KinematicOutput* node, KissRandom* random, const DockingModuleTargets* targets)
      : node_(node), random_(random), targets_(targets) {}

  bool TrackedTransform(oMatrix44* world) override;
  oVector4 NextPoint() override;

 private:
  const KinematicOutput* node_;
  KissRandom* random_;
  const DockingModuleTargets* targets_;
};

class SearchlightTracker {
 public:
  static constexpr float kMaximumAngle = 3.14159265f;
  static constexpr float kMaximumRange = 200.0f;
  static constexpr float kSegmentsPerSecond = 0.5f;

  // restAxis: the beam axis in the node's space.
  SearchlightTracker(const KinematicOutput* node, const float restAxis[3]);

  void SetAimSource(ISearchlightAim* source);
  void Update(float dt);
  // The point lies within the maximum angle of the rest axis (seen from the
  // node) and nearer than the maximum range.
  bool CanAimAt(const oVector4& point) const;
  // From the node's world position to the aim point, normalised; (0, 0, 1)
  // when it cannot be.
  oVector4 Direction() const;

  // The beam direction the light uses: the rest axis until the first
  // update, then the direction stored after each.
  const oVector4& CurrentDirection() const { return direction_; }
  void StoreDirection() { direction_ = Direction(); }
  const oVector4& AimPoint() const { return aimPoint_; }
  float SplineParameter() const { return parameter_; }

 private:
  oMatrix44 NodeWorld() const;
  oVector4 RestPoint() const;
  oVector4 ToNodeFrame(const oVector4& world) const;
  void Relax(float dt);

  const KinematicOutput* node_;
  oVector4 restAxis_;
  oVector4 aimPoint_;
  oVector4 direction_;
  ISearchlightAim* source_ = nullptr;
  bool hasSource_ = false;
  oVector4 points_[4];
  float parameter_ = 0.0f;
};
