// modelview: a person's way to look at models on the recording device.
//
// Draw mounts a model pack (the stand-in "StandInModels.ovl"), places three
// "StandInHull" instances (A at the origin posed by a pose source that turns
// the gear between the frames; B at level 1 with the gear raised and hidden
// by its flag channel; C, a small copy on A's mast tip, attached to that
// bone) and a batch of "StandInCrate" copies, and runs frames of the
// fragment render manager with the second-format and the instanced model
// renderers. The report gives the loaded models, then per frame every draw
// the renderers made (which instance and stream, skin mode, palette window,
// primitives, layer repeats) and the device calls the frame recorded. With
// a picture path, the CPU-skinned vertices of A's gear in each frame are
// plotted from the top and from the side into a PNG.
//
// The caller owns the process: Draw starts and stops the file system, the
// symbol table, the job system and the resource system itself, so no other
// user of them may run at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FragmentScene;
class oFragmentRenderManager;
class ResourceOverlay;
class omAnimPoseSource;
class omInstancedModelRenderer;
class omModel2Renderer;
struct InstancedParameters;
struct InstancedRenderObject;
struct Model2MaterialBlock;
struct ModelRecord;
struct omModel2Model;
namespace sd3d {
class Recorder;
}

struct ModelViewOptions {
  std::string overlay;  // the model pack (".ovl")
  std::string effects;  // the effects archive
  std::string png;      // optional picture of the CPU-skinned gear
  uint32_t frames = 2;
  uint32_t width = 640, height = 360;
};

// The viewer's scene, shared by Draw and the renderer-frame benchmark: the
// recording device, the mounted pack, the stand-in effect, one view of a
// pass kind with a depth-sorted layer (ordinal 0: layered slots such as the
// canopy glass) and an opaque one (ordinal 1), both model renderers on the
// fragment render manager and the materials of the hull and the crate.
class ModelViewScene {
 public:
  ModelViewScene();
  ~ModelViewScene();
  ModelViewScene(const ModelViewScene&) = delete;
  ModelViewScene& operator=(const ModelViewScene&) = delete;

  // False with a reason when the device, the pack, its models or the
  // effect cannot be had.
  bool Open(const ModelViewOptions& options, std::string* error);

  const omModel2Model* Hull() const;
  // The mounted pack, through which its other items are found.
  ResourceOverlay* Overlay() const;
  // Another pack of the same folder, loaded (the caller releases it); null
  // with a reason when it cannot be.
  static ResourceOverlay* LoadPack(const std::string& file, std::string* error);
  const ModelRecord* Crate() const;
  omModel2Renderer* Models() const;
  omInstancedModelRenderer* Batches() const;
  const Model2MaterialBlock* HullMaterials() const;
  const InstancedParameters* CrateParameters() const;
  const InstancedRenderObject* CrateObject() const;
  sd3d::Recorder& Recorder();
  // The fragment render manager the scene's frame runs.
  oFragmentRenderManager* Manager() const;

  // What each frame submits to the view's scene.
  void SetSubmission(std::function<void(FragmentScene*)> submit);
  // The scenes submitted and the frame rendered.
  void Frame();
  // A pose source of the hull's skeleton (owned by the scene) whose gear
  // struts turn about x from lowered (extension 1, the bind pose) to raised
  // (0); the float channel bulges the doors, the flag channel shows the
  // legs.
  omAnimPoseSource* MakeGearPose();
  static void SetGear(omAnimPoseSource* pose, float extension, float bulge, uint8_t visible);
  static int32_t RequestedLevel(const omAnimPoseSource* pose);
  static uint32_t RequestedBones(const omAnimPoseSource* pose);

  struct Session;

 private:
  std::unique_ptr<Session> s_;
};

// What Anim plays: in source-list mode each --play animation as a source
// (fading in over the --fade time given after it), in hierarchy mode the
// hull's ".hier" bound through its ".amxml".
struct AnimViewOptions {
  struct Play {
    std::string animation;
    float fade = 0.0f;
  };
  std::string overlay;
  std::string effects;
  bool hierarchy = false;
  std::vector<Play> plays;
  uint32_t frames = 180;  // at 60 Hz
  uint32_t every = 30;    // frames between bone reports
};

// What Graph runs: the graph on two stand-in hulls, each with an animation
// instance over the hull's hierarchy and mapping, sharing the gear sync
// group, for the frames of the run script. The script's lines are
// "states <name>..." (the graph's states in order, for the report),
// "frames <n>" and commands "<frame> <hull 0, 1 or *> set <variable>
// <value>", "fire <event>", "action <prefix> <one-shot>" or "loop <prefix>
// <loop action>".
struct GraphViewOptions {
  std::string graph = "StandInHull";
  std::string run;
  std::string overlay;  // the model pack
  std::string effects;
  std::string graphs;  // the motion graph pack
};

namespace ModelView {
// False with a reason when the device, the pack or its models cannot be
// had; the report in *out otherwise.
bool Draw(const ModelViewOptions& options, std::string* out, std::string* error);
// Animates the stand-in hull: every frame advances the instance by 1/60 s,
// takes its root motion and events, requests every bone through the
// animation queues, waits and swaps. The report gives the frame's events
// (name, crossing code), every report frame the summed root motion and the
// model-space matrices of the named bones. False with a reason when the
// pack, an animation or the hierarchy cannot be had.
bool Anim(const AnimViewOptions& options, std::string* out, std::string* error);
// Runs the graph: every frame applies the script's commands for it, posts
// both hulls' decisions on the motion graph queues, waits, applies them,
// advances the animation instances and swaps. The report gives per frame
// the commands (with the tickets of queued actions) and per hull the
// state (and the target while heading elsewhere), the transitions and
// activities with their Describe texts, the standard variables, the
// decision and animation events fired, the action tickets and the gear
// struts' model-space matrices. False with a reason when a pack, the graph
// or the run script cannot be had.
bool Graph(const GraphViewOptions& options, std::string* out, std::string* error);
}  // namespace ModelView
