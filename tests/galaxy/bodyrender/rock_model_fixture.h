// Rock model records for tests, laid out in the resource arena: first-format
// records with a number of levels (their meshes, naming a buffer when
// loaded) and, when asked, a physics description of one rigid body of mass
// 3 holding a sphere of radius 2, made through the physics layer's builder.
// Start() takes the arena, the builder and the physics world's globals;
// Stop() gives them back (the suite keeps the job system and the world
// globals: AcquireGlobals and ReleaseGlobals).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/model_physics_description.h"
#include "engine/model/physics_layer_builder.h"
#include "engine/models/model_set_records.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/model_blocks.h"

namespace rock_model_fixture {

constexpr float kBodyRadius = 2.0f;
constexpr float kBodyMass = 3.0f;

class RockModels {
 public:
  static void AcquireGlobals() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void ReleaseGlobals() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void Start() {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ModelPhysicsBuilder::Install(&builder_);
  }
  void Stop() {
    for (omModelPhysicsDescription* d : descriptions_) d->ReleaseHulls();
    descriptions_.clear();
    ModelPhysicsBuilder::Install(nullptr);
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    ResourceArena::Stop();
  }

  ModelRecord* Record(uint16_t levels, bool loaded, bool physics) {
    auto* record = static_cast<ModelRecord*>(Block(sizeof(ModelRecord)));
    auto* buffer = static_cast<ModelSetBuffer*>(Block(sizeof(ModelSetBuffer)));
    auto* meshes = static_cast<ModelMesh*>(Block(sizeof(ModelMesh) * (levels > 0 ? levels : 1)));
    for (uint16_t i = 0; i < levels; ++i) {
      if (loaded) meshes[i].buffer = buffer;
    }
    record->meshCount = levels;
    record->meshes = meshes;
    if (physics) record->physics = Description();
    return record;
  }

 private:
  void* Block(size_t bytes) {
    void* block = modelblocks::CopyToArena(std::vector<uint8_t>(bytes, 0));
    blocks_.push_back(block);
    return block;
  }
  omModelPhysicsDescription* Description() {
    modelblocks::PhysicsParams params;
    params.bodies.resize(1);
    params.bodies[0].mass = kBodyMass;
    modelblocks::ShapeParams sphere;
    sphere.type = 0;
    sphere.fields.resize(60, 0);
    const uint32_t filter = 1;
    std::memcpy(sphere.fields.data(), &filter, 4);
    std::memcpy(sphere.fields.data() + 16, &kBodyRadius, 4);  // the radius at record offset 20
    params.bodies[0].shapes.push_back(sphere);
    const std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(params);
    auto* description = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes));
    blocks_.push_back(description);
    oStringA note;
    EXPECT_NE(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    descriptions_.push_back(description);
    return description;
  }

  PhysicsLayerModelBuilder builder_;
  std::vector<void*> blocks_;
  std::vector<omModelPhysicsDescription*> descriptions_;
};

}  // namespace rock_model_fixture
