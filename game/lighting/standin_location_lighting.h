// StandInLocationLighting: the location lighting's stand-in until the
// lighting subsystem is built. It is ready at once, offers ILocationLighting
// and the scene lighting block (the star light colour in words 16-18, white
// at start) on its object, and records what it is handed (field renderers,
// environment maps, model instances) for tests and tools. Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/render_services.h"

class StandInLocationLighting final : public ComponentBase, public ILocationLighting, public ISceneLightingBlock {
 public:
  static constexpr const char* kClassName = "StandInLocationLighting";

  StandInLocationLighting(GameObject* owner, const void* data);
  ~StandInLocationLighting() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord* field) override;
  void SetEnvironmentMap(EnvironmentMap* map) override;
  void SetSecondaryEnvironmentMap(EnvironmentMap* map) override;
  void RegisterModelInstance(ModelInstance* instance) override;
  void UnregisterModelInstance(ModelInstance* instance) override;
  float* GetParameterBlock() override { return block_; }

  // What it was handed, in order ("field", "environment map", "secondary
  // environment map", "model instance").
  const std::vector<std::string>& Calls() const { return calls_; }
  const std::vector<DustMoteFieldRecord*>& FieldRenderers() const { return fields_; }
  EnvironmentMap* Map() const { return map_; }
  // The model instances registered and not yet taken off.
  const std::vector<ModelInstance*>& ModelInstances() const { return models_; }

 private:
  float block_[kBlockWords];
  std::vector<std::string> calls_;
  std::vector<DustMoteFieldRecord*> fields_;
  std::vector<ModelInstance*> models_;
  EnvironmentMap* map_ = nullptr;
  EnvironmentMap* secondaryMap_ = nullptr;
};
