#include "game/physics/loose_octree_component.h"

#include <cmath>
#include <new>

#include "engine/objects/interface_names.h"

void OctreeSceneItem::SetPosition(oVector4 p) {
  if (octree != nullptr) {
    // A failed move (no node to be had) leaves the item out of the tree
    // until its next move.
    (void)octree->SetPosition(this, p);
  } else {
    position = p;  // unbounded items are never tested: no parking
  }
}

void OctreeSceneItem::Remove() {
  if (octree != nullptr) {
    octree->Remove(this);
  } else if (list != nullptr) {
    list->Remove(this);
  }
  for (GameObjectHandle& h : handles) h.Release();
}

LooseOctreeComponent::LooseOctreeComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LooseOctreeComponent::~LooseOctreeComponent() { unbounded_.Free(); }

int32_t LooseOctreeComponent::GetInterfaceId() const { return InterfaceIdFor<ILooseOctree>(); }

void LooseOctreeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILooseOctree>(registry, this, clearing);
}

OctreeSceneItem* LooseOctreeComponent::CreateItem(oVector4 position, oVector4 radius, OctreeItemArgs& args) {
  auto* item = new (std::nothrow) OctreeSceneItem;
  if (item == nullptr) {
    args.handle.Release();
    return nullptr;
  }
  for (GameObjectHandle& h : item->handles) h = args.handle;
  args.handle.Release();
  item->userWord = args.userWord;
  const float r = radius.x();
  if (args.unboundedA || args.unboundedB || !std::isfinite(r)) {
    item->radius = oVector4::Splat(r);
    item->position = position;
    item->list = &unbounded_;
    if (unbounded_.Append(item) == nullptr) {
      delete item;
      return nullptr;
    }
    return item;
  }
  if (!octree_.Add(item, position, r)) {
    delete item;
    return nullptr;
  }
  return item;
}

namespace {

class Forwarder : public oPhysics::ILooseOctreeVisitor {
 public:
  explicit Forwarder(IOctreeSceneVisitor* visitor) : visitor_(visitor) {}
  void Visit(oPhysics::LooseOctreeItem* item) override { visitor_->Visit(static_cast<OctreeSceneItem*>(item)); }

 private:
  IOctreeSceneVisitor* visitor_;
};

}  // namespace

void LooseOctreeComponent::QuerySphere(oVector4 centre, oVector4 radius, IOctreeSceneVisitor* visitor) {
  Forwarder forward(visitor);
  octree_.QuerySphere(centre, radius.x(), &forward);
  for (OctreeSceneItem* item : unbounded_) visitor->Visit(item);
}
