// ModuleLocation: the location of a module object, which has no physics of
// its own: its parent's location times a local transform. It answers
// ILocation on the module object (transforms computed when asked, motion
// and body queries forwarded to the parent) and ILocalTransform for the
// module's other components. Without a parent location it is not valid
// and its computed transform is the identity. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/location.h"
#include "src/core/maths/matrix_double.h"

class ModuleLocation final : public ComponentBase, public ILocation, public ILocalTransform {
 public:
  static constexpr const char* kClassName = "ModuleLocation";
  static constexpr uint32_t kClassKey = 0x67425144u;  // the hash of the class name
  static constexpr uint32_t kPoolSize = 32;

  ModuleLocation(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // ILocation.
  bool IsValid() const override;
  void GetTransform(oMatrix44* out) const override;
  void GetFrame(oMatrix44d* out) const override;
  void GetSceneTransform(oMatrix44* out) const override { GetTransform(out); }
  void GetRawFrame(oMatrix44d* out) const override { GetFrame(out); }
  void GetVelocity(oVector4* out) const override;
  void GetAngularVelocity(oVector4* out) const override;
  void GetRenderTransform(oMatrix44* out) const override;
  BodyFrameLocation GetLocation() const override;
  uint64_t GetBodyAddress() const override;
  uint64_t GetSystemAddress() const override;
  bool GetReferenceObject(GameObjectHandle* out) const override;

  // ILocalTransform.
  const oMatrix44* GetLocalTransform() const override { return &local_; }
  void SetLocalTransform(const oMatrix44& transform) override { local_ = transform; }

  // local x parent: each local row turned by the parent's rotation, the
  // translation row also moved by the parent's translation.
  static oMatrix44 Combine(const oMatrix44& local, const oMatrix44& parent);
  static oMatrix44d Combine(const oMatrix44& local, const oMatrix44d& parent);

 private:
  const ILocation* Parent() const { return parent_.Get(); }

  InterfaceRef<ILocation> parent_;
  oMatrix44 local_ = oMatrix44::Identity();
  mutable oMatrix44 world_ = oMatrix44::Identity();
  mutable oMatrix44d worldDouble_ = oMatrix44d::Identity();
};
