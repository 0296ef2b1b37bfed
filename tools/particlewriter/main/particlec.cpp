// particlec <output base> <effect.xml>...: compiles particle effect sources
// into one packed resource file (<output base>.ovl) of "Particle" items,
// each named by its effect. Every source is also fixed up once, as the
// particle system will, so a description it would refuse never ships.
// Exit code 0 on success, 1 on a refused source, 2 on wrong arguments.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/packwriter/pack_writer.h"
#include "tools/particlewriter/particle_xml.h"

namespace {

// The fix-up the loader runs, on a copy in the resource arena.
bool FixesUp(const NamedParticleEffect& effect, std::string* error) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) {
    *error = "no resource arena";
    return false;
  }
  auto* header = static_cast<ParticleEffectHeader*>(arena->Allocate(sizeof(ParticleEffectHeader), 16));
  auto* block = static_cast<uint8_t*>(arena->Allocate(effect.image.block.size() + 1, 64));
  bool fixed = false;
  if (header != nullptr && block != nullptr) {
    std::memcpy(header, effect.image.header.data(), sizeof *header);
    std::memcpy(block, effect.image.block.data(), effect.image.block.size());
    oStringA message;
    fixed = FixUpParticleEffect(header, block, effect.image.block.size(), effect.name.c_str(), &message);
    if (!fixed) *error = message.Text();
  } else {
    *error = "no arena memory";
  }
  if (header != nullptr) arena->Free(header);
  if (block != nullptr) arena->Free(block);
  return fixed;
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: particlec <output base> <effect.xml>...\n");
    return 2;
  }
  std::vector<NamedParticleEffect> effects;
  std::set<std::string> names;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
      std::fprintf(stderr, "particlec: %s: cannot be read\n", argv[i]);
      return 1;
    }
    ParticleEffectSource source;
    NamedParticleEffect effect;
    std::string error;
    if (!ReadParticleEffectXml(text.str(), &source, &effect.name, &error) ||
        !WriteParticleEffect(source, &effect.image, &error) || !FixesUp(effect, &error)) {
      std::fprintf(stderr, "particlec: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    if (!names.insert(effect.name).second) {
      std::fprintf(stderr, "particlec: %s: effect \"%s\" given twice\n", argv[i], effect.name.c_str());
      return 1;
    }
    effects.push_back(std::move(effect));
  }
  PackWriterOutput out;
  std::string error;
  const std::filesystem::path base(argv[1]);
  std::error_code made;
  if (base.has_parent_path()) std::filesystem::create_directories(base.parent_path(), made);
  if (!WriteParticlePack(effects, &out, &error) || !out.WriteFiles(argv[1])) {
    std::fprintf(stderr, "particlec: %s: %s\n", argv[1], error.empty() ? "cannot be written" : error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  const bool arena = ResourceArena::Start(64) == ResourceArena::StartResult::kStarted;
  const int result = Run(argc, argv);
  if (arena) ResourceArena::Stop();
  FrameworkFinalShutDown();
  return result;
}
