/*
 * Collects the frame's views by flattening each registration into a fixed array of entries. Add
 * builds a registration on the stack, fills its culling data from the camera and passes it to
 * Append, which takes the next free slot and copies camera, frustum and scene words into it.
 * Callers with their own registrations enter at Append directly. Clear has to run between frames,
 * since the count otherwise keeps growing until registrations are refused.
 */
#include "engine/graphics/frame_view_list.h"

#include <cstring>
#include <limits>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/graphics_view_record.h"
#include "engine/renderer/fragment_scene.h"

// The two pointers aim at the object's own arrays, which is why the struct cannot be copied: a
// member-wise copy would point into the source.
ViewRegistration::ViewRegistration()
    : planes(planeStore),
      points(pointStore),
      position(0.0f, 0.0f, 0.0f, 0.0f),
      range(oVector4::Splat(std::numeric_limits<float>::quiet_NaN())) {}

bool FrameViewList::Add(FragmentScene* scene, RenderCamera* camera, const void* sharedCamera,
                        const GraphicsViewRecord* parameters, bool flagA, bool flagB) {
  if (camera == nullptr) return false;
  ViewRegistration registration;
  registration.scene = scene;
  registration.camera = camera;
  registration.sharedCamera = sharedCamera;
  FillFromCamera(camera, &registration);
  uint8_t switches = flagA ? kSwitchFlagA : 0;
  if (parameters != nullptr) {
    // The bits do not follow the switch order: switches 0, 1 and 2 set 4, 1 and 2. With flag A and
    // the first switch alone the byte is 0x14.
    if (parameters->switches[0] != 0) switches |= kSwitchFirst;
    if (parameters->switches[1] != 0) switches |= kSwitchSecond;
    if (parameters->switches[2] != 0) switches |= kSwitchThird;
  }
  registration.switches = switches;
  registration.main = flagB ? 1 : 0;
  return Append(registration);
}

void FrameViewList::FillFromCamera(RenderCamera* camera, ViewRegistration* registration) {
  registration->camera = camera;
  // The refresh must come before the reads below, or a moved camera would register its old planes
  // and corners.
  if ((camera->dirty & RenderCamera::kDirtyFrustum) != 0) camera->UpdateFrustum();
  const FrustumPlanes& frustum = camera->frustum;
  registration->rows[0] = frustum.boundsMin;
  registration->rows[1] = frustum.boundsMax;
  registration->rows[2] = frustum.apex;
  registration->word = frustum.flags;
  // The counts are cut before the copy loops use them, so the loops stay inside planeStore and
  // pointStore.
  registration->planeCount =
      frustum.planeCount < ViewRegistration::kPlaneRoom ? frustum.planeCount : ViewRegistration::kPlaneRoom;
  registration->pointCount =
      frustum.cornerCount < ViewRegistration::kPointRoom ? frustum.cornerCount : ViewRegistration::kPointRoom;
  registration->thirdWord = static_cast<uint16_t>(frustum.boundsTest);
  for (uint16_t i = 0; i < registration->planeCount; ++i) registration->planeStore[i] = frustum.planes[i];
  for (uint16_t i = 0; i < registration->pointCount; ++i) registration->pointStore[i] = frustum.corners[i];
  registration->position = camera->transform.translation;
  registration->fieldOfView = camera->fieldOfView;
}

bool FrameViewList::Append(const ViewRegistration& registration) {
  if (count_ >= kCapacity) {
    // The list has no room beyond its 32 entries: the registration is
    // dropped rather than written past the list.
    if (refused_++ == 0) {
      GraphicsLogLine(oStringA::FromFormat("Frame view list: full (%d entries), a registration was dropped",
                                           static_cast<int>(kCapacity)));
    }
    return false;
  }
  Entry& entry = entries_[count_++];
  float position[4];
  float range[4];
  registration.position.Store(position);
  registration.range.Store(range);
  // The range's first lane takes the place of the position's w. It is not-a-number unless the
  // registration set a range.
  entry.positionAndRange = oVector4(position[0], position[1], position[2], range[0]);
  if (registration.camera != nullptr) entry.camera.CopyFrom(*registration.camera);
  CopyFrustum(&entry, registration);
  entry.sharedCamera = registration.sharedCamera;
  entry.fieldOfView = registration.fieldOfView;
  entry.scene = registration.scene;
  if (registration.scene != nullptr) {
    // Scene words are copied by value, so later changes to the scene's flags do not reach this
    // entry.
    entry.sceneFlags = registration.scene->flags;
    entry.sceneWords[0] = registration.scene->passKindMask;
    entry.sceneWords[1] = registration.scene->sceneBit;
  } else {
    entry.sceneFlags = 0;
    entry.sceneWords[0] = 0;
    entry.sceneWords[1] = 0;
  }
  entry.switches = registration.switches;
  entry.viewFlags = registration.viewFlags;
  entry.viewOwners = registration.viewOwners;
  entry.viewOwnersEnabled = registration.viewOwnersEnabled;
  entry.lightingFlags = registration.lightingFlags;
  entry.lightDistance = registration.lightDistance;
  // count_ was already raised above, so this is the 1-based position: the first registration
  // stores 1. If several are marked main, the last one wins.
  if (registration.main != 0) mainEntry_ = count_;
  return true;
}

void FrameViewList::CopyFrustum(Entry* entry, const ViewRegistration& registration) {
  if (entry == nullptr) return;
  // The counts are cut again because Append also accepts registrations that FillFromCamera did not
  // fill.
  const uint16_t planes =
      registration.planeCount < ViewRegistration::kPlaneRoom ? registration.planeCount : ViewRegistration::kPlaneRoom;
  const uint16_t points =
      registration.pointCount < ViewRegistration::kPointRoom ? registration.pointCount : ViewRegistration::kPointRoom;
  entry->planeCount = planes;
  entry->pointCount = points;
  entry->thirdWord = registration.thirdWord;
  entry->frustumWord = registration.word;
  for (int i = 0; i < 3; ++i) entry->rows[i] = registration.rows[i];
  if (registration.planes != nullptr) {
    std::memcpy(static_cast<void*>(entry->planes), registration.planes, planes * sizeof(oVector4));
  }
  if (registration.points != nullptr) {
    std::memcpy(static_cast<void*>(entry->points), registration.points, points * sizeof(oVector4));
  }
}

void FrameViewList::Clear() {
  // Resetting the count is enough to empty the list; the slots keep their old contents until
  // Append writes them again from index 0.
  count_ = 0;
  mainEntry_ = 0;
  refused_ = 0;
}
