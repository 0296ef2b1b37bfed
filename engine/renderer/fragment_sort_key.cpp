/*
 * Maps the view depth of a sphere's near edge to a sort key from 0 to 4095, larger when nearer,
 * and stores it through the record's key pointer. Dirty camera state is updated before it is read.
 */
#include "engine/renderer/fragment_sort_key.h"

#include <cmath>

#include "engine/renderer/fragment.h"
#include "engine/renderer/render_camera.h"
#include "src/core/platform/engine_assert.h"

void FragmentSortKey::FromDepth(Fragment* keyRecord, oVector4 position, float radius, RenderCamera* camera,
                                int32_t offset) {
  ENGINE_ASSERT(keyRecord != nullptr && keyRecord->keyPointer != nullptr && camera != nullptr);
  if ((camera->dirty & RenderCamera::kDirtyProjection) != 0) camera->UpdateProjection();
  const float nearZ = camera->nearDistance;
  const float farZ = camera->farDistance;
  if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();

  // The third component of the position (w = 1) times the view matrix.
  const oMatrix44& view = camera->view;
  const float z = position.x() * view.rows[0].z() + position.y() * view.rows[1].z() + position.z() * view.rows[2].z() +
                  view.translation.z();
  const float front = z - radius;

  // Stays at the nearest key when the depth range is empty or the depth is not finite.
  float key = 4095.0f;
  if (farZ > nearZ && std::isfinite(front) && std::isfinite(nearZ)) {
    const float e = front > nearZ ? front : nearZ;
    const float ratio = (e - nearZ) / (farZ - nearZ);
    if (std::isfinite(ratio)) {
      // With near 1, far 101, front 51 and offset 0, the ratio is 0.5 and 2047.5 truncates to
      // 2047. Clamping follows the offset, so the key stays within 12 bits.
      key = 4095.0f + static_cast<float>(offset) - 4095.0f * ratio;
      if (key > 4095.0f) key = 4095.0f;
      if (key < 0.0f) key = 0.0f;
    }
  }
  *keyRecord->keyPointer = static_cast<uint32_t>(static_cast<int32_t>(key));
  keyRecord->keyRecord[0] = 0;
  keyRecord->keyRecord[1] = 0;
}
