// The motion graph of a game object as other components reach it:
// IQuorlanMotiongraph answers whether the graph is ready (its definition
// loaded and its variables made), IMotionGraphVariables is the graph's
// variable store for writers (find a variable by name, set it) and
// IMotionGraphControl reaches the running instance and keeps the graph's
// list of users. The motion graph's component offers all three on its
// object. Game thread.
#pragma once

#include "engine/motiongraph/motion_graph_variable_store.h"

class DataStreamHub;
class MotionGraphActionBlock;
class MotionGraphRuntime;
class SyncGroupRegistry;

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

// One user of an object's motion graph, linked into the graph's list of
// users. It is told when the graph's instance comes or goes.
class MotionGraphUser {
 public:
  virtual ~MotionGraphUser() = default;
  virtual void OnMotionGraphChanged(bool hasInstance) { (void)hasInstance; }
};

class IMotionGraphControl {
 public:
  static constexpr const char* kInterfaceName = "IMotionGraphControl";
  // Whether the graph's instance exists.
  virtual bool HasInstance() const = 0;
  // Links a user into the list (once) / takes it out.
  virtual void AddUser(MotionGraphUser* user) = 0;
  virtual void RemoveUser(MotionGraphUser* user) = 0;
  // Forwarded to the instance; nothing (null) without one.
  virtual void AddStopRequest() = 0;
  virtual void RemoveStopRequest() = 0;
  virtual MotionGraphVariableWriter* GetVariableWriter() const = 0;
  virtual DataStreamHub* GetDataStreamHub() const = 0;
  virtual SyncGroupRegistry* GetSyncGroupRegistry() const = 0;
  virtual MotionGraphActionBlock* GetActionBlock() const = 0;
  virtual MotionGraphRuntime* GetSettleInterface() const = 0;

 protected:
  ~IMotionGraphControl() = default;
};
