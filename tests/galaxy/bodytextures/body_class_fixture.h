// The noise pass device with the body-class effects: an effect cache over
// the device, generators made on it, and preparation driven frame by frame
// the way body rendering drives it (one cache step per frame).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace noise_test {

// The lines the noise passes and generators report.
class ReportLines : public NoiseReportSink {
 public:
  virtual ~ReportLines() = default;
  void Report(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class BodyClassTest : public NoisePassTest {
 protected:
  void SetUp() override {
    NoisePassTest::SetUp();
    cache = std::make_unique<AstroEffectCache>();
  }
  void TearDown() override {
    cache.reset();
    NoisePassTest::TearDown();
  }
  std::unique_ptr<BodyClassGenerator> Make(const char* key, uint32_t seed = 7,
                                           const BodyTextureParams* params = nullptr) {
    AstroTextureGenerator* g = AstroTextureGenerator::Create(key, params, seed);
    auto* body = static_cast<BodyClassGenerator*>(g);
    if (body != nullptr) {
      body->SetPassDevice(pass);
      body->SetEffectCache(cache.get());
    }
    return std::unique_ptr<BodyClassGenerator>(body);
  }
  // Prepare once a frame with a cache step between, until ready (at most
  // `frames`).
  bool PrepareFully(BodyClassGenerator& g, int frames = 8) {
    for (int i = 0; i < frames && !g.IsReady(); ++i) {
      g.Prepare();
      cache->Step(pass);
    }
    return g.IsReady();
  }
  o3dTexture* Target(uint32_t format, uint32_t w, uint32_t h) {
    return Keep(device->CreateTexture(format, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  }
  // The bytes of a class effect's constant.
  static const uint8_t* ConstantBytes(uint32_t classIndex, uint32_t constant) {
    const GeneratorClassEffect& r = ClassEffectRecord(classIndex);
    if (r.effect == nullptr || r.handles[constant] == nullptr) return nullptr;
    const uint16_t h = r.handles[constant]->handle;
    return r.effect->Bank(HandleBank(h)) + HandleOffset(h);
  }
  static float ConstantFloat(uint32_t classIndex, uint32_t constant, uint32_t lane = 0) {
    float v = 0.0f;
    if (const uint8_t* b = ConstantBytes(classIndex, constant)) std::memcpy(&v, b + 4 * lane, 4);
    return v;
  }
  static int32_t ConstantInt(uint32_t classIndex, uint32_t constant, uint32_t lane = 0) {
    int32_t v = 0;
    if (const uint8_t* b = ConstantBytes(classIndex, constant)) std::memcpy(&v, b + 4 * lane, 4);
    return v;
  }
  static uint32_t IndexOf(const char* key) { return static_cast<uint32_t>(FindBodyClass(key)); }

  std::unique_ptr<AstroEffectCache> cache;
};

}  // namespace noise_test
