// A test fixture with the resource system up, "CinematicDesc" registered
// and writer-made descriptions mounted in a node.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "cinematic_fixture.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/support/temp_folder.h"

namespace cinematic_test {

class Loaded : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the descriptions (item name -> description) as one packed file
  // and mounts it in slot of node (default: the fixture's node); the
  // overlay is loaded when this returns.
  ResourceOverlay* Mount(const std::string& file, const std::map<std::string, Desc>& descs,
                         ResourceOverlayNode* node = nullptr, uint32_t slot = 0);
  // Writes raw blocks (item name -> block bytes and pointer slots).
  ResourceOverlay* MountBlocks(const std::string& file, const std::map<std::string, LaidOut>& blocks,
                               ResourceOverlayNode* node, uint32_t slot);
  void Unmount(ResourceOverlayNode* node, uint32_t slot);
  // A manager over the fixture's node with the recording action factory.
  std::unique_ptr<CinematicManager> NewManager(CinematicDependencySource* source = nullptr);

  test_support::TempFolder temp_{"engine_cinematic_test_"};
  RawBlockResourceType* type_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
};

}  // namespace cinematic_test
