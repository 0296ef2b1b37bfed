// ModelInstance: the drawable instance of a second-format model used
// wherever a model is shown. At construction it takes a MaterialBinding
// from its provider, names every material slot of the model, attaches the
// caller's parameter sources, resolves the binding at once (so the first
// frame draws right) and draws through the binding's render state. Owners
// add and remove parameter sources while it lives, push parameter values
// (SyncAll) after moving it and submit it to views.
//
// Instances live in one program-wide pool (Create, Destroy). A creator that
// replaces an instance makes the new one first, then destroys the old.
//
// Threads: construction, sources and destruction on the main thread;
// IsVisibleIn and Submit from the per-view submission (they only read).
// Bad input: a pool or a provider that gives nothing leaves the holder a
// null instance or the instance without a binding (sources then do
// nothing); headless (no rendering service) no instance is made.
#pragma once

#include <cstdint>

#include "engine/models/model2_instance.h"
#include "src/core/containers/array.h"

class FrustumPlanes;
class MaterialBinding;
class MaterialBindingProvider;
class MaterialParameterSource;
class MaterialRenderState;
class ResourceObject;

class ModelInstance : public omModel2Instance {
 public:
  using SourceList = oArray<MaterialParameterSource*>;

  ModelInstance(MaterialBindingProvider* provider, omModel2Renderer* modelManager, uint32_t renderValue,
                ResourceObject* modelResource, const omModel2Model* modelData, omAnimPoseSource* animationSource,
                uint8_t layer, const SourceList* sources, uint8_t bindingArgument);
  // Releases the binding before the base goes.
  ~ModelInstance() override;

  // From the pool; null when the pool is exhausted or there is no model
  // manager (headless).
  static ModelInstance* Create(MaterialBindingProvider* provider, omModel2Renderer* modelManager, uint32_t renderValue,
                               ResourceObject* modelResource, const omModel2Model* modelData,
                               omAnimPoseSource* animationSource, uint8_t layer, const SourceList* sources,
                               uint8_t bindingArgument);
  static void Destroy(ModelInstance* instance);
  static uint32_t LiveCount();

  void BindMaterials(ResourceObject* modelResource, const SourceList* sources, uint8_t bindingArgument);
  void AddParameterSource(MaterialParameterSource* added);
  void RemoveParameterSource(MaterialParameterSource* removed);
  // Pushes the sources' current values into the binding's materials;
  // answers the values written.
  uint32_t SyncAll();
  // Submits from the first present node at or after firstNode.
  void Submit(Model2ViewContext* view, uint32_t firstNode) { omModel2Instance::Submit(view, firstNode); }
  bool SetUniformScale(float newScale) { return SetScale(newScale); }
  // The model's bounding sphere, moved by the world matrix (radius not
  // scaled), against the view's planes.
  bool IsVisibleIn(const FrustumPlanes& planes) const;

  MaterialBinding* Binding() const { return binding_; }
  MaterialRenderState* DrawObject() const { return drawObject_; }
  uint32_t RenderValue() const { return renderValue_; }
  ResourceObject* ModelResource() const { return modelResource_; }

 private:
  // Takes over the binding's render state as the draw object.
  void TakeRenderState();

  MaterialBindingProvider* provider_;
  omModel2Renderer* modelManager_;
  uint32_t renderValue_;
  MaterialBinding* binding_ = nullptr;
  ResourceObject* modelResource_ = nullptr;
  MaterialRenderState* drawObject_ = nullptr;
};
