// The cockpit's gaze areas: up to three flat rectangles hung on nodes of
// the cockpit's rig that the pilot brings a panel into focus by looking
// at. Each area says whether it lay in the viewer's gaze volume at the
// last test; the cockpit focus activity fetches them through IGazeAreas
// (a counted reference each). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/maths/matrix.h"

struct KinematicOutput;

class GazeArea {
 public:
  GazeArea() = default;
  GazeArea(const GazeArea&) = delete;
  GazeArea& operator=(const GazeArea&) = delete;

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // The last release frees the area.
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  const KinematicOutput* node = nullptr;
  bool tested = false;
  bool visible = false;
  bool visibleToo = false;
  // The rectangle's centre and plane relative to its node.
  oMatrix44 local = oMatrix44::Identity();
  // Width and height of the rectangle.
  oVector4 size = oVector4::Zero();
  // The enter scale in the first lane, the leave scale in the third.
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};

 private:
  ~GazeArea() = default;
  std::atomic<int32_t> refs_{1};
};

// The viewer's eyes as the gaze test reads them: the eye transforms of
// the view (eye 0 the left; false when the view has none) and whether
// stereo output runs. Declared minimal for the view's owner to answer.
class IViewEyes {
 public:
  static constexpr const char* kInterfaceName = "IViewEyes";
  virtual bool GetEyeTransform(uint32_t eye, oMatrix44* out) const = 0;
  virtual bool IsStereo() const = 0;

 protected:
  ~IViewEyes() = default;
};

class IGazeAreas {
 public:
  static constexpr const char* kInterfaceName = "IGazeAreas";
  static constexpr uint32_t kAreaCount = 3;

  // The area in slot 0-2 with a reference added for the caller; null for
  // an empty slot or another index.
  virtual GazeArea* GetArea(uint32_t index) = 0;

 protected:
  ~IGazeAreas() = default;
};
