// Model instances that record what they were given, and the factory that
// makes them (and keeps them, so tests can look at destroyed ones too).
#pragma once

#include <cstring>
#include <vector>

#include "engine/model/model_instance_interface.h"

class RecordedInstance final : public IModelInstance {
 public:
  void SetTransform(const float given[4][4]) override { std::memcpy(rows, given, sizeof(rows)); }
  void SetScale(float given) override { scale = given; }
  void Submit(ModelRenderContext* context) override { submitted.push_back(context); }

  ResourceObject* data = nullptr;
  float rows[4][4] = {};
  float scale = -1.0f;
  std::vector<ModelRenderContext*> submitted;
};

class RecordingFactory final : public IModelInstanceFactory {
 public:
  RecordingFactory() = default;
  RecordingFactory(const RecordingFactory&) = delete;
  RecordingFactory& operator=(const RecordingFactory&) = delete;
  ~RecordingFactory() {
    for (RecordedInstance* instance : made) delete instance;
  }
  IModelInstance* CreateInstance(ResourceObject* modelData) override {
    auto* instance = new RecordedInstance();
    instance->data = modelData;
    made.push_back(instance);
    return instance;
  }
  void DestroyInstance(IModelInstance* instance) override { destroyed.push_back(instance); }

  std::vector<RecordedInstance*> made;
  std::vector<IModelInstance*> destroyed;
};
