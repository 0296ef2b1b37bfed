/*
 * Checks that a movie definition survives being written to bytes and read back, and that damaged
 * bytes are turned down with a readable reason. One sample that fills sounds, pairs, corners,
 * triangles and some of the lists goes through Write and then Read. The refusal test starts from
 * the same written bytes, damages a fresh copy for each case and reads that. The two memcpy
 * helpers reach header words by byte offset, so the offsets used here depend on the written layout
 * and must move with it.
 */
#include "engine/ui/ui_movie_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Position 16 is filled although SoundEvent gives it no name, so the round trip covers unnamed
// positions too. Corner index 3 is the highest that four corners allow, and some lists stay empty
// so that filled and empty ones are read side by side.
UIMovieDefinition SampleDefinition() {
  UIMovieDefinition d;
  d.name = "StandInHello";
  d.flags = UIMovieDefinition::kLoadAtStart | UIMovieDefinition::kWantsNavigation | UIMovieDefinition::kOwnSize;
  d.priority = 20;
  d.soundSetting = 3;
  d.sounds[0] = "ui_show";
  d.sounds[16] = "ui_extra";
  d.sounds[28] = "ui_locked";
  d.extraSounds = {{"blip", "ui_blip"}, {"select", "ui_select_again"}};
  d.corners = {{0, 0}, {640, 0}, {0, 360}, {640, 360}};
  d.triangles = {{{0, 1, 2}}, {{1, 3, 2}}};
  d.lists[UIMovieDefinition::kSuppressedNames] = {"SetTime"};
  d.lists[UIMovieDefinition::kCoalescedNames] = {"SetTitle", "SetStatus"};
  d.lists[UIMovieDefinition::kKitList2] = {"Extra"};
  return d;
}

// Copies through memcpy because an offset into a byte vector need not be aligned for a uint32_t.
// Nothing is checked: at + 4 must not pass the end of the vector.
void PutDefU32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
uint32_t GetDefU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(UIMovieDefinitionTest, ItemBytesReadBackEveryField) {
  const UIMovieDefinition d = SampleDefinition();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(d.Write(&bytes, &error)) << error;
  UIMovieDefinition r;
  ASSERT_TRUE(UIMovieDefinition::Read(bytes.data(), bytes.size(), &r, &error)) << error;
  EXPECT_EQ(r.name, "StandInHello");
  EXPECT_EQ(r.flags, d.flags);
  EXPECT_EQ(r.priority, 20);
  EXPECT_EQ(r.soundSetting, 3);
  for (uint32_t i = 0; i < UIMovieDefinition::kSoundCount; ++i) EXPECT_EQ(r.sounds[i], d.sounds[i]) << i;
  EXPECT_EQ(r.extraSounds, d.extraSounds);
  ASSERT_EQ(r.corners.size(), 4u);
  EXPECT_EQ(r.corners[3].x, 640.0f);
  EXPECT_EQ(r.corners[3].y, 360.0f);
  ASSERT_EQ(r.triangles.size(), 2u);
  EXPECT_EQ(r.triangles[1].corner[1], 3);
  for (uint32_t list = 0; list < UIMovieDefinition::kListCount; ++list) EXPECT_EQ(r.lists[list], d.lists[list]);

  // A definition with nothing but a name has no tables at all.
  UIMovieDefinition bare;
  bare.name = "Bare";
  ASSERT_TRUE(bare.Write(&bytes, &error));
  EXPECT_EQ(GetDefU32(bytes, 20), 0u);
  // r still holds the sample here, so the empty sound and list below also show that Read replaces
  // what its target held before.
  ASSERT_TRUE(UIMovieDefinition::Read(bytes.data(), bytes.size(), &r, &error)) << error;
  EXPECT_EQ(r.name, "Bare");
  EXPECT_TRUE(r.sounds[0].empty());
  EXPECT_TRUE(r.lists[0].empty());
}

TEST(UIMovieDefinitionTest, SoundPositionsNameTheirEvents) {
  EXPECT_STREQ(UIMovieDefinition::SoundEvent(0), "showBegin");
  EXPECT_STREQ(UIMovieDefinition::SoundEvent(15), "focusChanged");
  EXPECT_EQ(UIMovieDefinition::SoundEvent(16), nullptr);
  EXPECT_EQ(UIMovieDefinition::SoundEvent(17), nullptr);
  EXPECT_STREQ(UIMovieDefinition::SoundEvent(18), "optionChanged");
  EXPECT_STREQ(UIMovieDefinition::SoundEvent(28), "valueDownLocked");
  EXPECT_EQ(UIMovieDefinition::SoundEvent(29), nullptr);
}

TEST(UIMovieDefinitionTest, MalformedItemsAreRefusedWithAReason) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(SampleDefinition().Write(&good, &error));
  // The word at offset 44 is where the triangles start. The corner index case sets a byte in them
  // to 4, while four corners allow 0 to 3.
  const uint32_t triangles = GetDefU32(good, 44);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    const char* reason;
  };
  const Case cases[] = {
      {"short header", [](std::vector<uint8_t>* b) { b->resize(UIMovieDefinition::kHeaderSize - 1); }, "shorter"},
      {"magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }, "not a movie definition"},
      {"version", [](std::vector<uint8_t>* b) { (*b)[4] = 2; }, "version"},
      {"header size", [](std::vector<uint8_t>* b) { (*b)[6] = 64; }, "header size"},
      {"name outside", [](std::vector<uint8_t>* b) { PutDefU32(b, 16, static_cast<uint32_t>(b->size())); }, "outside"},
      {"name in the header", [](std::vector<uint8_t>* b) { PutDefU32(b, 16, 8); }, "outside"},
      {"name unterminated", [](std::vector<uint8_t>* b) { b->back() = 'x'; }, "not terminated"},
      {"sound table outside", [](std::vector<uint8_t>* b) { PutDefU32(b, 20, static_cast<uint32_t>(b->size() - 8)); },
       "outside"},
      {"pair count too large", [](std::vector<uint8_t>* b) { PutDefU32(b, 24, 0x20000000u); }, "outside"},
      {"corner count past a byte", [](std::vector<uint8_t>* b) { PutDefU32(b, 32, 256); }, "too many corners"},
      {"triangle count past a byte", [](std::vector<uint8_t>* b) { PutDefU32(b, 40, 256); }, "too many triangles"},
      {"corner index", [triangles](std::vector<uint8_t>* b) { (*b)[triangles + 4] = 4; }, "corner index"},
      {"list count past a byte", [](std::vector<uint8_t>* b) { PutDefU32(b, 56, 256); }, "too long"},
      {"list outside", [](std::vector<uint8_t>* b) { PutDefU32(b, 60, 0xFFFFFFF0u); }, "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(&bytes);
    UIMovieDefinition out;
    // A refused read must leave its target alone; the preset name would reveal a partly filled
    // result.
    out.name = "kept";
    // Cleared so that a reason left by the case before cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(UIMovieDefinition::Read(bytes.data(), bytes.size(), &out, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(out.name, "kept");
  }
  EXPECT_FALSE(UIMovieDefinition::Read(nullptr, 100, nullptr, &error));

  // The writer refuses what the reader would refuse.
  UIMovieDefinition bad = SampleDefinition();
  bad.triangles.push_back({{0, 1, 9}});
  EXPECT_FALSE(bad.Write(&good, &error));
  EXPECT_NE(error.find("corner index"), std::string::npos);
  bad = SampleDefinition();
  // 256 is the first count that no longer fits in a byte, so it is the shortest list refused for
  // its length.
  bad.lists[3].assign(256, "Name");
  EXPECT_FALSE(bad.Write(&good, &error));
}

}  // namespace
