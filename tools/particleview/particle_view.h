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

// The scene run: a stand-in object with its particle activities in a
// headless object world over the real particle, effects and rig modules.
// The base pack, the particle overlay and the stand-in rigs
// ("StandInRigs.ovl" beside the base pack, where the stand-in child's
// kinematic rig is found through its item "StandInMuzzle") are mounted in
// the world's core node; the root object ("RootGameObject", with its location particles,
// distance rules and effect factory) is made and the object spawned below
// it. The tool stands in for the application's and the graphics manager's
// hubs: each frame of 1/60 s runs the objects, the frame-update hub, the
// activity update hub and hub B, the effects hubs (apply, collision and
// advance, on the worker queue), then the view-list hub with one view (the
// scene on the recording device, camera at (0, 12, -40) looking at
// (0, 2, 10)), the particle manager's gather and the draws. The report:
//
//   frame 61 t=1.017
//     TickTock Tock: WaitSomeRealTime blocking, FireParticleActivity waves 1, fired 1 of 3 [wave 1 fired] [1 entry
//     fired], OneShotParticle done took 0x183 from StandInSmoke Particles: handles 2 (pending 0), instances 2, ...
//
// (per frame: each machine of the object, "TickTock" and "Glow", with its
// state and its activities' states; every bit mask the apply pass took
// from a handle with an instance, with the handle's spawn rate when the
// mask holds it; the location's summary line). Scripted parameters are
// written into the object's parameter table before their frame runs (a
// number, or a switch: not 0 is on) and listed under the frame as
// "set <name> <value>".
struct ParticleSceneOptions {
  std::string object;
  // The base pack (".ovl", built from StandInBase.xml and StandInVfx.xml),
  // the particle overlay and the effects archive.
  std::string basePack;
  std::string particlesOverlay;
  std::string effectsArchive;
  uint32_t frames = 300;
  struct Parameter {
    uint32_t frame = 1;
    std::string name;
    float value = 0.0f;
  };
  std::vector<Parameter> parameters;
  uint32_t width = 320;
  uint32_t height = 240;
};
bool RunParticleScene(const ParticleSceneOptions& options, std::string* out, std::string* error);
