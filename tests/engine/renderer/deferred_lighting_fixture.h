// The deferred lighting tests' world: a device with its effect system and a
// fragment render manager over the stand-in effects, a recording light
// provider with scripted lights, a recording pass listener, and readers of
// the lighting effect's constants and of the techniques the draws used.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/light_provider.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/spot_light_param_object.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_object.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace lighting_test {

// Scripted lights of every kind; each call is logged. The hook runs at the
// start of every instanced add call (the pass is inside a partition then).
class RecordingLightProvider : public LightProvider {
 public:
  void AddPointLights(LightSink* sink, void*) override { Push(sink, "points", points, 8, &LightSink::AddPointLights); }
  void AddSpotLights(LightSink* sink, void*) override { Push(sink, "spots", spots, 15, &LightSink::AddSpotLights); }
  void AddShadowedSpotLights(LightSink* sink, void*) override {
    calls.push_back("shadowed spots");
    if (!shadowedSpots.empty())
      sink->AddShadowedSpotLights(shadowedSpots.data(), static_cast<uint32_t>(shadowedSpots.size()));
  }
  void AddTubeLights(LightSink* sink, void*) override { Push(sink, "tubes", tubes, 19, &LightSink::AddTubeLights); }
  uint32_t GetDirectionalLights(void*, LightParamObject* const** out) override {
    calls.push_back("directional");
    *out = directional.data();
    return static_cast<uint32_t>(directional.size());
  }

  // Records as floats: 8 per point light, 15 per spot, 19 per tube.
  std::vector<float> points, spots, tubes;
  std::vector<SpotLightParamObject*> shadowedSpots;
  std::vector<LightParamObject*> directional;
  std::vector<std::string> calls;
  std::vector<int32_t> results;
  std::function<void(const char*)> hook;

 private:
  void Push(LightSink* sink, const char* kind, const std::vector<float>& records, size_t floats,
            int32_t (LightSink::*add)(const void*, uint32_t)) {
    calls.push_back(kind);
    if (hook) hook(kind);
    if (!records.empty())
      results.push_back((sink->*add)(records.data(), static_cast<uint32_t>(records.size() / floats)));
  }
};

class RecordingListener : public LightPassListener {
 public:
  void OnLightGroupDrawn(LightPass*, void*, const char* group) override { events.push_back(group); }
  void OnLightingDone(LightPass*) override { events.push_back("done"); }
  std::vector<std::string> events;
};

class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class DeferredLightingTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA name;
    NormalisePath(name, oStringA(STANDIN_EFFECTS_ARCHIVE));
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, name.Text(), 7, 24, 0x8000);
    camera.transform.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
    camera.LookAt(oVector4(10.0f, 20.0f, 100.0f, 1.0f));
    camera.nearDistance = 1.0f;
    camera.farDistance = 500.0f;
  }
  void TearDown() override {
    textures.clear();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }

  // The technique of every draw since the mark (by the pixel shaders the
  // effect's techniques draw with), and its index count and instances.
  struct DrawSeen {
    std::string technique;
    uint32_t count;
    uint32_t instances;
  };
  std::vector<DrawSeen> DrawsSince(size_t first, const o3dxEffect* effect) {
    std::map<uint32_t, std::string> byShader;
    for (const auto& t : effect->Definition()->Techniques()) {
      if (t.variants.empty() || t.variants[0] == nullptr || t.variants[0]->stage[1].shader == nullptr) continue;
      sd3d::Shader* shader = t.variants[0]->stage[1].shader->GetD3DShader();
      if (shader != nullptr) byShader[shader->Id()] = t.name;
    }
    std::vector<DrawSeen> out;
    const auto& draws = D3DContext()->Draws();
    for (size_t i = first; i < draws.size(); ++i) {
      auto it = byShader.find(draws[i].pixelShader);
      out.push_back({it != byShader.end() ? it->second : "other", draws[i].count, draws[i].instances});
    }
    return out;
  }
  size_t DrawMark() { return D3DContext()->Draws().size(); }
  static std::vector<std::string> Techniques(const std::vector<DrawSeen>& draws) {
    std::vector<std::string> out;
    for (const DrawSeen& d : draws) out.push_back(d.technique);
    return out;
  }

  // Floats of a value parameter of the effect.
  static std::vector<float> Floats(const o3dxEffect* effect, const o3dxEffectParam* param) {
    std::vector<float> out(param->TotalBytes() / 4);
    const uint8_t* bank = effect->Bank(HandleBank(param->handle));
    std::memcpy(out.data(), bank + HandleOffset(param->handle), out.size() * 4);
    return out;
  }
  static int32_t Int(const o3dxEffect* effect, const o3dxEffectParam* param) { return effect->ReadInt(param->handle); }
  static o3dDeviceObject* Object(const o3dxEffect* effect, const o3dxEffectParam* param) {
    return effect->ReadObject(param->handle);
  }

  o3dTexture* Texture(uint32_t w = 64, uint32_t h = 32) {
    o3dTexture* t = device->CreateTexture(o3dFormat_R8G8B8A8un_In32, w, h, 1, 0);
    textures.emplace_back(t, [](o3dTexture* p) { p->Release(); });
    return t;
  }

  NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  RenderCamera camera;
  std::vector<std::unique_ptr<o3dTexture, void (*)(o3dTexture*)>> textures;
};

// What the shadow renderers' tests share: a pipeline, the shadow pass kind,
// a scene seen by the fixture's camera and the deferred lighting renderer.
// A test's own renderers and nodes go before this TearDown.
class ShadowSceneTest : public DeferredLightingTest {
 protected:
  void SetUp() override {
    DeferredLightingTest::SetUp();
    pipeline = new RenderPipeline(manager.get(), device);
    kind = manager->CreateShadowPassKind();
    scene = std::make_unique<FragmentScene>(pipeline);
    scene->mainCamera->CopyFrom(camera);
    scene->cullCamera->CopyFrom(camera);
    renderer = std::make_unique<DeferredLightingRenderer>(manager.get(), nullptr);
  }
  void TearDown() override {
    scene.reset();
    delete pipeline;
    pipeline = nullptr;
    renderer.reset();
    DeferredLightingTest::TearDown();
  }

  RenderPipeline* pipeline = nullptr;
  PassKind* kind = nullptr;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<DeferredLightingRenderer> renderer;
};

}  // namespace lighting_test
