// Writes starting corpora for the model-block fuzz targets, each into
// <folder>/<target>/ as the fuzz replays read them:
// skeleton_block_fuzzer/, physics_description_fuzzer/, model2_set_fuzzer/
// and model_set_fuzzer/ (the inputs of model_fuzz_inputs.h).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/model_physics_description.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/model_fuzz_inputs.h"
#include "tools/modelblocks/model_set2_writer.h"
#include "tools/modelblocks/model_set_writer.h"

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
  std::filesystem::create_directories(root / "skeleton_block_fuzzer", error);
  std::filesystem::create_directories(root / "physics_description_fuzzer", error);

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

  // Shapes the physics layer makes (no mesh): a box and a capsule turned
  // onto x, a cube's hull, a cylinder, and limited joints of the three kinds.
  modelblocks::PhysicsParams layer;
  layer.bodies.resize(2);
  auto shape = [](uint32_t type, std::vector<std::pair<uint32_t, float>> fields, std::vector<float> points = {}) {
    modelblocks::ShapeParams s{type, std::vector<uint8_t>(92, 0), std::move(points)};
    const uint32_t filter = 1;
    std::memcpy(s.fields.data(), &filter, 4);
    for (const auto& [offset, value] : fields) std::memcpy(s.fields.data() + offset - 4, &value, 4);
    return s;
  };
  layer.bodies[0].shapes = {shape(1, {{36, 1}, {40, 2}, {44, 3}}), shape(2, {{36, 0.5f}, {40, 2}, {44, 1}})};
  layer.bodies[1].shapes = {
      shape(8, {}, {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1}),
      shape(3, {{36, 1}, {40, 2}})};
  layer.bodies[1].mass = -1.0f;
  for (uint32_t kind = 0; kind < 3; ++kind) {
    std::vector<uint8_t> joint(kind == 0 ? 24 : kind == 1 ? 52 : 80, 0);
    const uint16_t b = 1;
    const uint32_t limited = 1;
    const float up[3] = {0, 1, 0}, half = 0.5f;
    std::memcpy(joint.data() + 2, &b, 2);
    std::memcpy(joint.data() + 16, &half, 4);
    std::memcpy(joint.data() + 20, &limited, 4);
    if (kind >= 1) {
      std::memcpy(joint.data() + 24, up, 12);
      std::memcpy(joint.data() + 40, &half, 4);
    }
    if (kind == 2) std::memcpy(joint.data() + 48, up, 12);
    layer.constraints[kind].push_back(joint);
  }
  const std::vector<uint8_t> layerDescription = modelblocks::BuildPhysicsDescription(layer);

  modelblocks::SkeletonParams skeleton;
  skeleton.nodes = {1, 2, 3};
  skeleton.groups = {4, 5};
  skeleton.members = {6, 7, 8};
  skeleton.extras = {9};
  skeleton.ranges = {{0, 2}, {2, 3}};
  const std::vector<uint8_t> plain = modelblocks::BuildSkeletonBlock(skeleton);
  skeleton.physics = description;
  const std::vector<uint8_t> withPhysics = modelblocks::BuildSkeletonBlock(skeleton);

  // A set of two models over one part: a skinned stream with draw groups, a
  // vertex range with one morph target, and a model with a skeleton.
  std::filesystem::create_directories(root / "model2_set_fuzzer", error);
  modelblocks::ModelSet2Params set;
  set.names = {"hull", "uv", "root", "GearVisible"};
  set.declarations = {{{"uv", 0, 11}}};
  modelblocks::Model2PartParams part;
  part.cpu.assign(160, 0);
  const uint32_t groups[4] = {1, 0xFFFF, 2, 0};  // {end 1, always}, {end 2, channel 0}
  std::memcpy(part.cpu.data(), groups, 16);
  const omModel2VertexRange range{2, 0, 1, 64, 1.0f};
  std::memcpy(part.cpu.data() + 40, &range, 16);
  const omModel2MorphTarget target{0, 0, 80};
  std::memcpy(part.cpu.data() + 64, &target, 8);
  const uint32_t control = 2;
  std::memcpy(part.cpu.data() + 80, &control, 4);
  part.indices.assign(12, 0);
  part.vertices.assign(48, 0);
  set.parts = {part};
  modelblocks::Model2ModelParams model;
  model.materialSlots = {{0, 0, 0}};
  model.levels = {{0, 0, 1, 0, 1, 1, 1}};
  model.links = {{0, 0}};
  omModel2Stream stream{};
  stream.formatWord = 0;
  stream.indexCount = 6;
  stream.vertexCount = 2;
  stream.drawGroupCount = 2;
  stream.vertexRangeOffset = 40;
  stream.vertexRangeCount = 1;
  stream.remapOffset = -1;
  stream.packedOffset = 96;
  stream.levelMask = 1;
  stream.flags = 2;
  model.streams = {stream};
  modelblocks::Model2ModelParams rigged = model;
  modelblocks::SkeletonParams bones;
  bones.nodes = {2};
  bones.extras = {3};
  rigged.skeleton = modelblocks::BuildSkeletonBlock(bones);
  model.streams[0].drawGroupCount = 1;  // no flag channel: only the group always drawn
  set.models = {rigged, model};
  modelblocks::ModelSet2Params empty;

  // A first-format set: two buffers, a model with meshes, links and draw
  // items, and a rigged model whose skeleton carries a physics description.
  std::filesystem::create_directories(root / "model_set_fuzzer", error);
  modelblocks::ModelSetParams first;
  first.names = {"crate", "lid"};
  first.buffers.push_back({std::vector<uint8_t>(16, 1), std::vector<uint8_t>(24, 2), std::vector<uint8_t>(64, 3), 1});
  first.buffers.push_back({{}, std::vector<uint8_t>(12, 4), {}, 0});
  modelblocks::ModelParams crate;
  crate.names = {0, 1};
  crate.nameBytesPresent = true;
  crate.nameBytes = {1, 2};
  ModelMesh mesh{};
  mesh.endLink = 2;
  crate.meshes = {mesh};
  mesh.bufferIndex = 1;
  mesh.firstLink = 2;
  mesh.endLink = 3;
  crate.meshes.push_back(mesh);
  crate.links = {{0, 0}, {1, 1}, {0, 2}};
  ModelDrawItem item{};
  item.indexCount = 6;
  crate.drawItems = {item, item, item};
  crate.drawItems[1].firstIndexOffset = 12;
  crate.collisionPresent = true;
  modelblocks::ModelParams riggedFirst;
  riggedFirst.names = {1};
  riggedFirst.skeleton = withPhysics;
  first.models = {crate, riggedFirst};

  const bool ok = Write(root / "model2_set_fuzzer" / "two_models", modelblocks::Model2SetFuzzInput(set), 0, false) &&
                  Write(root / "model2_set_fuzzer" / "empty", modelblocks::Model2SetFuzzInput(empty), 0, false) &&
                  Write(root / "model_set_fuzzer" / "two_models", modelblocks::ModelSetFuzzInput(first), 0, false) &&
                  Write(root / "model_set_fuzzer" / "empty",
                        modelblocks::ModelSetFuzzInput(modelblocks::ModelSetParams{}), 0, false) &&
                  Write(root / "skeleton_block_fuzzer" / "plain", plain, 0, true) &&
                  Write(root / "skeleton_block_fuzzer" / "physics", withPhysics, 1, true) &&
                  Write(root / "physics_description_fuzzer" / "bodies", description, 0, false) &&
                  Write(root / "physics_description_fuzzer" / "layer_bodies", layerDescription, 0, false);
  return ok ? 0 : 1;
}
