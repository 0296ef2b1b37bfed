/*
 * Maps names to published textures and to the nodes that carry their listeners, both by symbol
 * handle. Register hands a new listener the current texture; Publish and Withdraw update the
 * texture map first and then call the node's listeners. Those calls run with the lock held, and
 * holds nest on one thread (Register calls TextureOf, a last detach reaches Forget), so the
 * critical section must be re-entrant.
 */
#include "engine/ui/ui_named_resources.h"

#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/scoped_lock.h"

UINamedResourceNode::UINamedResourceNode(UINamedResourceRegistry* registry, const oSymbol& name)
    : registry_(registry), name_(name) {
  SetNodeName(name_.Text());
}

UINamedResourceNode::~UINamedResourceNode() = default;

// Takes no lock of its own to read the map, because the attach comes from Register, which holds
// it.
void UINamedResourceNode::OnFirstListenerAttached() { ready_ = registry_->textures_.count(name_.Handle()) != 0; }

void UINamedResourceNode::OnLastListenerDetached() {
  // Forget reads the node's name, so it must come before the delete; nothing may touch the node
  // afterwards.
  registry_->Forget(this);
  delete this;
}

UINamedResourceRegistry::~UINamedResourceRegistry() {
  oScopedLock<oCriticalSection> hold(lock_);
  for (auto& entry : textures_) {
    if (entry.second.texture != nullptr) entry.second.texture->Release();
  }
  textures_.clear();
  // Deleted directly: detaching the last listener would erase from this map through Forget while
  // the loop walks it.
  for (auto& entry : nodes_) delete entry.second;
  nodes_.clear();
}

UINamedResourceNode* UINamedResourceRegistry::Register(const oSymbol& name, UIInterfaceListener* listener) {
  if (listener == nullptr || !name.IsValid() || name.IsEmpty()) return nullptr;
  oScopedLock<oCriticalSection> hold(lock_);
  // A new handle inserts a null slot, which the reference then fills in place.
  UINamedResourceNode*& node = nodes_[name.Handle()];
  if (node == nullptr) node = new UINamedResourceNode(this, name);
  UINamedResourceNode* held = node;
  held->AttachListener(listener);
  listener->OnTexture(TextureOf(name));
  return held;
}

void UINamedResourceRegistry::Unregister(const oSymbol& name, UIInterfaceListener* listener) {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = nodes_.find(name.Handle());
  if (it == nodes_.end()) return;
  // This may delete the node and erase its entry, so the iterator must not be used afterwards.
  it->second->DetachListener(listener);
}

void UINamedResourceRegistry::Forget(UINamedResourceNode* node) {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = nodes_.find(node->Name().Handle());
  if (it != nodes_.end() && it->second == node) nodes_.erase(it);
}

UINamedResourceNode* UINamedResourceRegistry::Find(const oSymbol& name) const {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = nodes_.find(name.Handle());
  return it == nodes_.end() ? nullptr : it->second;
}

size_t UINamedResourceRegistry::NodeCount() const {
  oScopedLock<oCriticalSection> hold(lock_);
  return nodes_.size();
}

void UINamedResourceRegistry::HandTexture(UINamedResourceNode* node, o3dTexture* texture) {
  node->ForEachListener([texture](UIInterfaceListener* listener) { listener->OnTexture(texture); });
}

void UINamedResourceRegistry::Publish(const oSymbol& name, o3dTexture* texture) {
  if (!name.IsValid() || name.IsEmpty()) return;
  oScopedLock<oCriticalSection> hold(lock_);
  // Taken before the old reference is released: publishing the same texture again could otherwise
  // destroy it in between.
  if (texture != nullptr) texture->AddRef();
  auto it = textures_.find(name.Handle());
  if (it != textures_.end()) {
    if (it->second.texture != nullptr) it->second.texture->Release();
    it->second.texture = texture;
  } else {
    textures_.emplace(name.Handle(), Published{name, texture});
  }
  auto node = nodes_.find(name.Handle());
  if (node == nodes_.end()) return;
  // Set before the hand-over, so a listener that asks the node during its call sees the new state.
  node->second->ready_ = true;
  HandTexture(node->second, texture);
}

void UINamedResourceRegistry::Withdraw(const oSymbol& name) {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = textures_.find(name.Handle());
  if (it == textures_.end()) return;
  if (it->second.texture != nullptr) it->second.texture->Release();
  textures_.erase(it);
  auto node = nodes_.find(name.Handle());
  if (node == nodes_.end()) return;
  node->second->ready_ = false;
  HandTexture(node->second, nullptr);
}

bool UINamedResourceRegistry::IsReady(const oSymbol& name) const {
  oScopedLock<oCriticalSection> hold(lock_);
  // Counts the entry, not the pointer: a name published with a null texture is ready.
  return textures_.count(name.Handle()) != 0;
}

o3dTexture* UINamedResourceRegistry::TextureOf(const oSymbol& name) const {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = textures_.find(name.Handle());
  return it == textures_.end() ? nullptr : it->second.texture;
}
