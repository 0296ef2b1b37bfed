// particleview: plays named effects of a particle overlay through the
// particle manager on the recording device and reports what each frame
// made: the statistics line, every instance's emitters, counts and boxes,
// and the quads of the dynamic vertex buffer as the render jobs wrote them.
//
// The run: the overlay mounted (the "Particle" items fixed up by the
// particle system), a recording device with a fragment render manager, one
// scene seen from a camera at (0, 1, -8) looking at (0, 1, 0) with one
// forward pass kind ("Forward") and its depth-sorted alpha layer, and the
// particle manager registered with it. Each frame of 1/60 s: the pass lists
// reset, collision and advance jobs on a worker queue behind the advance
// fence, the instances submitted to the scene, the post-advance phase and
// the gather, the pass sort, the wait for the render jobs (the vertices
// decoded), the unmap and the draws.
//
// Threads: one run at a time (the run starts and stops the engine's
// global systems); the jobs run on the job system's workers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ParticleViewOptions {
  // The overlay (".ovl") holding the effects, and the effects archive of
  // the render manager (the particle shader's variants).
  std::string overlay;
  std::string effectsArchive;
  std::vector<std::string> effects;
  // Uniform rendering scale per effect, in order (1.0 for those left out).
  std::vector<float> scales;
  uint32_t frames = 3;
  // Fails the run on a vertex outside the mapped range or a value that is
  // not finite.
  bool check = false;
  // Plots the last frame's quads, alpha-blended, seen from the camera.
  std::string png;
  uint32_t width = 320;
  uint32_t height = 240;
  // The device calls of the last frame are listed.
  bool deviceCalls = false;
};

// The report of the run in *out; false with the reason in *error (a check
// failure, a missing effect or a system that did not start).
bool RunParticleView(const ParticleViewOptions& options, std::string* out, std::string* error);
