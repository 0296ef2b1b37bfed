// A small world for tests of loaded objects: the headless object world of
// tools/objectworld (the file system, the resource system with the object,
// machine and activity-factory types, a 10-slot core node, the replication
// context with its object system and factory, the game-flow activities,
// the global symbol table and the root provider) as a test fixture.
// Overlays are compiled from object sources into a temporary folder and
// mounted in the node.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/objectworld/object_world.h"

namespace standin_test {

// The stand-in base overlay's source text (STANDIN_BASE_SOURCE).
inline std::string StandInSource() {
  std::ifstream file(STANDIN_BASE_SOURCE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class StandInWorld : public testing::Test, public object_world::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    std::string error;
    ASSERT_TRUE(Start(&error)) << error;
  }
  void TearDown() override { Stop(); }

  // Compiles source into "<name>.ovl" in the temporary folder and mounts
  // it in slot; answers the overlay's load state.
  int32_t Mount(const std::string& source, const std::string& name, uint32_t slot = 1) {
    PackWriterOutput out;
    std::string error;
    EXPECT_TRUE(CompileObjectPack(source, out, &error)) << error;
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    return MountFile(name, slot);
  }
  int32_t MountFile(const std::string& name, uint32_t slot = 1) {
    return MountPack(temp_.Path() + "/" + name, slot, false);
  }

  test_support::TempFolder temp_{"standin_world_"};
};

}  // namespace standin_test
