// The location tests' fixture: the world of location_world_base.h set up
// and torn down around each test, a class a prototype refuses being a
// test failure.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/game/gameflow/location_world_base.h"

namespace location_test {

class LocationWorld : public testing::Test, public LocationWorldBase {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  void TearDown() override { Stop(); }
  void OnPrototypeFailure(const std::string& name, const std::string& cls) override {
    ADD_FAILURE() << "prototype " << name << " refused " << cls;
  }
};

}  // namespace location_test
