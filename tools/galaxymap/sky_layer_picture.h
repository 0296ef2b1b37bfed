// SkyLayerPicture: the in-flight sky drawn the way the client draws it,
// through the skybox galaxy renderer's layer items. It makes a fragment
// render manager over the recording device with the stand-in effects, a
// pass kind that takes the materials' own techniques, the stand-in item
// set (which holds the renderer's package "SkyboxStars_BG") and the
// renderer over a given skybox map, started and enabled. A frame places
// the view's camera at the sky's centre with a turn and a vertical field
// of view, runs the renderer's frame pass (the octants the view shows) and
// its star pass (each view's two layers filled and submitted to the
// view's scene); Draw then draws what was submitted to the scene into the
// device's back buffer, cleared to black, through the "sky_layer"
// kernels.
//
// Threads: the tool's thread. Bad input: Open answers false with the
// reason when the manager, the items or the renderer's start check fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IKilnstarSkyboxMap;
class o3dDevice;
class o3dxEffectSystem;

namespace galaxy_map_tool {

class SkyLayerPicture {
 public:
  // What the last frame's star pass submitted and what a draw drew.
  struct Counts {
    uint32_t items = 0;        // layer items submitted to the view's scene
    uint32_t starPoints = 0;   // points of the "SkyboxStars" layer
    uint32_t groups = 0;       // of its octant groups shown
    uint32_t localPoints = 0;  // points of the "SkyboxLocalStars" layer
    uint32_t drawnPoints = 0;  // the submitted items' records drawn
  };

  SkyLayerPicture();
  ~SkyLayerPicture();
  SkyLayerPicture(const SkyLayerPicture&) = delete;
  SkyLayerPicture& operator=(const SkyLayerPicture&) = delete;

  bool Open(o3dDevice* device, o3dxEffectSystem* effects, IKilnstarSkyboxMap* sky, std::string* error);
  void Close();

  // The camera's turn (rows right, up, forward; no translation read).
  void Frame(const oMatrix44& turn, float fieldOfView, uint32_t width, uint32_t height);
  void Draw();
  const Counts& Last() const { return counts_; }
  // A sky direction's pixel through the camera the frame drew with (x
  // across from the left, y down from the top); false behind the eye.
  bool Project(const oVector4& direction, float* x, float* y) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  Counts counts_;
};

}  // namespace galaxy_map_tool
