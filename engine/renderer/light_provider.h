// The interfaces between the deferred light passes and the lighting owner.
// LightProvider is the owner's per-scene light lists: it pushes each kind of
// light into a LightSink, in any number of calls, and hands out the
// directional light records. LightPassListener hears of each light group a
// pass drew and of the end of its lighting.
//
// Threads: a provider calls the sink only on the thread that called it (the
// thread recording the lighting node). Bad input: a sink takes counts as
// given; the records behind them must be that many.
#pragma once

#include <cstdint>

class LightParamObject;
class SpotLightParamObject;
class LightPass;

class LightSink {
 public:
  // Records are the point (32 bytes), spot (60) and tube (76) instance
  // records; the adds answer the number of instance batches they started.
  virtual int32_t AddTubeLights(const void* records, uint32_t count) = 0;
  virtual void AddShadowedSpotLights(SpotLightParamObject* const* lights, uint32_t count) = 0;
  virtual int32_t AddSpotLights(const void* records, uint32_t count) = 0;
  virtual int32_t AddPointLights(const void* records, uint32_t count) = 0;

 protected:
  virtual ~LightSink() = default;
};

class LightProvider {
 public:
  virtual ~LightProvider() = default;
  virtual void AddPointLights(LightSink* sink, void* scene) = 0;
  virtual void AddSpotLights(LightSink* sink, void* scene) = 0;
  virtual void AddShadowedSpotLights(LightSink* sink, void* scene) = 0;
  virtual void AddTubeLights(LightSink* sink, void* scene) = 0;
  // The scene's directional lights: their count, the array through *lights.
  virtual uint32_t GetDirectionalLights(void* scene, LightParamObject* const** lights) = 0;
};

class LightPassListener {
 public:
  virtual ~LightPassListener() = default;
  virtual void OnLightGroupDrawn(LightPass* pass, void* target, const char* group) = 0;
  virtual void OnLightingDone(LightPass* pass) = 0;
};
