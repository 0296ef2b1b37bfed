// A playing source's float track by name: float channels by their first
// name, then plain curves, at the source's position; event curves, second
// names and unknown names are not tracks.
#include "engine/animation/anim_float_track.h"

#include <gtest/gtest.h>

#include "engine/animation/anim_source.h"
#include "tests/engine/motiongraph/motion_graph_anim_fixture.h"

namespace anim_float_track_test {

using FloatTrackTest = AnimInstanceTest;

uint16_t Name(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  return table->Intern(text, table->Hash(text), true);
}

TEST_F(FloatTrackTest, TracksAreReadByNameAtTheSourcesPosition) {
  omAnimSource source(skeleton, TrackedAnimation(), SourceParams{}, nullptr);
  struct Row {
    const char* name;
    bool found;
    float between;  // half way from frame 1 to frame 2
    float onFrame;  // on frame 1
  };
  const Row rows[] = {
      {"Bulge", true, 2.5f, 1.0f},    // a float channel by its first name
      {"Glow", true, 30.0f, 20.0f},   // its name twice
      {"Thrust", true, 4.5f, 3.0f},   // a plain curve after the event curve
      {"Morph", false, 0.0f, 0.0f},   // a second name is a type, not a track
      {"Locked", false, 0.0f, 0.0f},  // the event curve
      {"root", false, 0.0f, 0.0f},    // a bone
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    float value = -7.0f;
    source.sampler.SetPosition({1, 2, 0.5f});
    EXPECT_EQ(omAnimEvaluateFloatTrack(source, Name(row.name), &value), row.found);
    EXPECT_FLOAT_EQ(value, row.found ? row.between : -7.0f);
    source.sampler.SetPosition({1, 1, 0.0f});
    EXPECT_EQ(omAnimEvaluateFloatTrack(source, Name(row.name), &value), row.found);
    EXPECT_FLOAT_EQ(value, row.found ? row.onFrame : -7.0f);
  }
  float value = -7.0f;
  EXPECT_FALSE(omAnimEvaluateFloatTrack(source, 0, &value));
  EXPECT_EQ(value, -7.0f);
}

TEST_F(FloatTrackTest, AnAnimationWithoutKeysHasNoTracks) {
  omAnimation* bare = TrackedAnimation();
  bare->floatKeys = Ptr32<const float>();
  bare->curveKeys = Ptr32<const float>();
  omAnimSource source(skeleton, bare, SourceParams{}, nullptr);
  float value = -7.0f;
  EXPECT_FALSE(omAnimEvaluateFloatTrack(source, Name("Bulge"), &value));
  EXPECT_FALSE(omAnimEvaluateFloatTrack(source, Name("Thrust"), &value));
  EXPECT_EQ(value, -7.0f);
}

}  // namespace anim_float_track_test
