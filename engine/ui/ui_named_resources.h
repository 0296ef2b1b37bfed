// Named UI resources: the render textures of the movies that are drawn into
// the scene or into a view, by movie name. A movie's render texture is
// published under its name once the movie has one (while it is loaded) and
// withdrawn when it is unloaded; the objects that draw a movie register a
// listener under its name. A node exists while a name has listeners: the
// first listener makes it and resolves it (it is ready when the name's
// texture is published), the last one to leave deletes it. Every listener
// of a name is handed the name's texture when it registers and whenever it
// is published or withdrawn (the renderer's blank texture, null, once it
// is withdrawn or while nothing is published).
//
// Threads: any thread; the registry's critical section guards the nodes,
// the published textures and the listeners' registration (listeners
// register and leave only through the registry).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "engine/ui/ui_interface_node.h"
#include "src/core/platform/locks.h"
#include "src/core/text/symbol.h"

class o3dTexture;
class UINamedResourceRegistry;

class UINamedResourceNode final : public UIInterfaceNode {
 public:
  UINamedResourceNode(UINamedResourceRegistry* registry, const oSymbol& name);
  ~UINamedResourceNode() override;

  const oSymbol& Name() const { return name_; }
  // The name's texture is published.
  bool IsReady() const { return ready_.load(std::memory_order_acquire); }

 protected:
  // First listener: resolved against the published textures. Last
  // listener: the registry forgets the node and it is deleted.
  void OnFirstListenerAttached() override;
  void OnLastListenerDetached() override;

 private:
  friend class UINamedResourceRegistry;
  UINamedResourceRegistry* registry_;
  oSymbol name_;
  std::atomic<bool> ready_{false};
};

class UINamedResourceRegistry {
 public:
  UINamedResourceRegistry() = default;
  // Drops the published textures' references and the nodes left.
  ~UINamedResourceRegistry();
  UINamedResourceRegistry(const UINamedResourceRegistry&) = delete;
  UINamedResourceRegistry& operator=(const UINamedResourceRegistry&) = delete;

  // Finds or makes the name's node and attaches the listener, which is
  // handed the name's texture; null for an empty name or no listener.
  UINamedResourceNode* Register(const oSymbol& name, UIInterfaceListener* listener);
  // Detaches the listener; the node goes with its last listener.
  void Unregister(const oSymbol& name, UIInterfaceListener* listener);
  UINamedResourceNode* Find(const oSymbol& name) const;
  size_t NodeCount() const;

  // A movie's render texture under its name (a reference is kept; null:
  // the blank texture, still a published resource). Every listener of the
  // name is handed it.
  void Publish(const oSymbol& name, o3dTexture* texture);
  // Forgets the name's texture; its listeners are handed the blank texture.
  void Withdraw(const oSymbol& name);
  // The resources named after a movie are ready: its texture is published.
  bool IsReady(const oSymbol& name) const;
  // The published texture (null when none or blank), without a reference.
  o3dTexture* TextureOf(const oSymbol& name) const;

 private:
  friend class UINamedResourceNode;
  void Forget(UINamedResourceNode* node);
  void HandTexture(UINamedResourceNode* node, o3dTexture* texture);

  mutable oCriticalSection lock_;
  std::map<uint16_t, UINamedResourceNode*> nodes_;
  struct Published {
    oSymbol name;
    o3dTexture* texture;
  };
  std::map<uint16_t, Published> textures_;
};
