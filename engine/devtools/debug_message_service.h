// The debug-message service of an object and its module.
//
//   IDebugMessages       what the object's other components use: the two
//                        roots (0 grows up, 1 grows down; any other index
//                        gives null) and new layout nodes to nest in them;
//   DebugMessageService  the component (key 0xB4809D0A) that owns the roots
//                        and every layout node it made. Data block: root 0's
//                        layout description at byte 8, root 1's at byte 28
//                        (20 bytes each; a block too short for one leaves
//                        that root without a description; their tables and
//                        names must lie in the block); bytes 0 to 7 are not
//                        read;
//   DebugConsoleStub     a component (key 0x0B88B634) offering the shell a
//                        console that discards everything written to it;
//   DrawDebugMessage     an activity (key 0xDF72E47F) that does nothing.
//
// RegisterDebugMessageTypes registers the activity (room for 20), the
// service (room for 32) and the console stub (room for 20), in this order;
// UnregisterDebugMessageTypes removes them. Nothing lays out or draws the
// roots here: a drawer lays a root out from a base transform and draws it
// once a frame. The thread that runs the owning object's components.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/devtools/debug_message_node.h"
#include "engine/objects/component_base.h"
#include "src/core/app/debug_shell.h"

class IDebugMessages {
 public:
  static constexpr const char* kInterfaceName = "IDebugMessages";

  virtual DebugRef<DebugLayoutNode> GetRoot(int32_t index) = 0;
  // A layout node with the description, kept by the service until it goes.
  virtual DebugRef<DebugLayoutNode> CreateLayoutNode(const DebugLayoutDesc* description) = 0;

 protected:
  ~IDebugMessages() = default;
};

class DebugMessageService final : public ComponentBase, public IDebugMessages {
 public:
  static constexpr const char* kClassName = "DebugMessageService";
  static constexpr uint32_t kClassKey = 0xB4809D0Au;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kRootDescriptions[2] = {8, 28};

  DebugMessageService(GameObject* owner, const void* data);
  // The made layout nodes, root 1, then root 0.
  ~DebugMessageService() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  DebugRef<DebugLayoutNode> GetRoot(int32_t index) override;
  DebugRef<DebugLayoutNode> CreateLayoutNode(const DebugLayoutDesc* description) override;

 private:
  DebugRef<DebugLayoutNode> roots_[2];
  std::vector<DebugRef<DebugLayoutNode>> made_;
};

class DebugConsoleStub final : public ComponentBase, public IShellConsole {
 public:
  static constexpr const char* kClassName = "DebugConsoleStub";
  static constexpr uint32_t kClassKey = 0x0B88B634u;
  static constexpr uint32_t kPoolElements = 20;

  DebugConsoleStub(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void Write(const char* text, uint32_t length) override {
    (void)text;
    (void)length;
  }
  void Flush() override {}
};

class DrawDebugMessage final : public Activity {
 public:
  static constexpr const char* kClassName = "DrawDebugMessage";
  static constexpr uint32_t kClassKey = 0xDF72E47Fu;
  static constexpr uint32_t kPoolElements = 20;

  DrawDebugMessage(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  float GetFloat() const override { return 0.0f; }
};

void RegisterDebugMessageTypes();
void UnregisterDebugMessageTypes();
bool AreDebugMessageTypesRegistered();
