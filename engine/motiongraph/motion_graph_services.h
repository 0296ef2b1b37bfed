// The motion graph of a game object as other components reach it:
// IQuorlanMotiongraph answers whether the graph is ready (its definition
// loaded and its variables made), IMotionGraphVariables is the graph's
// variable store for writers (find a variable by name, set it). The motion
// graph's component offers both on its object. Game thread.
#pragma once

#include "engine/motiongraph/motion_graph_variable_store.h"

class IQuorlanMotiongraph {
 public:
  static constexpr const char* kInterfaceName = "IQuorlanMotiongraph";
  virtual bool IsMotionGraphReady() const = 0;

 protected:
  ~IQuorlanMotiongraph() = default;
};

class IMotionGraphVariables : public MotionGraphVariableWriter {
 public:
  static constexpr const char* kInterfaceName = "IMotionGraphVariables";
};
