// The client's labels: the main scene of each eye's view (views 0 and 1 of
// the graphics manager; no GUI, far-layer or other scene) runs the label
// and icon meshes' per-view hub, gLabelViewHub (registered as
// "LabelViewHub"), with a LabelViewList of that scene: the root's
// text-mesh node, one text view (its eye's bit, 1 or 2, as its fragment
// mask, the render thread's context, in which the scene gets its own node
// record the first time) and the scene with that mask. Once the frame has rendered, Frame takes the
// text meshes the labels handed the node this frame and empties its
// submissions (the node's reset per frame); once a second the log says
// "Labels: text meshes N (G glyphs), icon batches I, backdrop B" (a mesh or
// icon batch handed over for several views counted once; B is 1 when the
// root's galaxy backdrop reached one of the frame's views). The same scene pass runs the backdrop
// nodes' per-view hub for every scene but a far layer (the root's node
// filters for the main and user-interface scenes of the eyes' views, each
// with its eye's bit), and Frame their sky-bodies hub.
//
// Threads: the scenes' submission jobs, one scene at a time (the meshes
// and the node's record are shared by every view); Frame on the RunLoop
// thread (the device thread) after they have all run. Without a root, a
// text mesh service or its node (headless, or before the root is live)
// the scenes hand the hub no node and nothing is counted.
#pragma once

#include <cstdint>

#include "src/core/app/subscriber_hub.h"

extern SubscriberHub gLabelViewHub;

class ClientLabels {
 public:
  ClientLabels();
  ~ClientLabels();
  ClientLabels(const ClientLabels&) = delete;
  ClientLabels& operator=(const ClientLabels&) = delete;

  // Joins the renderer's scene hub (once).
  void Start();
  // After the frame's render: the count of its text meshes, the node's
  // submissions emptied, the line once a second.
  void Frame();
  void Stop();

  struct State;

 private:
  State* state_;
};
