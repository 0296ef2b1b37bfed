// The approach: the viewer flies from far out to a low orbit over a planet
// on a logarithmic schedule, and each frame every body drawn from the
// "MainView" camera is described as the scene's render objects see it on a
// 1280 x 720 screen with a 1 rad field of view: its projected size in
// pixels, the size its textures would be generated at, and its sphere as
// the body's scene container refits it (resolution n, 6 n^2 patches, the
// vertices and indices built); a star adds its glare fade, the uncovered
// share of its disc, its arcs and whether the star texture chose it.
//
// The spheres are refitted into buffers of the tool's own (the large
// capacities). With the approach's drawing device each body is then drawn
// on it in a frame of its own, and its line adds the passes, the device's
// draws and the binders' alphas; a planet's line adds its texture
// builder's progress (its state and size, its starts, its surface and
// normal output sets) and the texture work queue's batches. A planet with
// a texture builder draws the sphere the builder holds.
//
// Single-threaded (the tool's frame loop).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "src/core/maths/matrix.h"

class BodySceneContainer;
class StarSystem;
class StarSystemScene;
class StarTextureGeneration;

namespace systemrender {
class ApproachDevice;
}  // namespace systemrender

namespace systemrender {

// The distance from the target's centre at frame i of n (0 the start, n - 1
// the end): start (end / start)^(i / (n - 1)); the end for one frame.
double ApproachDistance(double start, double end, uint32_t frame, uint32_t frames);

class ApproachView {
 public:
  static constexpr float kWidth = 1280.0f;
  static constexpr float kHeight = 720.0f;
  static constexpr float kFieldOfView = 1.0f;

  ApproachView();
  ~ApproachView();
  ApproachView(const ApproachView&) = delete;
  ApproachView& operator=(const ApproachView&) = delete;

  // The lines of one frame seen from the camera (row 3 its place).
  // The device may be null (nothing drawn); `queuedBatches` is what the
  // texture work queue holds after the frame's work.
  void DescribeFrame(const StarSystem& system, StarSystemScene& scene, const oMatrix44& camera,
                     const StarTextureGeneration* starTexture, ApproachDevice* device, uint32_t queuedBatches,
                     std::string* out);

 private:
  struct Sphere {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    DynamicMeshWriteSet mesh;
  };
  // The tool's sphere buffer for a container, given to it once.
  DynamicMeshWriteSet* SphereOf(BodySceneContainer* container);

  std::map<const BodySceneContainer*, std::unique_ptr<Sphere>> spheres_;
};

}  // namespace systemrender
