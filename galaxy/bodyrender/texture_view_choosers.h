// The choosers with which a body's texture builder decides, frame by frame,
// whether its textures must be made again and at which resolution and size
// (from the body's view value v: x, y, z the unit direction from the viewer
// to the body, w = d - 1 for a viewer d body radii away); the widening of
// single-precision transforms into double frames; and the forwarders the
// render classes' tables share.
//
// Each chooser is a small state of its own owner (one thread).
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"

class BodyRenderObject;

class ViewSphereTracker {
 public:
  // True when the view changed enough (*out = n, which becomes the last
  // accepted and reported value); else false (*out = the last reported).
  // The first view is always a change.
  bool Update(oVector4 n, oVector4* out);
  oVector4 Accepted() const { return accepted_; }

 private:
  oVector4 accepted_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 reported_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  bool started_ = false;
};

class TextureResolutionChooser {
 public:
  explicit TextureResolutionChooser(uint32_t last = 0) : last_(last) {}
  // A power of two from 256 to 4096 for the view scale s and view n; true
  // when it differs from the last one.
  bool Choose(float s, oVector4 n, uint32_t* resolution, uint32_t* halfResolution);
  uint32_t Last() const { return last_; }

 private:
  uint32_t last_ = 0;
};

class TextureSizeChooser {
 public:
  TextureSizeChooser(uint32_t minimum, uint32_t maximum) : minimum_(minimum), maximum_(maximum) {}
  // Doubling up to 512, then steps of 128, capped by the maximum; true when
  // it differs from the last size.
  bool Choose(float wanted, uint32_t* width, uint32_t* height);
  uint32_t Last() const { return last_; }
  // The pipeline's smaller texture size limit.
  void SetMaximum(uint32_t maximum) { maximum_ = maximum; }
  uint32_t Maximum() const { return maximum_; }

 private:
  uint32_t minimum_;
  uint32_t maximum_;
  uint32_t last_ = 0;
};

// The rotation rows widened (fourth values 0); FromMatrix44 also the
// translation row as the position.
oMatrix44d FromMatrix34(const oMatrix44& transform);
oMatrix44d FromMatrix44(const oMatrix44& transform);

// The forwarders: operations 4, 6 and 11 of a render object.
void ForwardSubscribePrimary(BodyRenderObject* object);
void ForwardUnsubscribePrimary(BodyRenderObject* object);
bool ForwardTeardown(BodyRenderObject* object);
