// Writes starting corpora for the model-block fuzz targets:
// <folder>/skeleton_block/ and <folder>/physics_description/.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/model_physics_description.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, uint8_t prefix, bool prefixed) {
  FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return false;
  if (prefixed) std::fputc(prefix, file);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: model_block_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(root / "skeleton_block", error);
  std::filesystem::create_directories(root / "physics_description", error);

  modelblocks::PhysicsParams physics;
  physics.bodies.resize(2);
  physics.bodies[0].shapes.push_back({omModelPhysicsDescription::kSphere, {}, {}});
  physics.bodies[0].shapes.push_back({2, {}, {}});
  physics.bodies[1].shapes.push_back({omModelPhysicsDescription::kConvexHull, {}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
  physics.bodies[1].shapes.push_back({omModelPhysicsDescription::kTriangleMesh, {16}, {}});
  physics.ignoredPairs = {0, 1};
  physics.constraints[0].push_back({0, 0, 1, 0});
  physics.constraints[1].push_back({1, 0, 0, 0});
  physics.constraints[2].push_back({0, 0, 1, 0});
  std::vector<uint8_t> description = modelblocks::BuildPhysicsDescription(physics);
  description.resize(description.size() + 16, 0);

  modelblocks::SkeletonParams skeleton;
  skeleton.nodes = {1, 2, 3};
  skeleton.groups = {4, 5};
  skeleton.members = {6, 7, 8};
  skeleton.extras = {9};
  skeleton.ranges = {{0, 2}, {2, 3}};
  const std::vector<uint8_t> plain = modelblocks::BuildSkeletonBlock(skeleton);
  skeleton.physics = description;
  const std::vector<uint8_t> withPhysics = modelblocks::BuildSkeletonBlock(skeleton);

  const bool ok = Write(root / "skeleton_block" / "plain", plain, 0, true) &&
                  Write(root / "skeleton_block" / "physics", withPhysics, 1, true) &&
                  Write(root / "physics_description" / "bodies", description, 0, false);
  return ok ? 0 : 1;
}
