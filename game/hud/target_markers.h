// TargetMarkers: the three world-space markers of the target panel. The
// tracked object's marker and the picked module's marker are created
// (with the relationship they show) when they first appear or their
// relationship changes, and follow their object every frame until it goes,
// when they are hidden once. The picked marker shows only while the
// picked object is not the target itself, and it shows the target's
// relationship. The target's marker, made active by the selected-target
// step, sits on the point of the target's bounding sphere nearest the
// ship; once the ship is inside the sphere, or the target has no place or
// size, it is hidden until the step activates it again. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"

class IIndicatorPanel;
class SelectedTarget;

// Where the marked objects are, as the targeting and the objects give it.
class ITargetMarkerSource {
 public:
  virtual ~ITargetMarkerSource() = default;
  virtual oVector3d OwnPosition() const = 0;
  // False while no tracked object is valid.
  virtual bool TrackedObject(int32_t* relationship, oVector3d* position) const = 0;
  // False unless the picked object is valid and is not the target; the
  // relationship is the target's.
  virtual bool PickedObject(int32_t* relationship, oVector3d* position) const = 0;
  // The target's position and bounding radius; false without either.
  virtual bool TargetSphere(oVector3d* centre, double* radius) const = 0;
};

class TargetMarkers {
 public:
  static constexpr int32_t kTrackedMarkerKind = 5;
  static constexpr int32_t kPickedMarkerKind = 14;

  // Obtains the two ids once; the next update creates the markers again.
  void Bind(IIndicatorPanel* markers);
  // The ids were given back: the next binding obtains new ones.
  void Release() { trackedId_ = pickedId_ = -1; }
  void Update(const ITargetMarkerSource& source);
  // The tracked, picked and target markers, in this order.
  void Tick(const ITargetMarkerSource& source, SelectedTarget* target, int32_t targetMarkerId);

  int32_t TrackedMarkerId() const { return trackedId_; }
  int32_t PickedMarkerId() const { return pickedId_; }

 private:
  struct Marker {
    int32_t id = -1;
    bool shown = false;
    int32_t relation = 0;
  };
  void Show(Marker& marker, bool valid, int32_t relationship);
  void Follow(Marker& marker, bool valid, const oVector3d& position);

  IIndicatorPanel* markers_ = nullptr;
  int32_t trackedId_ = -1;
  int32_t pickedId_ = -1;
  Marker tracked_;
  Marker picked_;
};
