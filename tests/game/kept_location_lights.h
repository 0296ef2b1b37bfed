// A location's light lists for tests, benchmarks and fuzzers of lit
// activities: every light it hands out is kept for its own life, so a handle
// given back never frees what a test still reads.
#pragma once

#include <memory>
#include <vector>

#include "galaxy/bodyrender/light_entries.h"
#include "galaxy/bodyrender/render_services.h"

class KeptLocationLights final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  LightHandle<PointLightEntry> AddPointLight(const PointLightDescription*) override {
    points.push_back(std::make_unique<PointLightEntry>());
    return LightHandle<PointLightEntry>(points.back().get());
  }
  LightHandle<SpotLightEntry> AddSpotLight() override {
    spots.push_back(std::make_unique<SpotLightEntry>());
    return LightHandle<SpotLightEntry>(spots.back().get());
  }

  std::vector<std::unique_ptr<PointLightEntry>> points;
  std::vector<std::unique_ptr<SpotLightEntry>> spots;
};
