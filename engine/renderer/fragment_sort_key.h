// FragmentSortKey: the depth key of a fragment in a depth-sorted render
// layer. Near objects get 4095, objects at or beyond the far plane 0 (before
// the offset), so ascending keys draw back to front.
//
// Threads: callable from any thread; the camera is read (and its dirty view
// and projection rebuilt), so concurrent callers must not share a camera that
// another thread writes. Bad input: a camera whose far distance is not beyond
// its near distance, or a position or radius that gives no finite depth,
// yields the nearest key, 4095.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class RenderCamera;
struct Fragment;

class FragmentSortKey {
 public:
  // Writes the key through the fragment's key pointer and zeroes the two
  // words of its key record. The key is 4095 + offset − 4095 × (e − near) /
  // (far − near), e being the view depth of the sphere's nearest point (not
  // in front of the near plane), limited to [0, 4095] and truncated.
  static void FromDepth(Fragment* keyRecord, oVector4 position, float radius, RenderCamera* camera, int32_t offset);
};
