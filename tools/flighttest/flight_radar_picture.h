// RadarPicture: flighttest's pictures of the ship's radar display
// (--radar-png). The picture's radar display renderer is the one the
// flight's scene services give (RadarPictureScene, registered while the
// picture is open), so the ship's contact list attaches its own display
// source to it as it would to the pipeline's. The flight's recording device
// draws that source through the renderer and its kernels (game/radar/
// radar_kernels.h) into a 512 x 512 float target, seen from in front of and
// above the display in its own axes (the drawn transform undone, so the
// display shows wherever it is placed), and the target becomes a PNG, each
// channel c shown as c / (1 + c). Every radar effect draws through its
// kernel, on black; the plane, spheres and map overlays show their
// textures' pixels (the display item asks for the textures' level sets
// when it takes its data, and the flight's resource queue loads them).
//
// RadarPictureScene: the flight's ISceneServices: the flight location's
// physics world, the open picture's renderer (null while none is open) and
// a view state of its own (all words 0).
//
// Game thread, on the thread that owns the recording device's immediate
// context. Opened after the device and closed before it; the scene outlives
// the flight's objects (they ask it while they leave).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/graphics_view_record.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/scene_services.h"

class o3dDevice;
class o3dxEffectSystem;
class RadarDisplayRenderer;
class SensorContactsComponent;

namespace flighttest {

class RadarPicture {
 public:
  static constexpr uint32_t kSize = 512;

  RadarPicture();
  ~RadarPicture();
  RadarPicture(const RadarPicture&) = delete;
  RadarPicture& operator=(const RadarPicture&) = delete;

  // False with a reason when the renderer, its effects or the target
  // cannot be made.
  bool Open(o3dDevice* device, o3dxEffectSystem* effects, std::string* error);
  void Close();
  // The renderer the contact list attaches its display to (null while
  // the picture is not open).
  RadarDisplayRenderer* Renderer() const;
  // Draws the contact list's display as a view gathers it and writes the
  // picture to path; false with a reason when the display is not attached
  // to this picture's renderer, nothing could be drawn or nothing written.
  bool Write(const SensorContactsComponent& list, const std::string& path, std::string* error);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

class RadarPictureScene final : public ISceneServices {
 public:
  explicit RadarPictureScene(const RadarPicture& picture) : picture_(picture) {}
  // The flight's location, whose physics system holds the world.
  void SetLocation(const GameObjectHandle& location) { location_ = location; }
  oPhysics::World* GetPhysicsWorld() const override;
  RadarDisplayRenderer* GetRadarDisplayRenderer() const override { return picture_.Renderer(); }
  const ViewStateRecord* GetViewState() const override { return &viewState_; }

 private:
  const RadarPicture& picture_;
  GameObjectHandle location_;
  ViewStateRecord viewState_;
};

}  // namespace flighttest
