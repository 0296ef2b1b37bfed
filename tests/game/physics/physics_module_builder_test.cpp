// The physics module installs the layer's model physics builder while it
// runs, and leaves a builder installed before it alone.
#include <gtest/gtest.h>

#include "engine/model/physics_layer_builder.h"
#include "game/physics/physics_game_module.h"

namespace physics_module_builder_test {

TEST(PhysicsModuleBuilder, TheModuleInstallsTheLayersBuilderUnlessOneIsThere) {
  ASSERT_EQ(ModelPhysicsBuilder::Installed(), nullptr);
  PhysicsGameModule::StartUp();
  EXPECT_NE(dynamic_cast<PhysicsLayerModelBuilder*>(ModelPhysicsBuilder::Installed()), nullptr);
  PhysicsGameModule::ShutDown();
  EXPECT_EQ(ModelPhysicsBuilder::Installed(), nullptr);

  PhysicsLayerModelBuilder own;
  ModelPhysicsBuilder::Install(&own);
  PhysicsGameModule::StartUp();
  EXPECT_EQ(ModelPhysicsBuilder::Installed(), &own);
  PhysicsGameModule::ShutDown();
  EXPECT_EQ(ModelPhysicsBuilder::Installed(), &own);
  ModelPhysicsBuilder::Install(nullptr);
}

}  // namespace physics_module_builder_test
