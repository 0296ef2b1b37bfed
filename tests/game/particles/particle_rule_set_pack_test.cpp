// "ParticleEffectRuleSet" items through the object writer and the resource
// system: the stand-in set and a set from a second source land in one pack,
// and the rules component reads them as the client does (a pack mounted
// without its debug data, so the set is bounded by its loaded block);
// sources the reader would drop are refused when the pack is written.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game/particles/activities/particles_module.h"
#include "game/particles/particle_effect_rules_component.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

// A file that cannot be opened yields an empty string, not an error, so the caller has to check
// for that.
std::string ReadSource(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The rules component's data: the set's name in a slot at offset 8.
struct RulesData {
  uint8_t* block = nullptr;
  explicit RulesData(const char* name) {
    // The zeroed 64 byte block holds both parts: the slot at bytes 8 to 11 and the text from byte
    // 16, which leaves 47 characters and the terminator for a name.
    block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(64, 16));
    std::memset(block, 0, 64);
    std::strcpy(reinterpret_cast<char*>(block + 16), name);
    // The slot is four bytes wide and takes the text's offset in the arena, not its address.
    const uint32_t slot = ResourceArena::Get()->OffsetOf(block + 16);
    std::memcpy(block + 8, &slot, 4);
  }
  ~RulesData() { ResourceArena::Get()->Free(block); }
};

TEST(ParticleRuleSetPackTest, TheStandInSetAndASecondSourceLoadIntoTheRulesComponent) {
  test_support::TempFolder temp("particle_rules_");
  ASSERT_TRUE(temp.Made());
  // The symbol table, file system, resource system and particles module start in this order and
  // are shut down in reverse at the end of the test.
  oSymbolTable::Acquire();
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  ParticlesModule::StartUp();
  oStringA root;
  NormalisePath(root, oStringA((temp.Path() + "/").c_str()));
  // The resource root points at the temporary folder, so mounting "Vfx" below finds the files that
  // WriteFiles puts there under the same name.
  ResourceManager::Get()->rootFolder = root;
  {
    const std::string standIn = ReadSource(STANDIN_VFX_SOURCE);
    ASSERT_FALSE(standIn.empty()) << STANDIN_VFX_SOURCE;
    PackWriterOutput out;
    std::string error;
    // Both sources go into one output, so the two sets share a pack and each must still be found
    // by its own name.
    ASSERT_TRUE(CompileObjectPackSources(
        {standIn,
         "<ObjectPack><ParticleEffectRuleSet name=\"Second\"><Rule><Effect name=\"Debris\"/>"
         "<Point distance=\"50\" values=\"0.25 0.5 0.75\"/></Rule></ParticleEffectRuleSet></ObjectPack>"},
        out, &error))
        << error;
    ASSERT_TRUE(out.WriteFiles(temp.Path() + "/Vfx"));

    ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node, nullptr);
    ResourceOverlay* overlay = MountOverlay(node, 0, "Vfx");
    ASSERT_NE(overlay, nullptr);
    // Loading advances as the queue is processed. The loop runs while the state is 1 and gives up
    // after 1000 turns; the next check then fails on anything but 2.
    for (int turn = 0; turn < 1000 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2);
    {
      // The data is declared before the component, so the component is destroyed first. The inner
      // scope ends both before the overlay is unmounted.
      RulesData data("StandInParticleRules");
      ParticleEffectRulesComponent rules(nullptr, data.block);
      // Twelve bytes reach just past the name slot, which ends at offset 8 + 4.
      rules.SetDataBytes(12);
      rules.LoadRules(node);
      // One rule for the sparks and the smoke, three points by distance.
      ASSERT_EQ(rules.Rules().Size(), 2u);
      const ParticleEffectRule* sparks = rules.Rules().Find(oSymbol("StandInSparks"));
      ASSERT_NE(sparks, nullptr);
      EXPECT_EQ(sparks, rules.Rules().Find(oSymbol("StandInSmoke")));
      ASSERT_EQ(sparks->Points().size(), 3u);
      const float distances[3] = {100.0f, 1000.0f, 5000.0f};
      for (int i = 0; i < 3; ++i) EXPECT_EQ(sparks->Points()[i].distance, distances[i]);
      EXPECT_EQ(sparks->Points()[1].values[0], 0.5f);
      EXPECT_EQ(sparks->Points()[2].values[2], 0.1f);

      RulesData secondData("Second");
      ParticleEffectRulesComponent second(nullptr, secondData.block);
      second.SetDataBytes(12);
      second.LoadRules(node);
      const ParticleEffectRule* debris = second.Rules().Find(oSymbol("Debris"));
      ASSERT_NE(debris, nullptr);
      ASSERT_EQ(debris->Points().size(), 1u);
      EXPECT_EQ(debris->Points()[0].values[1], 0.5f);
      // The first set lies in the same pack, so finding its effect here would mean that the
      // component had read more than the set it names.
      EXPECT_EQ(second.Rules().Find(oSymbol("StandInSparks")), nullptr);
    }
    UnmountOverlay(node, 0, &overlay);
    node->Release();
    ResourceManager::Get()->ProcessQueue();
  }
  ParticlesModule::ShutDown();
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

TEST(ParticleRuleSetPackTest, SourcesTheReaderWouldDropAreRefused) {
  struct Case {
    const char* body;
    const char* reason;
  };
  // Each body has a single flaw, so the reason can be matched exactly. An <Effect> without a name
  // is reported as such and not as a rule that names no effect. Rules are numbered from 0.
  const Case cases[] = {
      {"<Rule><Effect name=\"Smoke\"/></Rule>", "rule 0 has no points"},
      {"<Rule><Point distance=\"1\" values=\"1 1 1\"/></Rule>", "rule 0 names no effect"},
      {"<Rule><Effect name=\"Smoke\"/><Point values=\"1 1 1\"/></Rule>", "needs a distance and three values"},
      {"<Rule><Effect name=\"Smoke\"/><Point distance=\"1\" values=\"1 1\"/></Rule>",
       "needs a distance and three values"},
      {"<Rule><Effect name=\"Smoke\"/><Point distance=\"near\" values=\"1 1 1\"/></Rule>",
       "needs a distance and three values"},
      {"<Rule><Effect/><Point distance=\"1\" values=\"1 1 1\"/></Rule>", "an <Effect> without a name"},
      {"<Curve/>", "unknown element <Curve>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(CompileObjectPack(std::string("<ObjectPack><ParticleEffectRuleSet name=\"Bad\">") + c.body +
                                       "</ParticleEffectRuleSet></ObjectPack>",
                                   out, &error));
    // The message must name the set as well as the reason, so that an author can find the faulty
    // item among several. Matching fragments leaves the rest of the wording free.
    EXPECT_NE(error.find("ParticleEffectRuleSet 'Bad'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
