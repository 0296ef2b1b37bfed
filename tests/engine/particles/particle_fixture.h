// A particle effect description written by the particle writer and loaded
// into the resource arena, as the resource system hands it to the fix-up.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/particles/particle_effect.h"
#include "src/core/memory/resource_arena.h"
#include "tools/particlewriter/particle_writer.h"

class ParticleEffectFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    Release();
    ResourceArena::Stop();
  }

  // Writes source and copies its block into the arena.
  void Load(const ParticleEffectSource& source) {
    ParticleEffectImage image;
    std::string why;
    ASSERT_TRUE(WriteParticleEffect(source, &image, &why)) << why;
    ASSERT_EQ(image.header.size(), sizeof(ParticleEffectHeader));
    header_ = static_cast<ParticleEffectHeader*>(ResourceArena::Get()->Allocate(sizeof(ParticleEffectHeader), 16));
    ASSERT_NE(header_, nullptr);
    std::memcpy(header_, image.header.data(), sizeof *header_);
    size_ = image.block.size();
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size_, 64));
    ASSERT_NE(block_, nullptr);
    std::memcpy(block_, image.block.data(), size_);
  }

  void Release() {
    if (block_ != nullptr) ResourceArena::Get()->Free(block_);
    if (header_ != nullptr) ResourceArena::Get()->Free(header_);
    block_ = nullptr;
    header_ = nullptr;
  }

  bool FixUp() { return FixUpParticleEffect(header_, block_, size_, "Test", &message_); }

  uint64_t At(const void* p) const { return static_cast<const uint8_t*>(p) - block_; }

  ParticleEffectHeader* header_ = nullptr;
  uint8_t* block_ = nullptr;
  uint64_t size_ = 0;
  oStringA message_;
};
