// The client's models: the render pipeline's model renderers and, on a
// display, the stand-in model.
//
// RegisterRenderers gives the renderer roster its factories for position 1
// (omModel2Renderer, on the fragment render manager's job queue) and
// position 2 (omInstancedModelRenderer, "omInstancedModel_Dynamic"), so the
// graphics manager's pipeline build makes them. Until the game places
// models of its own, Start mounts the stand-in model pack "StandInModels"
// from the client's base folder (when it is there) on an overlay node of
// its own; once "StandInHull" has loaded and the model renderer exists, one
// instance of it is placed and submitted to every scene the renderer
// draws, each of its material slots drawn with the stand-in effect
// "Materials/StandInModel.fx" in the default layer of every pass kind. The
// log says when it is placed and gives, once a second, the model
// renderer's instances and skinning jobs.
//
// Every scene the renderer draws (but a far layer) also runs the model
// owners' per-view submission hub, gModelViewHub (registered as
// "ModelViewSubmission"), with the model renderer's view of the scene, its
// culling volume and, for the view of a schematic element, the element's
// object set (the objects its location displays show).
//
// The pack's first-format models are also the rock items' models of the
// ring and asteroid cells (IRingRockModelSource): the model of the item's
// name, held until Stop; no LOD table (the finest level throughout) and
// light word 0. Nothing is found before Start or after Stop. Their model
// entries are drawn by RockRenderers (IRockRendererFactory): the cells'
// rock renderers over the roster's instanced model renderer, recording
// into the instance set of the scene a body view stands for; while the
// pipeline has no instanced renderer they record nothing.
//
// Threads: the RunLoop thread (the device thread, where the game's frame
// runs too). A missing pack, effect or renderer leaves nothing placed (said
// once in the log).
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/ring_rock_model.h"
#include "src/core/app/subscriber_hub.h"

class IRockRendererFactory;
class o3dDevice;

extern SubscriberHub gModelViewHub;

class ClientModels final : public IRingRockModelSource {
 public:
  static void RegisterRenderers();

  ClientModels();
  ~ClientModels();
  ClientModels(const ClientModels&) = delete;
  ClientModels& operator=(const ClientModels&) = delete;

  // Mounts the stand-in pack (base folder: the resource root).
  void Start(o3dDevice* device);
  // Before the frame renders: places the stand-in model once it can.
  void Frame();
  // Drops the instance and the pack (before the renderers and the device go).
  void Stop();

  bool Placed() const;

  // The rock renderers of the ring and asteroid cells (they live as long
  // as this object).
  IRockRendererFactory* RockRenderers();

  // IRingRockModelSource.
  bool FindRockModel(const char* itemName, RingRockModelFound* out) const override;

  struct State;  // the stand-in model's state, also reached by the scene pass

 private:
  State* state_;
};
