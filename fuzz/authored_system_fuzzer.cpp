// The authored-system reader over fuzzed blocks, and a generation of what it
// accepts: the tree built at level 1 (fully and partly authored) and at
// level 2 with its satellites, belts and clusters, and the authored bodies
// placed into a tree.
//
// Input: first byte even: the rest patches the stand-in "Sol" block, five
// bytes a patch (u32 offset modulo the block's size, one byte value); odd:
// the rest is the block itself, its system record at the offset its first
// four bytes give.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/stargen/authored_reader.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "tools/standin_galaxy/authored_system_writer.h"

namespace {

class OneSun final : public IAuthoredStarLookup {
 public:
  Answer StarOfKey(const char* key, SectorStar* out) const override {
    if (key == nullptr) return kNotFound;
    uint32_t starKey = 2166136261u;
    for (const char* c = key; *c != '\0'; ++c) starKey = (starKey ^ static_cast<uint8_t>(*c)) * 16777619u;
    *out = SectorStar{};
    out->classFlags = static_cast<uint16_t>(starKey % 48);
    out->mass = static_cast<uint16_t>(starKey >> 8);
    out->radius = static_cast<int32_t>((starKey >> 4) & 0xFFFFF);
    return kFound;
  }
};

struct Sol {
  std::vector<uint8_t> bytes;
  uint32_t root = 0;
  Sol() {
    StartClassTables();
    BlockBuilder block;
    root = standin::WriteAuthoredSystem(standin::StandInSol(), &block);
    bytes = standin::SlottedBytes(block);
  }
};

void Generate(const AuthoredSystem& system, uint32_t level, bool fully) {
  OneSun sun;
  SystemGenerator gen(nullptr, SystemRequestRef(), nullptr, level, 0, 0);
  gen.services.authoredStars = &sun;
  gen.random.reset(new MersenneTwister);
  gen.random->SeedPair(1, 2);
  for (int i = 0; i < eMassTypes_Count; ++i) gen.composition.massTypeFraction.mass[i] = WideFloat::FromRatio<0>(1, 4);
  WideFloat extent;
  GenNode* root = gen.BuildAuthoredNode(system.root, fully, WideFloat::FromInt(1, 100), WideFloat::FromInt(1, 100),
                                        &extent, 0, true);
  if (root != nullptr && !fully && !gen.Abandoned()) gen.ApplyAuthoredBodies(system.root, root);
  delete root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sol sol;
  if (size < 1) return 0;
  std::vector<uint8_t> block;
  uint64_t root = 0;
  if ((data[0] & 1) == 0) {
    block = sol.bytes;
    root = sol.root;
    for (size_t i = 1; i + 5 <= size; i += 5) {
      uint32_t offset;
      std::memcpy(&offset, data + i, 4);
      block[offset % block.size()] = data[i + 4];
    }
  } else {
    if (size < 5) return 0;
    uint32_t at;
    std::memcpy(&at, data + 1, 4);
    block.assign(data + 5, data + size);
    root = at;
  }
  AuthoredSystemImage image;
  oStringA error;
  if (!image.Read(AuthoredBlockOver(block.data(), block.size(), root), &error)) return 0;
  const AuthoredSystem& system = *image.System();
  image.VisitNames([](const char* name) { (void)name; });
  Generate(system, 1, true);
  Generate(system, 1, false);
  Generate(system, 2, true);
  return 0;
}
