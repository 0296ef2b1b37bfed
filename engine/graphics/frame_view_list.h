// FrameViewList: the views to be drawn in one frame. Each registration
// keeps its scene, a copy of its camera with the camera's culling data, a
// shared camera record (not owned), the scene's flag words, a switch
// byte, and the view's flag word and owner set (the objects the view
// belongs to, as a render context carries them: bit 0 of the flags marks
// a cockpit view; the set is not owned and read only while its enabled
// byte is set), and its lighting flags (bit 0: the view takes light lists)
// with its light distance (lights limited in range are culled beyond it;
// no limit unless the registration gives one). The graphics manager registers its views through `Add`; the
// application's render phase appends registrations of its own objects
// through `Append`. The renderer core reads the entries.
//
// Threads: the RunLoop thread. Bad input: the list has room for 32 entries;
// a 33rd registration in one frame is refused (false) and reported once
// until the owner clears the list for the next frame. Frustum counts above
// the registration's room are cut to it.
#pragma once

#include <cstdint>

#include "engine/renderer/render_camera.h"
#include "src/core/maths/vector.h"

class FragmentScene;
class ViewOwnerSet;
struct GraphicsViewRecord;

// One registration, built on the stack.
struct ViewRegistration {
  static constexpr uint16_t kPlaneRoom = 13;
  static constexpr uint16_t kPointRoom = 18;

  ViewRegistration();
  ViewRegistration(const ViewRegistration&) = delete;
  ViewRegistration& operator=(const ViewRegistration&) = delete;

  FragmentScene* scene = nullptr;
  RenderCamera* camera = nullptr;
  const void* sharedCamera = nullptr;
  oVector4 rows[3];
  oVector4* planes;  // planeStore
  oVector4* points;  // pointStore
  uint32_t word = 0;
  uint16_t planeCount = kPlaneRoom;
  uint16_t pointCount = kPointRoom;
  uint16_t thirdWord = kPointRoom;
  oVector4 planeStore[kPlaneRoom];
  oVector4 pointStore[kPointRoom];
  oVector4 position;
  oVector4 range;  // not-a-number in all four components
  float fieldOfView = 0.0f;
  uint8_t switches = 0;
  uint8_t main = 0;
  uint32_t viewFlags = 0;
  const ViewOwnerSet* viewOwners = nullptr;
  uint8_t viewOwnersEnabled = 0;
  uint32_t lightingFlags = kTakesLightLists;
  float lightDistance = kNoLightDistance;

  static constexpr uint32_t kTakesLightLists = 1u;
  static constexpr float kNoLightDistance = 3.4028235e38f;
};

class FrameViewList {
 public:
  static constexpr int32_t kCapacity = 32;
  // Switch-byte bits.
  static constexpr uint8_t kSwitchFlagA = 0x10;
  static constexpr uint8_t kSwitchFirst = 4;
  static constexpr uint8_t kSwitchSecond = 1;
  static constexpr uint8_t kSwitchThird = 2;

  struct Entry {
    oVector4 positionAndRange;  // position x, y, z and the range's x
    RenderCamera camera;
    uint32_t frustumWord = 0;
    uint16_t planeCount = 0;
    uint16_t pointCount = 0;
    uint16_t thirdWord = 0;
    oVector4 rows[3];
    oVector4 planes[ViewRegistration::kPlaneRoom];
    oVector4 points[ViewRegistration::kPointRoom];
    const void* sharedCamera = nullptr;
    float fieldOfView = 0.0f;
    uint32_t sceneFlags = 0;
    uint32_t sceneWords[2] = {0, 0};
    uint8_t switches = 0;
    FragmentScene* scene = nullptr;
    uint32_t viewFlags = 0;
    const ViewOwnerSet* viewOwners = nullptr;
    uint8_t viewOwnersEnabled = 0;
    uint32_t lightingFlags = ViewRegistration::kTakesLightLists;
    float lightDistance = ViewRegistration::kNoLightDistance;
  };

  FrameViewList() = default;
  FrameViewList(const FrameViewList&) = delete;
  FrameViewList& operator=(const FrameViewList&) = delete;

  // Registers a scene with a camera (its frustum brought up to date first
  // when marked dirty): switch 0x10 with flag A, the view parameters'
  // switches, main with flag B.
  bool Add(FragmentScene* scene, RenderCamera* camera, const void* sharedCamera, const GraphicsViewRecord* parameters,
           bool flagA, bool flagB);
  // A registration's camera data: the camera's culling rows, planes and
  // corner points (its frustum brought up to date first when marked
  // dirty), its position and field of view.
  static void FillFromCamera(RenderCamera* camera, ViewRegistration* registration);
  bool Append(const ViewRegistration& registration);
  // Copies a registration's frustum data into an entry.
  static void CopyFrustum(Entry* entry, const ViewRegistration& registration);
  // Empties the list for the next frame (count, main entry, report).
  void Clear();

  int32_t Count() const { return count_; }
  // The main entry's position counted from 1; 0 when none.
  int32_t MainEntry() const { return mainEntry_; }
  const Entry& At(int32_t index) const { return entries_[index]; }
  uint32_t Refused() const { return refused_; }

 private:
  Entry entries_[kCapacity];
  int32_t count_ = 0;
  int32_t mainEntry_ = 0;
  uint32_t refused_ = 0;
};
