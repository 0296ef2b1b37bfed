// SystemBody: one body of a star system (a pair centre, star, planet, ring,
// belt, kind-5 body, station or cluster), its place in the system's body
// tree, its orbit and spin, and SystemBodyRef, the counted handle holders
// keep (it may also hold the body's system).
//
// Bodies are made by the generator through the factories in body_kinds.h,
// on the job thread that makes their system, and destroyed by the system's
// reset. A Ready system's bodies are read from any thread without a lock;
// counts change by compare-and-swap.
#pragma once

#include <atomic>
#include <cstdint>

#include "galaxy/generator/wide_float.h"
#include "galaxy/model/system_address.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class IBodyDescription;
class StarSystem;

// A Kepler orbit about the parent, periapsis on the local x axis, the orbit
// in the local x-z plane. A new body's orbit is empty: period,
// eccentricity, semi-major axis, mean anomaly and radius 0, cosine 1,
// identity orientation.
struct Orbit {
  Orbit() = default;
  // Orientation = OrbitOrientation(angles) x OrbitOrientation(b1, b2, b3);
  // the position solved for M = 0.
  Orbit(double angle1, double angle2, double angle3, double a, double period, double e, double b1, double b2,
        double b3);

  // Advances M by dt seconds (a step longer than the period by the
  // remainder only; an orbit without a period stays put) and solves for the
  // position; writes the local frame when asked.
  void Step(double dt, oMatrix44d* local);
  // Solves Kepler's equation for the current M (three attempts of Halley's
  // method; the last iterate is kept when none converges).
  void Solve();
  // The distance of a point (parent space) from the orbit's ellipse.
  double DistanceToPath(const oVector3d& point) const;

  double angles[3] = {0.0, 0.0, 0.0};
  double period = 0.0;
  double eccentricity = 0.0;
  double semiMajorAxis = 0.0;
  double meanAnomaly = 0.0;
  double radius = 0.0;
  double cosTrueAnomaly = 1.0;
  oMatrix44d orientation = oMatrix44d::Identity();
};

// Ry(beta) x Rx(alpha) x Ry(gamma), origin 0.
oMatrix44d OrbitOrientation(double alpha, double beta, double gamma);
// 2 atan2(radius, distance), radians.
double AngularDiameter(double distance, double radius);

// A body's rotation: rates 0 and the axis (0, 1, 0) when new.
struct Spin {
  Spin() = default;
  // The axis normalised; a zero axis gives (0, 1, 0) and no precession.
  Spin(double tilt, double rotationRate, const oVector3d& axis, double precessionRate);
  void Step(double dt, oMatrix44d* spinFrame);

  double tilt = 0.0;
  double rotationRate = 0.0;
  double axis[3] = {0.0, 1.0, 0.0};
  double precessionRate = 0.0;
  double rotationAngle = 0.0;
  double precessionAngle = 0.0;
};

// A count of the writes to the bodies' stamped fields (StampedField), over
// every system of the process: it moves on with each write, so an equal
// count means no such field written since. What is kept from those fields
// between frames is made again when it moves.
uint64_t BodyFieldChanges();
void CountBodyFieldChange();

// A body field read as its value and counted on every write (an equal value
// too), so that what is kept from it is made again (BodyFieldChanges).
template <typename T>
class StampedField {
 public:
  constexpr StampedField() = default;
  constexpr StampedField(T value) : value_(value) {}  // NOLINT: read and written as the value
  StampedField(const StampedField&) = default;
  StampedField& operator=(const StampedField& other) { return *this = other.value_; }
  StampedField& operator=(T value) {
    value_ = value;
    CountBodyFieldChange();
    return *this;
  }
  StampedField& operator+=(T value) { return *this = value_ + value; }
  StampedField& operator-=(T value) { return *this = value_ - value; }
  StampedField& operator*=(T value) { return *this = value_ * value; }
  StampedField& operator/=(T value) { return *this = value_ / value; }
  operator T() const { return value_; }  // NOLINT
  T Get() const { return value_; }

 private:
  T value_{};
};

enum BodyKind : uint32_t {
  kBodyPairCentre = 0,
  kBodyStar = 1,
  kBodyPlanet = 2,
  kBodyRing = 3,
  kBodyBelt = 4,
  kBodyKind5 = 5,
  kBodyStation = 6,
  kBodyCluster = 7,
};

class SystemBody {
 public:
  // A body id that the system assigns from its counter.
  static constexpr uint32_t kUnassignedId = 512;
  enum : uint8_t { kVisible = 1 };

  virtual ~SystemBody();
  SystemBody(const SystemBody&) = delete;
  SystemBody& operator=(const SystemBody&) = delete;

  // Slot 1: sets the visible flag when the body looks larger than 0.1
  // degree from the reference (stars always, pair centres never).
  virtual void UpdateVisibility();
  // Slot 2: metres.
  virtual float GetRadius() const { return 0.0f; }
  // Slot 3: makes and drops the cells of rings and clusters around a
  // viewpoint (reference space); other bodies have none.
  virtual void UpdateCells(const float viewpoint[3], bool clear) {
    (void)viewpoint;
    (void)clear;
  }
  // Slot 4: one time step of the body's motion into its local and spin
  // frames.
  virtual void UpdateFrames(double dt, oMatrix44d* local, oMatrix44d* spinFrame);

  // The composed frame (the body in the reference space) and the spin
  // frame; identity before the system is linked.
  oMatrix44d GetFrame() const;
  oMatrix44d GetSpinFrame() const;
  // Whether a point of the reference space lies in the body's influence.
  bool ContainsPoint(const oVector3d& point) const;
  // Rings and belts: the ring point nearest a point of the reference space,
  // in the ring's frame; whether a point lies in the ring (5% wider with the
  // margin).
  oVector3d NearestRingPoint(const oVector3d& point) const;
  bool NearRing(const oVector3d& point, bool margin) const;

  void AddRef(bool alsoSystem);
  void Release(bool alsoSystem);
  uint32_t References() const { return count_.load(std::memory_order_relaxed) >> 1; }

  // Gives a body kept pending by the generator its id and address and adds
  // it to its system; false (logged) when the system has no id left.
  bool Register();
  // The same with an id the generator numbered itself (stars and pairs);
  // false for an id beyond the 9-bit range.
  bool RegisterAs(uint32_t bodyId);
  // The end of generation for a body the generator kept pending (its
  // stations, in the order it made them): the body takes its id and
  // address and joins its system, as Register does.
  bool FinishGeneration() { return Register(); }
  // The body when it is a ring or belt, else null.
  static SystemBody* AsRingOrBelt(SystemBody* body) {
    return body != nullptr && (body->kind_ == kBodyRing || body->kind_ == kBodyBelt) ? body : nullptr;
  }
  // True when the first ancestor that is not a pair centre is a planet.
  bool OrbitsPlanet() const;

  uint32_t BodyId() const { return bodyId_; }
  BodyAddress Address() const { return bodyAddress_; }
  uint32_t Kind() const { return kind_; }
  IBodyDescription* Description() const { return description_; }
  SystemBody* Parent() const { return parent_; }
  const oArray<SystemBody*>& Children() const { return children_; }
  StarSystem* System() const { return system_; }
  uint8_t Flags() const { return flags_; }
  int32_t TableIndex() const { return tableIndex_; }

  const Orbit& GetOrbit() const { return orbit_; }
  // Replaces the orbit and counts a change of its system's bodies, so that
  // what is kept from the orbits' shapes is made again.
  void SetOrbit(const Orbit& orbit);

  Spin spin;
  double influenceRadius = 0.0;  // metres
  // The name the generator gave the body, and the generator's score record
  // of it.
  oStringA name;
  WideFloat score[7] = {};

 protected:
  // Takes the description's reference; appends itself to the parent's
  // children. The body id stays unassigned until it is registered.
  SystemBody(uint32_t kind, uint32_t bodyId, IBodyDescription* description, SystemBody* parent, StarSystem* system);

  uint8_t flags_ = 0;

 private:
  friend class StarSystem;

  // Its motion (the mean anomaly and the position it solves for) moves on
  // in UpdateFrames without counting a change.
  Orbit orbit_;
  uint32_t bodyId_;
  std::atomic<uint32_t> count_{0};
  BodyAddress bodyAddress_;
  uint32_t kind_;
  IBodyDescription* description_;
  SystemBody* parent_;
  oArray<SystemBody*> children_;
  StarSystem* system_;
  int32_t tableIndex_ = -1;
  bool registered_ = false;
};

// A counted body, optionally holding its system too ("owned").
class SystemBodyRef {
 public:
  SystemBodyRef() = default;
  SystemBodyRef(SystemBody* body, bool owned) : body_(body), owned_(owned) {
    if (body_) body_->AddRef(owned_);
  }
  SystemBodyRef(const SystemBodyRef& other) : SystemBodyRef(other.body_, other.owned_) {}
  // Adds the new references before dropping the old ones, so assigning a
  // reference to itself keeps it.
  SystemBodyRef& operator=(const SystemBodyRef& other) {
    SystemBody* body = other.body_;
    const bool owned = other.owned_;
    if (body) body->AddRef(owned);
    Reset();
    body_ = body;
    owned_ = owned;
    return *this;
  }
  ~SystemBodyRef() { Reset(); }
  void Reset() {
    if (body_) body_->Release(owned_);
    body_ = nullptr;
  }
  SystemBody* Get() const { return body_; }
  SystemBody* operator->() const { return body_; }
  explicit operator bool() const { return body_ != nullptr; }
  bool Owned() const { return owned_; }
  // True when the body's system is Ready, and for an empty reference.
  bool IsSystemReady() const;

 private:
  SystemBody* body_ = nullptr;
  bool owned_ = false;
};
