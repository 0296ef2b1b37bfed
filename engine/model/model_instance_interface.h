// The least that code below the model renderers needs of a drawable model
// instance: make one from a model's loaded data, place it, hand it to the
// view being drawn and let it go. The model renderers implement it over
// their instances; callers see only these operations.
//
// Threads: creation and destruction on the main thread; SetTransform,
// SetScale and Submit from the drawing of one view at a time.
#pragma once

class ResourceObject;
// The view an instance is submitted to; the renderers' own.
class ModelRenderContext;

class IModelInstance {
 public:
  // The world transform as four rows of four: rows 0-2 the basis (already
  // scaled, fourth components 0), row 3 the position (fourth component 1).
  virtual void SetTransform(const float rows[4][4]) = 0;
  // The uniform scale the basis carries, kept beside it.
  virtual void SetScale(float scale) = 0;
  virtual void Submit(ModelRenderContext* context) = 0;

 protected:
  ~IModelInstance() = default;
};

class IModelInstanceFactory {
 public:
  // An instance of the model whose data lies in the scope; null when none
  // can be made (no model there, or headless).
  virtual IModelInstance* CreateInstance(ResourceObject* modelData) = 0;
  virtual void DestroyInstance(IModelInstance* instance) = 0;

 protected:
  ~IModelInstanceFactory() = default;
};
