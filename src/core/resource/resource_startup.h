// ResourceStartup: what the application sets up on top of the resource
// system: the core node of 10 slots with the configured base overlay in slot
// 1 and, when a file named like it with "_Final" exists, that overlay in
// slot 2; the reference to "RootGameObject" scoped to the node; the frame's
// loading budget spent in at most six rounds of completions and service.
//
// Start and Stop on the main thread, after ResourceSystem::Init and before
// ResourceSystem::Shutdown; ServiceFrame from the frame's loading phase.
// A base path that cannot be opened leaves the overlay failed (its note
// says why); the node and the reference stay usable.
#pragma once

#include <cstdint>

#include "src/core/resource/resource_ref.h"

class ResourceOverlay;
class ResourceOverlayNode;
class ResourceTypeInfo;

class ResourceStartup {
 public:
  static constexpr uint32_t kNodeSlots = 10;
  static constexpr uint32_t kBaseSlot = 1;
  static constexpr uint32_t kFinalSlot = 2;
  static constexpr int32_t kServiceRounds = 6;

  ResourceStartup() = default;
  ResourceStartup(const ResourceStartup&) = delete;
  ResourceStartup& operator=(const ResourceStartup&) = delete;
  ~ResourceStartup() { Stop(); }

  // Makes the node, mounts the overlays (basePath without extension; null or
  // empty: none) and builds the root reference. False when the system is
  // down or the node cannot be made.
  bool Start(const char* basePath);
  // Unmounts slot 1 and slot 2 and releases the node.
  void Stop();

  ResourceOverlayNode* Node() const { return node_; }
  ResourceOverlay* BaseOverlay() const { return base_; }
  ResourceOverlay* FinalOverlay() const { return final_; }
  ResourceRef& RootGameObject() { return root_; }

  // RunCompletions, then Service with what is left of the budget, at most
  // six rounds, stopping once the budget is spent.
  static void ServiceFrame(uint64_t budgetMicroseconds);

 private:
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* base_ = nullptr;
  ResourceOverlay* final_ = nullptr;
  ResourceRef root_;
};

// The node of the running start-up (null when none).
ResourceOverlayNode* GetCoreResourceNode();
// A ref named name and the type's tag, scoped to the core node.
ResourceRef ResourceRefOfType(const char* name, const ResourceTypeInfo& type);
