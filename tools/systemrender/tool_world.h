// What the tools that run an in-flight scene in a headless object world
// share: the resource system with the object, machine and activity types and
// overlays mounted in the slots of one node, the object log's lines gathered
// for printing, a component of an object by type, a place above a body and
// formatted appends to a text (galaxydump's `dump_text::Append`).
//
// Single-threaded (the tools' frame loops).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/system_body.h"
#include "src/core/text/string.h"
#include "tools/galaxydump/dump_text.h"

class ActivityFactoryType;
class GameFlowActivityTypes;
class IPrototypeSource;
class PrototypeResourceType;
class ResourceOverlay;
class ResourceStartup;
class ResourceOverlayNode;
class ResourcePrototypeSource;
class StateMachineResourceType;

namespace systemrender {

// The resource system with the object and machine types, the game flow's
// activity types and overlays mounted in slots 1, 2, ... of a 10-slot node;
// the prototypes are read through Source(). Everything is let go in the
// reverse order on destruction.
class OverlayResources {
 public:
  // Extra resource types a tool needs: registered after the activity types,
  // unregistered once the node is released.
  struct ExtraTypes {
    std::function<bool()> add;
    std::function<void()> remove;
  };

  OverlayResources();
  ~OverlayResources();
  OverlayResources(const OverlayResources&) = delete;
  OverlayResources& operator=(const OverlayResources&) = delete;

  // Before Mount: the node is made by the application's resource start-up
  // (ResourceStartup): it is then the core node, in which the game's
  // objects look their resources up (materials by name among them).
  void UseStartupNode() { startupNode_ = true; }
  // Mounts `overlays` (paths without ".ovl") in order from slot 1; false
  // with the reason in `error` when anything cannot start or load.
  bool Mount(const std::vector<std::string>& overlays, std::string* error, ExtraTypes extra = {});
  IPrototypeSource* Source();
  // The state machines of the mounted overlays, found in the overlays'
  // node (null before Mount).
  StateMachineResourceType* Machines() { return machines_.get(); }
  ResourceOverlayNode* Node() { return node_; }

 private:
  bool fileSystem_ = false;
  bool started_ = false;
  bool extraAdded_ = false;
  bool startupNode_ = false;
  ExtraTypes extra_;
  std::unique_ptr<ResourceStartup> startup_;
  std::unique_ptr<PrototypeResourceType> prototypes_;
  std::unique_ptr<StateMachineResourceType> machines_;
  std::unique_ptr<ActivityFactoryType> factories_;
  std::unique_ptr<GameFlowActivityTypes> activityTypes_;
  ResourceOverlayNode* node_ = nullptr;
  std::vector<ResourceOverlay*> overlays_;
  std::unique_ptr<ResourcePrototypeSource> source_;
};

// The object log's lines, gathered as they come and printed, each after
// `prefix`, by Flush.
class ObjectLogTap {
 public:
  explicit ObjectLogTap(std::string prefix);
  ~ObjectLogTap();
  ObjectLogTap(const ObjectLogTap&) = delete;
  ObjectLogTap& operator=(const ObjectLogTap&) = delete;
  void Flush(std::string* out);

 private:
  static void Observe(uint32_t, const oStringA& line, void* user);
  std::string prefix_;
  std::vector<std::string> lines_;
};

// The first component of `object` of type C, or null.
template <class C>
C* ComponentOf(GameObject* object) {
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (auto* found = dynamic_cast<C*>(component)) return found;
  }
  return nullptr;
}

// A place in the body's frame on its z axis, `radii` body radii out.
BodyFrameLocation PlaceAbove(const SystemBody& body, double radii);

}  // namespace systemrender
