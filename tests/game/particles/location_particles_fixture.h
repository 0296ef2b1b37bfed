// A location particle service over the particle fixture's manager and
// effects: "Loop" keeps emitting until stopped (particles live 0.5 s),
// "Burst" is finished from the start. The service's thread classifier
// reads a per-thread list number the test sets (RunLoop by default).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/particles/particle_effect_instance.h"
#include "game/particles/location_particle.h"
#include "game/particles/location_particle_service.h"
#include "src/core/diagnostics/debug_panel.h"
#include "src/core/text/symbol.h"
#include "tests/engine/particles/particle_instance_fixture.h"

inline thread_local int gLocationTestThreadList = 0;
inline int LocationTestThreadList() { return gLocationTestThreadList; }

class LocationParticlesFixture : public ParticleInstanceFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ParticleInstanceFixture::SetUp();
    Load(Simple(20, 0.5f), "Loop");
    Load(Empty(), "Burst");
    service_ = std::make_unique<LocationParticleService>(&LocationTestThreadList);
    service_->SetParticleManager(manager_);
  }
  void TearDown() override {
    service_.reset();
    manager_->CompleteFrame();
    manager_->PostAdvance();
    ParticleInstanceFixture::TearDown();
    oSymbolTable::ReleaseGlobal();
  }

  // One frame of the passes in their order, advancing by dt inline.
  void Frame(float dt = 0.1f) {
    service_->ReleasePass();
    service_->ApplyPass();
    service_->CollisionPass(nullptr, dt);
    service_->AdvancePass(nullptr, dt);
    manager_->PostAdvance();
    manager_->CompleteFrame();
  }

  uint32_t LiveCount() const { return static_cast<uint32_t>(service_->GetHandleLists()->live.size()); }

  std::unique_ptr<LocationParticleService> service_;
};

// Records the lines written to it.
class RecordingPanel final : public DebugPanel {
 public:
  bool EditFloat2(const char*, float[2]) override { return false; }
  void AddText(uint64_t, const oStringA& text) override { lines.emplace_back(text.Text()); }
  std::vector<std::string> lines;
};
