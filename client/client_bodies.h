// The client's body views: every scene the renderer draws (but a far
// layer) runs the body render objects' per-view submission hub,
// gBodyViewHub (registered as "RenderViewSubmissionHub"), with a body view
// of the scene: the scene as the view the body renderer keeps its record
// under, no view options (bodies drawn) and the position of the scene's
// main camera. The planets and stars of the in-flight scene hand their
// records to the body renderer there.
//
// Threads: the RunLoop thread (the device thread).
#pragma once

#include "src/core/app/subscriber_hub.h"

extern SubscriberHub gBodyViewHub;

class ClientBodies {
 public:
  ClientBodies();
  ~ClientBodies();
  ClientBodies(const ClientBodies&) = delete;
  ClientBodies& operator=(const ClientBodies&) = delete;

  // Joins the renderer's scene hub (once).
  void Start();
  void Stop();

  struct State;

 private:
  State* state_;
};
