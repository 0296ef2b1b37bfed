// IModelMaterialSources: the material parameter sources of an object's
// item model. Other components of the object add their sources to the
// model instance through it (nothing happens while the object has no
// instance).
//
// Threads: the main thread.
#pragma once

class MaterialParameterSource;

class IModelMaterialSources {
 public:
  static constexpr const char* kInterfaceName = "IModelMaterialSources";
  virtual bool HasModelInstance() const = 0;
  virtual void AddParameterSource(MaterialParameterSource* source) = 0;
  virtual void RemoveParameterSource(MaterialParameterSource* source) = 0;

 protected:
  ~IModelMaterialSources() = default;
};
