// StandInLabelMeshHost: a stand-in for the render side of a ship's or a
// station's model until the model components that carry labels exist. It
// answers ILabelMeshHost for the label components of its object: one text
// mesh set (asked with the value 1), hung on the object's location (its
// render transform; the identity without a location, and as the parent),
// whose fonts and materials are found in the core resource node (the root
// provider's, else the process's). Its render layers are its view mask, and
// its model has one bone, id 0, at the object's place (the bone itself at
// the model's origin, its parent the render transform), on which the
// object's icons hang.
//
// Data (optional): the set's view mask (u32; 0, the default, draws it in
// no view). Deactivation empties the set, and so does the closing of the
// device its meshes were made on (the host is one of the render
// pipeline's device object holders while it is active).
//
// Threads: the game thread.
#pragma once

#include <cstdint>

#include "engine/graphics/render_pass_services.h"
#include "engine/graphics/text_mesh_set.h"
#include "engine/modelparts/model_bones.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/label_meshes.h"

class StandInLabelMeshHost final : public ComponentBase,
                                   public ILabelMeshHost,
                                   public TextMeshAnchor,
                                   public IDeviceObjectHolder,
                                   public IModelBones {
 public:
  static constexpr const char* kClassName = "StandInLabelMeshHost";
  static constexpr uint32_t kHostValue = 1;
  static constexpr int32_t kPlaceBone = 0;

  StandInLabelMeshHost(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the view mask.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void ReleaseDeviceObjects() override;

  TextMeshSet* GetTextMeshSet(uint32_t value) override { return value == kHostValue ? &set_ : nullptr; }
  const TextMeshAnchor* GetTextTransformSource() override { return this; }
  ResourceObject* GetResourceContext(uint32_t value) override;
  uint32_t GetRenderLayers() const override { return set_.viewMask; }
  const IModelBones* GetModelBones() const override { return this; }
  bool FindBone(int32_t id, ModelBonePose* out) const override;

  oMatrix44 OwnTransform() const override;
  oMatrix44 ParentTransform() const override { return oMatrix44::Identity(); }

  const TextMeshSet& Set() const { return set_; }

 private:
  TextMeshSet set_;
  IRenderPipelineService* pipeline_ = nullptr;  // while it holds this as a device object holder
};
