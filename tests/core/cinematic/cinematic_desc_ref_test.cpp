// Finding a cinematic description by its plain name: the qualified names,
// and a reference that answers the loaded block, or null while nothing of
// that name is loaded.
#include "src/core/cinematic/cinematic_desc_ref.h"

#include <gtest/gtest.h>

#include "cinematic_loaded.h"

namespace cinematic_test {
namespace {

TEST(CinematicDescNames, NamesAreQualifiedWithTheTagWhenAsked) {
  struct Case {
    const char* name;
    bool qualify;
    const char* expected;
  } cases[] = {
      {"Intro", true, "Intro:cinematic"},
      {"Intro", false, "Intro"},
      {"Intro:cinematic", true, "Intro:cinematic:cinematic"},
      {"", true, ":cinematic"},
      {nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CinematicDescRef ref(c.name, nullptr, c.qualify);
    EXPECT_STREQ(ref.Name().Text(), c.expected);
  }
  // In place, on a shared text: the other holder keeps its own.
  oStringA name("Outro");
  const oStringA other = name;
  EXPECT_STREQ(QualifyCinematicName(name).Text(), "Outro:cinematic");
  EXPECT_STREQ(other.Text(), "Outro");
}

using Loaded = cinematic_test::Loaded;

TEST_F(Loaded, AReferenceAnswersTheLoadedBlockAndNullForNamesNotLoaded) {
  Mount("intro", {{"Intro", Desc{{{"Default", {{"Ship", {{{0.0f, "A", 1.0f}}}}}}}}}});
  CinematicDescRef loaded("Intro", node_, true);
  EXPECT_NE(loaded.LoadedBlock(), nullptr);
  struct Case {
    const char* name;
    bool qualify;
  } missing[] = {{"Intro", false}, {"Intro:cinematic", true}, {"Outro", true}};
  for (const Case& c : missing) {
    SCOPED_TRACE(c.name);
    CinematicDescRef ref(c.name, node_, c.qualify);
    EXPECT_EQ(ref.LoadedBlock(), nullptr);
  }
  // Unloaded again: null, not an error.
  Unmount(node_, 0);
  loaded.Resolve();
  EXPECT_EQ(loaded.LoadedBlock(), nullptr);
}

}  // namespace
}  // namespace cinematic_test
