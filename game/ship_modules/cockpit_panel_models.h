// The models a cockpit panel draws in the 3D cockpit view (the gunsight's
// indicator billboards, the interdiction panel's compass):
//
// PanelMovieParams: the panel movie's render texture and its metrics as the
// material of the panel's view name samples them, set whenever the model's
// parameters are rebuilt.
//
// PanelModels: the object's model services (the rendering service's model
// manager and render value, the material binding provider, the location's
// lighting), found on the object once. Make takes the model of that name
// in the item data's scope ("<name>:mdl2"), makes its instance with the
// sources and registers it with the lighting; Destroy takes it off the
// lighting first. Place writes an instance's world transform (rows and
// position as given, the fourth column cleared) and pushes its
// parameters; Submit hands it to one view of the per-view submission when
// the view's planes hold it.
//
// PanelBasis: an orthonormal basis from a Y row and a reference Z is
// crossed with; a row that is not a number becomes (0, 0, 1).
//
// Threads: making, placing and destroying on the game thread; Submit from
// the per-view submission (it only reads).
// Bad input: headless (no model manager), a name that finds no model or an
// exhausted pool make no instance (null).
#pragma once

#include <cstdint>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/model_instance.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class ComponentBase;
class ILocationLighting;
class IRenderingService;
class ItemDataRef;
class MaterialBindingProvider;
class ResourceObject;
class UIMovieMaterial;
struct omModel2Model;

class PanelMovieParams final : public MaterialParameterSource {
 public:
  // `movie` null: nothing is set.
  PanelMovieParams(UIMovieMaterial* movie, const char* viewName);
  void Contribute(MaterialParamBindings& parameters) override;

 private:
  UIMovieMaterial* movie_;
  oSymbol effect_;
  oSymbol texture_;
  oSymbol metrics_;
};

class PanelModels {
 public:
  // The model of a name in a scope (null: none). Panels made from then on
  // find their models through the default lookup (FindInScope unless a
  // test gives its own, and puts it back).
  using ModelLookup = const omModel2Model* (*)(const char* name, ResourceObject* scope);
  static const omModel2Model* FindInScope(const char* name, ResourceObject* scope);
  static void SetDefaultLookup(ModelLookup lookup);

  PanelModels();
  // The services on the component's object (and its parents).
  void LookUp(const ComponentBase& component);

  ModelInstance* Make(const ItemDataRef& data, const char* modelName, const ModelInstance::SourceList& sources) const;
  void Destroy(ModelInstance** instance) const;
  static void Place(ModelInstance* instance, const oMatrix44& world);
  static void Submit(const ModelInstance* instance, const void* view);

 private:
  IRenderingService* rendering_ = nullptr;
  MaterialBindingProvider* provider_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  ModelLookup lookup_;
};

// Rows 0-2: X = Y x Z, Y = the normalised y, Z = normalised(reference x Y)
// when `referenceFirst`, else normalised((Y x reference) x Y); translation
// zero.
oMatrix44 PanelBasis(const oVector4& y, const oVector4& reference, bool referenceFirst);
