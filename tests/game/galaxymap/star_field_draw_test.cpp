// The map's star field for one star at a time: which stars are drawn, how
// they fade in, their sizes and colour indices, the near and far batches,
// black holes, companions, stalks and plane markers, jump-range marks,
// label candidates and the nearby stars, and what a view hands to the
// map's labels and sound.
#include "game/galaxymap/star_field_draw.h"

#include <gtest/gtest.h>

#include "engine/renderer/frustum_planes.h"
#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/galaxymap/one_system_service.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace star_field_draw_test {
namespace {

using star_field::StarFieldBatches;

SectorStar Star(uint32_t kind, uint32_t luminosity = 0, uint64_t address = 0x1234, uint8_t companions = 0,
                float radiusSolar = 1.0f) {
  SectorStar s;
  // Clears the fields not set below as well, so two stars made with the same arguments are alike.
  // The cast to void* marks the raw write over a class type as deliberate.
  std::memset(static_cast<void*>(&s), 0, sizeof(s));
  s.address = address;
  // The kind fills the low ten bits and the luminosity class starts at bit 10: Star(2, 5) gives 2
  // + 5 x 1024 = 5122. A kind of 1024 or more would run into the class.
  s.classFlags = static_cast<uint16_t>(kind | (luminosity << 10));
  s.byte77 = companions;
  // Fixed point, 32768 to one solar radius: 15.0 is stored as 491520.
  s.radius = static_cast<int32_t>(radiusSolar * 32768.0f);
  return s;
}

// Answers DrawStar's questions from plain fields, so a case sets just the condition it is about.
// The defaults let a star through at full strength: not excluded, no route filter, fade factor and
// label weight 1. The sets are keyed by the raw address value.
class Queries final : public star_field::IStarFieldQueries {
 public:
  star_field::StarStyle Style(const SystemRequestRef& request, const SectorStar&, bool selected,
                              bool pointed) override {
    if (ui != nullptr) return star_field::InterfaceStyle(ui, request, selected, pointed);
    return style;
  }
  bool IsExcluded(SystemAddress a) override { return excluded.count(a.Value()) != 0; }
  bool IsIncluded(SystemAddress a) override { return included.count(a.Value()) != 0; }
  // The position is ignored, as LabelWeight ignores its argument: one answer holds for every star
  // until a test changes the field.
  float FadeFactor(oVector4) override { return fadeFactor; }
  bool InMarkerRegion(oVector4) override { return inRegion; }
  bool HasRouteFilter() override { return routeFilter; }
  bool OnRoute(SystemAddress a) override { return route.count(a.Value()) != 0; }
  float LabelWeight(float) override { return labelWeight; }
  // The first size component is the base size of 2 that the size cases multiply, and the alpha of
  // 0.8 turns up again in their sprites.
  star_field::StarStyle style{{2.0f, 0.0f, 0.0f}, oVector4(0.5f, 0.25f, 1.0f, 0.8f)};
  std::set<uint64_t> excluded, included, route;
  float fadeFactor = 1.0f;
  bool inRegion = true;
  bool routeFilter = false;
  float labelWeight = 1.0f;
  const IGalaxyMapUI* ui = nullptr;  // set: the style comes from the map's interface
};

// The map's interface as the star field asks it for a style: it records
// what it was asked and answers the style it is given, or none.
class StyleUi final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool GetStarStyle(const SystemRequestRef& star, bool selected, bool pointed, float (&size)[3],
                    float (&colour)[4]) const override {
    // Noted before the answers test, so a question that gets no style is counted too.
    ++asked;
    // Keeps the address of the reference rather than a copy, so a test can tell whether the
    // caller's own object was passed. It is meant for comparing only.
    askedFor = &star;
    askedSelected = selected;
    askedPointed = pointed;
    if (!answers) return false;
    for (int i = 0; i < 3; ++i) size[i] = styleSize[i];
    for (int i = 0; i < 4; ++i) colour[i] = styleColour[i];
    return true;
  }
  bool answers = true;
  float styleSize[3] = {3.0f, 4.0f, 5.0f};
  float styleColour[4] = {0.1f, 0.2f, 0.3f, 0.5f};
  mutable int asked = 0;
  mutable const SystemRequestRef* askedFor = nullptr;
  mutable bool askedSelected = false, askedPointed = false;
};

// The map's labels as the star field hands them the star names: every
// call's list kept, each star with its own reference, as the labels keep
// the stars they name.
class RecordingLabels final : public IGalaxyMapLabels {
 public:
  // The star is held by a counted reference, which raises the request's count by one for as long
  // as the entry lives. The reference counts checked in the last test rest on this.
  struct Kept {
    SystemRequestRef star;
    float alpha;
  };
  void SetStarNames(const std::vector<StarName>& stars) override {
    // A list is added even when no stars come in, so the number of lists is the number of calls
    // and an empty handover stays visible.
    std::vector<Kept>& kept = starCalls.emplace_back();
    for (const StarName& s : stars) kept.push_back({SystemRequestRef(s.star), s.alpha});
  }
  void SetRegionNames(const std::vector<RegionName>&) override { ++otherCalls; }
  void SetGridLabels(const UIValueRef&, const std::vector<oMatrix44>&) override { ++otherCalls; }
  void SetGridLabelPositions(const UIValueRef&, const std::vector<oVector4>&) override { ++otherCalls; }
  std::vector<std::vector<Kept>> starCalls;
  int otherCalls = 0;
};

// The map's sound as it takes the nearby stars: the records of each call.
class RecordingSound final : public IAudioGalaxyMap {
 public:
  bool IsReady() const override { return true; }
  void OpenMap() override {}
  void CloseMap() override {}
  bool IsClosed() const override { return false; }
  const void* GetAudioDescription() const override { return nullptr; }
  int32_t GetMaxStarEmitters() const override { return 0; }
  float GetStarValue() const override { return 0.0f; }
  const GalaxyMapStarRecord* GetStarsBegin() const override { return nullptr; }
  const GalaxyMapStarRecord* GetStarsEnd() const override { return nullptr; }
  void SetNearbyStars(GalaxyMapStarRecord* records, uint32_t count) override {
    // Copies the records, because the star field empties its own list after the handover.
    calls.emplace_back(records, records + count);
  }
  std::vector<std::vector<GalaxyMapStarRecord>> calls;
};

class StarFieldDraw : public testing::Test {
 protected:
  void SetUp() override {
    // Each entry packs two indices, i in the high byte and 0x80 + i in the low one. Entry 3 is
    // 0x0383, and a sprite that uses it shows 3 and 0x83 in its first two indices.
    for (uint32_t i = 0; i < 16; ++i) values.colourTable[i] = static_cast<uint16_t>((i << 8) | (0x80 + i));
    // These two values come back as the third and fourth index of an ordinary star's sprite, which
    // is why they differ from each other.
    values.extra[0] = 7;
    values.extra[1] = 9;
    // Both maps are borrowed from the fixture, so a change to the members would show in the next
    // draw.
    values.classColours = &classes;
    values.kindColours = &kinds;
    // The limit is a squared distance: 9.9 squared is 98.01 and near, while 10 squared is 100 and
    // already far.
    values.nearLimit = 100.0f;  // 10 light years
    batches.Begin();
  }
  // Draws a star that has faded in; answers its alpha.
  float Draw(const SectorStar& s, oVector4 p = oVector4(0, 0, 50, 0)) {
    // Alpha starts at -1, a value no draw should leave behind, so a result of 0 shows that
    // DrawStar wrote it. The default position, 50 light years out, puts an ordinary star in the
    // far batch.
    float fade = 1.0f, alpha = -1.0f;
    star_field::DrawStar(request, s, p, &fade, &alpha, values, view, queries, &batches);
    return alpha;
  }
  // Counts star sprites alone; stalks, markers, labels and nearby entries are checked on their own
  // lists.
  size_t Sprites() const { return batches.nearStars.size() + batches.farStars.size() + batches.blackHoles.size(); }

  star_field::StarFieldValues values;
  star_field::StarFieldView view;
  SystemRequestRef request;
  Queries queries;
  StarFieldBatches batches;
  // Luminosity class 5 leads to table entry 3, and kind 2 below to entry 4. The class is looked up
  // first: Star(2, 5) matches both maps and takes 3.
  std::unordered_map<uint32_t, uint8_t> classes{{5, 3}};
  std::unordered_map<uint32_t, uint8_t> kinds{{2, 4}};
};

// Each rejecting case has a single cause, the kind, the exclusion or the size, so a failure points
// at one rule. The fixture lives through the whole loop, so the exclusion and the size are set
// anew each time.
TEST_F(StarFieldDraw, OnlyDrawnKindsOfIncludedStarsWithASizeAreDrawn) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool excluded;
    float styleSize;
    bool drawn;
  };
  const Case cases[] = {
      {"a main-sequence kind", 0, false, 2.0f, true},
      {"kind 43", 43, false, 2.0f, true},
      {"kind 46", 46, false, 2.0f, true},
      {"kind 44", 44, false, 2.0f, false},
      {"a nebula, 45", 45, false, 2.0f, false},
      {"kind 47", 47, false, 2.0f, false},
      {"kind 48 (no star)", 48, false, 2.0f, false},
      {"excluded", 0, true, 2.0f, false},
      {"a style of size 0", 0, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batches.Begin();
    queries.excluded.clear();
    if (c.excluded) queries.excluded.insert(0x1234);
    queries.style.size[0] = c.styleSize;
    const float alpha = Draw(Star(c.kind));
    EXPECT_EQ(Sprites(), c.drawn ? 1u : 0u);
    EXPECT_EQ(batches.drawn, c.drawn ? 1u : 0u);
    EXPECT_EQ(alpha, c.drawn ? 1.0f : 0.0f) << "alpha cleared when not drawn";
  }
}

// The fade rises by 5 per second, or 0.5 in a frame of 0.1 s. From -100 it reaches 0 after 200
// frames, 0.5 after 201 and 1 after 202; the whole way is 101 / 5 = 20.2 s.
TEST_F(StarFieldDraw, AStarAtMinusOneHundredFadesInForTwentyPointTwoSeconds) {
  float fade = -100.0f, alpha = 0.0f;
  values.frameTime = 0.1f;
  int frames = 0;
  // The bound of 1000 frames ends the loop even if the star is never drawn, and the frame count
  // below then fails.
  while (batches.drawn == 0 && frames < 1000) {
    star_field::DrawStar(request, Star(0), oVector4(0, 0, 50, 0), &fade, &alpha, values, view, queries, &batches);
    ++frames;
  }
  EXPECT_EQ(frames, 201) << "not drawn while the fade is negative, nor at 0";
  EXPECT_NEAR(alpha, 0.5f, 1e-3f);
  star_field::DrawStar(request, Star(0), oVector4(0, 0, 50, 0), &fade, &alpha, values, view, queries, &batches);
  EXPECT_EQ(fade, 1.0f) << "202 frames: 20.2 s";
  star_field::DrawStar(request, Star(0), oVector4(0, 0, 50, 0), &fade, &alpha, values, view, queries, &batches);
  EXPECT_EQ(fade, 1.0f) << "held at 1";
  // The view's fade scales the alpha; a star on the route keeps it.
  queries.fadeFactor = 0.25f;
  // The helper passes a fade of 1, so the alpha is the view's factor alone: 1 x 0.25.
  EXPECT_EQ(Draw(Star(0)), 0.25f);
  queries.routeFilter = true;
  queries.route = {0x1234};
  EXPECT_EQ(Draw(Star(0)), 1.0f);
  queries.fadeFactor = 0.0f;
  // The route filter stays on, but the star is no longer on the route, so the view's factor counts
  // again: 1 x 0 = 0.
  queries.route.clear();
  batches.Begin();
  EXPECT_EQ(Draw(Star(0)), 0.0f);
  EXPECT_EQ(Sprites(), 0u) << "faded out by the view";
}

// With the interface shown, the normal view multiplies sizes by 1.5; the schematic view and the
// view without the interface leave the style's size as it is. For 15 solar radii the ramp gives
// 1.935 + 1 = 2.935, hence 2 x 2.935 x 1.5 = 8.805. Entry 15 is the fallback when neither colour
// map matches, and the schematic view uses entry 11 even for a star whose class is mapped.
TEST_F(StarFieldDraw, SizesAndColourIndicesFollowTheViewAndTheStar) {
  struct Case {
    const char* name;
    SectorStar star;
    bool schematic, withoutUi;
    float size;
    uint32_t colour;  // the table entry, or 99 for a black hole
  };
  const float b = 2.0f;
  const Case cases[] = {
      {"a class in the class map", Star(2, 5), false, false, b * 1.5f, 3},
      {"a kind in the kind map", Star(2, 1), false, false, b * 1.5f, 4},
      {"neither", Star(3, 1), false, false, b * 1.5f, 15},
      {"without the interface", Star(3, 1), false, true, b, 15},
      {"a large star on the ramp", Star(3, 1, 0x1234, 0, 15.0f), false, false,
       b * (1.935f * 1.0f + 1.0f + 2.0f * 0.0f) * 1.5f, 15},
      {"schematic", Star(2, 5), true, false, b, 11},
      {"a black hole in the schematic view", Star(41), true, false, b, 11},
      {"a black hole", Star(41), false, false, b * 0.3f * 1.5f, 99},
      {"a supermassive black hole", Star(42), false, false, b * 1.5f, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batches.Begin();
    view.schematic = c.schematic;
    view.withoutUi = c.withoutUi;
    Draw(c.star);
    ASSERT_EQ(Sprites(), 1u);
    // Black holes have a batch of their own outside the schematic view. Their third index is 1
    // where other stars carry the extra value 7, and their alpha is 1, not the style's 0.8.
    if (c.colour == 99) {
      ASSERT_EQ(batches.blackHoles.size(), 1u);
      const star_field::StarSprite& s = batches.blackHoles[0];
      EXPECT_FLOAT_EQ(s.size, c.size);
      EXPECT_EQ(s.indices[2], 1);
      EXPECT_EQ(s.colour.w(), 1.0f);
      continue;
    }
    // In the schematic view a black hole takes this path too, as an ordinary far sprite with entry
    // 11.
    ASSERT_EQ(batches.farStars.size(), 1u);
    const star_field::StarSprite& s = batches.farStars[0];
    EXPECT_FLOAT_EQ(s.size, c.size);
    EXPECT_EQ(s.indices[0], c.colour);
    EXPECT_EQ(s.indices[1], 0x80 + c.colour);
    EXPECT_EQ(s.indices[2], 7);
    EXPECT_EQ(s.indices[3], 9);
    EXPECT_FLOAT_EQ(s.colour.w(), 0.8f) << "the style's alpha times the star's";
  }
}

// Covers the distance split, then the view's permissions, then companions. The permissions keep
// sprites out of the batches but leave the drawn count alone, so that count is not the number of
// sprites.
TEST_F(StarFieldDraw, NearFarPermissionsAndCompanions) {
  Draw(Star(0), oVector4(0, 0, 9.9f, 0));
  Draw(Star(0), oVector4(0, 0, 10.0f, 0));
  EXPECT_EQ(batches.nearStars.size(), 1u);
  EXPECT_EQ(batches.farStars.size(), 1u) << "at the near limit: far";
  batches.Begin();
  view.stars = false;
  view.blackHoles = false;
  Draw(Star(0));
  Draw(Star(41));
  EXPECT_EQ(Sprites(), 0u);
  EXPECT_EQ(batches.drawn, 2u) << "counted as drawn all the same";

  view.stars = true;
  struct Case {
    uint8_t count;
    size_t companions;
  };
  // The byte is not itself the number of companions: 2 gives none, 3 gives one and 7 gives two.
  for (const Case& c : {Case{2, 0}, Case{3, 1}, Case{7, 2}}) {
    batches.Begin();
    Draw(Star(0, 0, 0x55AA, c.count));
    ASSERT_EQ(batches.farStars.size(), 1u + c.companions) << int(c.count);
    // Entry 0 is the star itself, so starting at 1 also compares the first companion with its
    // star. The star stands at x = 0, so the bound of 0.25 on x is a distance from it.
    for (size_t i = 1; i < batches.farStars.size(); ++i) {
      EXPECT_LT(batches.farStars[i].size, batches.farStars[i - 1].size) << "each dimmer than the one before";
      EXPECT_LE(std::fabs(batches.farStars[i].position.x()), 0.25f);
      EXPECT_EQ(batches.farStars[i].indices[0], batches.farStars[0].indices[0]);
    }
  }
  // The same address, the same companions.
  batches.Begin();
  Draw(Star(0, 0, 0x55AA, 7));
  const float first = batches.farStars[1].position.y();
  batches.Begin();
  Draw(Star(0, 0, 0x55AA, 7));
  // Compared exactly: the places follow from the star's data and not from a running random state,
  // so companions keep still from frame to frame.
  EXPECT_EQ(batches.farStars[1].position.y(), first);
}

TEST_F(StarFieldDraw, StalksAndPlaneMarkersJoinFullyShownStarsToTheFocusPlane) {
  view.planeMarkers = true;
  view.focus = oVector4(0, 0, 8, 0);  // the focus plane y = 0
  view.cameraDistance = 3.5f;         // working width min(2w, 2w x 3.5 / 7) = w
  // With w = 2 the working width is min(4, 4 x 3.5 / 7) = 2. The cases expect half of it, 1, for a
  // stalk that is not pointed at, and all of it, 2, for a pointed one.
  values.stalkWidth = 2.0f;
  values.stalkIntensity = 1.0f;
  struct Case {
    const char* name;
    float height;  // above the focus plane
    bool listed, pointed, inRegion;
    float fadeFactor;
    size_t stalks, ordinary, listedMarkers;
    float red, intensity, width;
  };
  // A star within 0.1 of the plane, on either side, gets neither stalk nor marker. Pointing at a
  // star gives three markers instead of one and an intensity of 6. A listed star moves its markers
  // to the second list and keeps its red of 0.9 even when pointed at.
  const Case cases[] = {
      {"0.1 above", 0.1f, false, false, true, 1.0f, 0, 0, 0, 0, 0, 0},
      {"0.1 below", -0.1f, false, false, true, 1.0f, 0, 0, 0, 0, 0, 0},
      {"an ordinary star", 2.0f, false, false, true, 1.0f, 1, 1, 0, 1.0f, 1.0f, 1.0f},
      {"pointed", 2.0f, false, true, true, 1.0f, 1, 3, 0, 2.0f, 6.0f, 2.0f},
      {"listed", -2.0f, true, false, true, 1.0f, 1, 0, 1, 0.9f, 3.0f, 1.0f},
      {"listed and pointed", 2.0f, true, true, true, 1.0f, 1, 0, 3, 0.9f, 6.0f, 2.0f},
      {"outside the marker region", 2.0f, false, false, false, 1.0f, 0, 0, 0, 0, 0, 0},
      {"not fully shown", 2.0f, false, false, true, 0.5f, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batches.Begin();
    queries.included.clear();
    if (c.listed) queries.included.insert(0x1234);
    // 0 stands for nothing pointed at, as it differs from the address of the star drawn here.
    view.pointed = c.pointed ? 0x1234 : 0;
    queries.inRegion = c.inRegion;
    queries.fadeFactor = c.fadeFactor;
    Draw(Star(0), oVector4(3, c.height, 4, 0));
    ASSERT_EQ(batches.stalks.size(), c.stalks);
    EXPECT_EQ(batches.markers[0].size(), c.ordinary);
    EXPECT_EQ(batches.markers[1].size(), c.listedMarkers);
    // Without a stalk there is no marker either, so the reads of the first stalk and the last
    // marker below would have nothing to read.
    if (c.stalks == 0) continue;
    const star_field::Stalk& s = batches.stalks[0];
    EXPECT_FLOAT_EQ(s.colour[0], c.red);
    EXPECT_FLOAT_EQ(s.intensity, c.intensity);
    EXPECT_FLOAT_EQ(s.width, c.width);
    // The stalk starts on the focus plane at the star's own x and ends at the star's height, so it
    // stands upright whichever side the star is on.
    EXPECT_EQ(s.from.y(), 0.0f);
    EXPECT_EQ(s.from.x(), 3.0f);
    EXPECT_EQ(s.to.y(), c.height);
    const std::vector<star_field::MarkerEntry>& m = batches.markers[c.listed ? 1 : 0];
    EXPECT_EQ(m.back().position[1], 0.0f);
    // Marker colours are signed 16-bit fractions, in which 32767 is 1.0.
    EXPECT_EQ(m.back().colour[3], 32767);
  }
}

TEST_F(StarFieldDraw, JumpMarksLabelsAndNearbyStars) {
  view.pointedResolved = true;
  view.navigationMarkers = true;
  view.pointedPosition = oVector4(0, 0, 0, 0);
  // Measured from the pointed position, here the origin. The limit itself is inside: 20.0 is
  // marked and 20.5 is not.
  view.jumpRange = 20.0f;
  values.jumpColour = oVector4(0.5f, -2.0f, 1.0f, 0.0f);
  queries.included = {0x1234};
  Draw(Star(0), oVector4(0, 0, 20.0f, 0));
  Draw(Star(0), oVector4(0, 0, 20.5f, 0));
  ASSERT_EQ(batches.markers[2].size(), 1u) << "within the jump range only";
  // Channels are held to the range -1 to 1, scaled by 32767 and rounded: 0.5 gives 16383.5 and so
  // 16384, while -2 is held at -1 and gives -32767.
  EXPECT_EQ(batches.markers[2][0].colour[0], 16384);
  EXPECT_EQ(batches.markers[2][0].colour[1], -32767);
  EXPECT_EQ(batches.markers[2][0].colour[2], 32767);

  // Label candidates: alpha times the label weight; the highlighted system
  // with its popup shown gives none; a star on the route keeps its alpha.
  struct Case {
    const char* name;
    bool highlighted, popup, onRoute;
    float weight;
    size_t labels;
    float score;
  };
  const Case cases[] = {
      {"weighted", false, false, false, 0.5f, 1, 0.5f},
      {"weight 0", false, false, false, 0.0f, 0, 0.0f},
      {"highlighted with its popup", true, true, false, 0.5f, 0, 0.0f},
      {"highlighted without a popup", true, false, false, 0.5f, 1, 0.5f},
      {"on the route", false, false, true, 0.0f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batches.Begin();
    view.highlighted = c.highlighted ? 0x1234 : 0;
    view.infoPopupShown = c.popup;
    queries.routeFilter = c.onRoute;
    // The star is in the route set in every case, yet the set counts only while the filter is on.
    // That is why the weight 0 case gives no label, while the route case gives one of score 1 from
    // the same weight.
    queries.route = {0x1234};
    queries.labelWeight = c.weight;
    Draw(Star(0));
    ASSERT_EQ(batches.labels.size(), c.labels);
    if (c.labels != 0) {
      EXPECT_FLOAT_EQ(batches.labels[0].alpha, c.score);
    }
  }

  // Nearby stars within the radius, at most 200.
  batches.Begin();
  view.nearbyRadius = 100.0f;
  // The same star is drawn each time and fills the list, so repeats of one address are not merged.
  for (int i = 0; i < 201; ++i) Draw(Star(0), oVector4(0, 0, 50, 0));
  Draw(Star(0), oVector4(0, 0, 150, 0));
  EXPECT_EQ(batches.nearby.Entries().size(), 200u) << "the 201st is not listed";
  // The entry holds the plain distance, 50, not its square.
  EXPECT_FLOAT_EQ(batches.nearby.Entries()[0].distance, 50.0f);
}

TEST_F(StarFieldDraw, TheStyleComesFromTheMapsInterfaceWithTheStarsReferenceAndFlags) {
  StyleUi ui;
  queries.ui = &ui;
  view.schematic = true;  // the style size is the sprite size
  struct Case {
    const char* name;
    bool answers;
    uint64_t selected, pointed;
    bool drawn;
  };
  const Case cases[] = {
      {"neither", true, 0, 0, true},
      {"selected", true, 0x1234, 0, true},
      {"pointed", true, 0, 0x1234, true},
      {"selected and pointed", true, 0x1234, 0x1234, true},
      {"other stars selected and pointed", true, 0x99, 0x98, true},
      {"no style from the interface", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batches.Begin();
    // Assigning in place clears the recorded questions while the pointer in queries stays good.
    // The answer must be set after this, since the assignment restores its default.
    ui = StyleUi();
    ui.answers = c.answers;
    view.selected = c.selected;
    view.pointed = c.pointed;
    const float alpha = Draw(Star(2));
    EXPECT_EQ(ui.asked, 1);
    EXPECT_EQ(ui.askedFor, &request) << "the walk's own reference is asked about";
    EXPECT_EQ(ui.askedSelected, c.selected == 0x1234);
    EXPECT_EQ(ui.askedPointed, c.pointed == 0x1234);
    // An interface without a style leads to size 0, and a star of size 0 is not drawn, just as in
    // the kind and size cases.
    if (!c.drawn) {
      EXPECT_EQ(alpha, 0.0f);
      EXPECT_EQ(Sprites(), 0u);
      continue;
    }
    ASSERT_EQ(batches.farStars.size(), 1u);
    const star_field::StarSprite& sprite = batches.farStars[0];
    EXPECT_FLOAT_EQ(sprite.size, 3.0f) << "the first size component";
    EXPECT_FLOAT_EQ(sprite.colour.x(), 0.1f);
    EXPECT_FLOAT_EQ(sprite.colour.y(), 0.2f);
    EXPECT_FLOAT_EQ(sprite.colour.z(), 0.3f);
    EXPECT_FLOAT_EQ(sprite.colour.w(), 0.5f);
  }
}

// A null interface and one that declines must end alike, since the zero size is what keeps the
// star from being drawn.
TEST(StarFieldInterfaceStyle, WithoutAStyleTheSizeIsZeroAndTheColourWhite) {
  const SystemRequestRef none;
  StyleUi silent;
  silent.answers = false;
  const IGalaxyMapUI* uis[] = {nullptr, &silent};
  for (const IGalaxyMapUI* ui : uis) {
    SCOPED_TRACE(ui == nullptr ? "no interface" : "no style");
    const star_field::StarStyle style = star_field::InterfaceStyle(ui, none, true, false);
    for (float v : style.size) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(style.colour.x(), 1.0f);
    EXPECT_EQ(style.colour.w(), 1.0f);
  }
  StyleUi ui;
  const star_field::StarStyle style = star_field::InterfaceStyle(&ui, none, false, true);
  // Drawing shows the first size component alone, so the other two are checked here at the source.
  EXPECT_EQ(style.size[1], 4.0f);
  EXPECT_EQ(style.size[2], 5.0f);
}

// A loaded system's further stars around its catalogue star (kind 3, class
// 5, subclass 0): a system in Sol's place of the stand-in galaxy whose
// stars orbit their primary at given distances along x.
class StarFieldSystemBodies : public StarFieldDraw {
 protected:
  // The arena must run before the galaxy is built, and the galaxy must stand before the system can
  // be made from Sol's request. The body values are chosen so that both the minimum and the
  // maximum offset can be reached.
  void SetUp() override {
    StarFieldDraw::SetUp();
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    SystemAddress sol;
    ASSERT_TRUE(galaxy_.world->FindSystem("Sol", &sol));
    service_.made = std::make_unique<StarSystem>(nullptr, galaxy_.requests->GetSystem(sol), 0);
    // The weight is divided by this and held at 1: 0.1 gives 0.5, while 0.2 and above give 1.
    bodies_.weightScale = 0.2f;
    bodies_.offsetGain = 1.0e4f;
    bodies_.offsetMin = 0.5f;
    bodies_.offsetMax = 5.0f;
    // The share of the class colour; the remaining 0.89 comes from the kind colour.
    bodies_.colourMix = 0.11f;
    values.starFactor = 2.0f;
  }
  void TearDown() override {
    // The system goes first because it was made from one of the galaxy's requests, and the arena
    // stops last, after everything built inside it.
    service_.made.reset();
    galaxy_.Release();
    ResourceArena::Stop();
  }
  StarSystem& System() { return *service_.made; }
  // A star on a circular orbit of radius a metres (a = 0: at its parent).
  StarBody* Add(SystemBody* parent, uint32_t kind, uint32_t luminosity, uint32_t subclass, double a) {
    StarBody* star = body_factory::MakeStar(nullptr, parent, &System());
    star->starKind = static_cast<int32_t>(kind);
    star->luminosityClass = static_cast<int32_t>(luminosity);
    star->subclassDigit = static_cast<int32_t>(subclass);
    // Colours are packed as alpha, red, green, blue from the top byte down. Blue against red lets
    // a sprite's channels show how much of each colour went in.
    star->kindColour = 0xFF0000FFu;   // opaque blue
    star->classColour = 0x80FF0000u;  // half-opaque red
    if (a > 0.0) star->SetOrbit(Orbit(0, 0, 0, a, 1.0e12, 0.0, 0, 0, 0));
    return star;
  }
  // Call once all bodies are added: Link is what brings the system to the ready state, and an
  // unready system draws nothing.
  void Ready() {
    System().Link();
    ASSERT_EQ(System().GetState(), StarSystem::kReady);
  }
  // Hides the base fixture's Draw, so in these tests the call goes to DrawSystemBodies. The
  // catalogue star is of kind 3 and class 5, stands at (100, 200, 300) and has a style size of
  // 1.5.
  void Draw(float weight, bool schematic = false) {
    batches.Begin();
    star_field::DrawSystemBodies(System(), Star(3, 5), oVector4(100, 200, 300, 0), 1.5f, weight, schematic, values,
                                 bodies_, service_, &batches);
  }
  // The display offset of a body from the primary, in light years.
  float Offset(const SystemBody* body, const SystemBody* primary) const {
    // The result is the plain difference of the frame origins along x, with no change of unit: a
    // star added at 1.0e12 gives about 1.0e12. It is taken in double and narrowed afterwards, so
    // little is lost when both origins are large.
    const oVector3d a = frame_maths::Origin(primary->GetFrame());
    const oVector3d b = frame_maths::Origin(body->GetFrame());
    return static_cast<float>(b.x - a.x);
  }

  map_test::StandInGalaxyServices galaxy_;
  map_test::OneSystemService service_;
  star_field::SystemBodyValues bodies_;
};

TEST_F(StarFieldSystemBodies, TheFurtherStarsStandOffTheCatalogueStarByTheirDistanceFromThePrimary) {
  // A pair centre holds the stars: the first like the catalogue star stands
  // for it; a second like it and an unlike one are drawn.
  PairCentreBody* pair = body_factory::MakePairCentre(200, nullptr, &System());
  Add(pair, 3, 5, 0, 1.0e11);
  StarBody* twin = Add(pair, 3, 5, 0, 1.0e12);
  StarBody* other = Add(pair, 9, 7, 1, 1.0e13);
  Draw(1.0f);
  EXPECT_TRUE(batches.nearStars.empty()) << "not drawn before the system is ready";
  Ready();
  // The bodies' frames are read only after an advance, here to time 0, where the orbits put each
  // star on the x axis.
  System().Advance(0.0);
  // Floats near 1.0e12 lie 65536 apart, so the tolerance of 1.0e6 leaves room for a few steps of
  // rounding.
  ASSERT_NEAR(Offset(twin, pair), 1.0e12f, 1.0e6f) << "placed along x";

  struct Case {
    const char* what;
    float weight;
    float u;
  };
  for (const Case& c : {Case{"weight 0.1 of 0.2", 0.1f, 0.5f}, Case{"the weight factor at most 1", 1.0f, 1.0f}}) {
    SCOPED_TRACE(c.what);
    Draw(c.weight);
    ASSERT_EQ(batches.nearStars.size(), 2u);
    EXPECT_EQ(batches.drawn, 2u);
    // The anchor's squared distance from the origin is 140000, far over the limit of 100, yet the
    // system's bodies go to the near batch.
    EXPECT_TRUE(batches.farStars.empty());
    const star_field::StarSprite& a = batches.nearStars[0];
    const star_field::StarSprite& b = batches.nearStars[1];
    // 1e12 m x 1.05702341e-16 x 1e4 = 1.057 light years; 1e13 m: 10.57,
    // held at the maximum of 5.
    EXPECT_NEAR(a.position.x(), 100.0f + c.u * 1.05702341f, 1e-4f);
    // The maximum is applied before the weight factor: at a factor of 0.5 the offset is 0.5 x 5 =
    // 2.5, not 5.
    EXPECT_NEAR(b.position.x(), 100.0f + c.u * 5.0f, 1e-4f);
    EXPECT_EQ(a.position.y(), 200.0f);
    EXPECT_EQ(a.position.z(), 300.0f);
    // At a factor of 0.5 this is 0.75 x 1.5 x 2 x 0.5 = 1.125, so a lower weight both shrinks a
    // star and draws it in towards the catalogue star.
    EXPECT_FLOAT_EQ(a.size, 0.75f * 1.5f * 2.0f * c.u) << "style size x star factor x weight factor";
    EXPECT_EQ(a.indices[0], 3) << "class 5's colour";
    EXPECT_EQ(a.indices[1], 0x83);
    EXPECT_EQ(b.indices[0], 15) << "neither class nor kind in the maps";
    EXPECT_EQ(a.indices[2], 7);
    EXPECT_EQ(a.indices[3], 9);
    EXPECT_FLOAT_EQ(a.colour.x(), 0.11f) << "red: the class colour's share";
    EXPECT_FLOAT_EQ(a.colour.z(), 0.89f);
    // The kind colour is opaque and the class colour has alpha 128 / 255, so the mix is about
    // 0.945.
    EXPECT_FLOAT_EQ(a.colour.w(), 0.89f + 0.11f * 128.0f / 255.0f);
  }
  Draw(1.0f, true);
  EXPECT_TRUE(batches.nearStars.empty()) << "nothing in the schematic view";
  (void)other;
}

TEST_F(StarFieldSystemBodies, AStarPrimaryIsNeverDrawnAndAfterItEveryStarIs) {
  // Without a parent this star is the primary itself. It stands for the catalogue star, so a later
  // star of the same kind and class is no longer passed over.
  StarBody* primary = Add(nullptr, 3, 5, 0, 0.0);
  Add(primary, 3, 5, 0, 1.0e12);  // like the catalogue star, but met after the primary
  bodies_.offsetMin = 2.0f;       // the minimum holds a near star out
  Ready();
  System().Advance(0.0);
  Draw(0.2f);
  ASSERT_EQ(batches.nearStars.size(), 1u);
  // The offset of 1.057 is raised to the minimum of 2, and the weight 0.2 / 0.2 gives the full
  // factor: 100 + 2.
  EXPECT_NEAR(batches.nearStars[0].position.x(), 102.0f, 1e-4f);
}

TEST_F(StarFieldSystemBodies, AViewsStarFieldDrawsEveryLoadedSystemAroundItsCatalogueStar) {
  PairCentreBody* pair = body_factory::MakePairCentre(200, nullptr, &System());
  Add(pair, 9, 7, 1, 1.0e12);
  Ready();
  System().Advance(0.0);
  const SystemRequestRef& catalogue = System().Request();
  ASSERT_TRUE(catalogue);
  // Resolved before Star is asked for, because the anchor is worked out from the star's address
  // and offsets.
  catalogue->Resolve();
  const SectorStar* sol = catalogue->Star();
  ASSERT_NE(sol, nullptr);
  const oVector4 anchor = sol->Address().StarPositionLY(sol->offsets[0], sol->offsets[1], sol->offsets[2]);
  // No Rebuild follows, so the walk brings no stars of its own and the drawn count of 1 below is
  // the system's one further star.
  GalaxyOctree octree(GalaxyOctreeServices{galaxy_.cells.get(), galaxy_.access.get(), nullptr});
  // A weight equal to the weight scale gives a factor of 1, so offset and size appear unscaled.
  const std::unordered_map<const StarSystem*, float> weights{{&System(), 0.2f}};
  const star_field::LoadedSystems loaded{&weights, bodies_, &service_};
  const FrustumPlanes everything;
  queries.style.size[0] = 1.5f;
  star_field::DrawStars(octree, everything, values, view, queries, &batches, &loaded);
  ASSERT_EQ(batches.nearStars.size(), 1u);
  ASSERT_NEAR(Offset(System().BodyTable()[1].body, pair), 1.0e12f, 1.0e6f);
  EXPECT_NEAR(batches.nearStars[0].position.x(), anchor.x() + 1.05702341f, 1e-2f);
  EXPECT_EQ(batches.nearStars[0].position.z(), anchor.z());
  EXPECT_FLOAT_EQ(batches.nearStars[0].size, 0.75f * 1.5f * 2.0f) << "the catalogue star's style";
  EXPECT_EQ(batches.drawn, 1u);

  view.stars = false;
  star_field::DrawStars(octree, everything, values, view, queries, &batches, &loaded);
  EXPECT_TRUE(batches.nearStars.empty()) << "the view allows no stars";
}

TEST_F(StarFieldSystemBodies, AViewHandsItsLabelCandidatesToTheLabelsAndItsNearbyStarsToTheSound) {
  const SystemRequestRef& catalogue = System().Request();
  catalogue->Resolve();
  const SectorStar* sol = catalogue->Star();
  ASSERT_NE(sol, nullptr);
  const oVector4 at = sol->Address().StarPositionLY(sol->offsets[0], sol->offsets[1], sol->offsets[2]);
  const oVector4 focus(at.x(), at.y(), at.z(), 0.0f);
  GalaxyOctree octree(GalaxyOctreeServices{galaxy_.cells.get(), galaxy_.access.get(), nullptr});
  const float radii[8] = {20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 1280.0f};
  octree.Rebuild(OctreeFocusRegion::FromFocus(focus, radii));
  // Generates the nodes directly, so the octree is complete before the walk and the set of stars
  // cannot change between the passes below.
  for (GalaxyOctreeNode* node : octree.Nodes()) {
    GalaxyOctree::GenerateNode(node, octree.Services().cells, octree.Services().access);
  }
  ASSERT_TRUE(octree.AllNodesGenerated());
  values.frameTime = 1.0f;  // every star faded in at once
  view.focus = focus;
  // With the camera on the focus, distances taken from the focus can stand for the distances of
  // the nearby list.
  view.camera = focus;
  view.nearbyRadius = 15.0f;
  queries.labelWeight = 0.5f;
  const FrustumPlanes everything;
  RecordingLabels labels;
  RecordingSound sound;
  const star_field::StarFieldReceivers receivers{&labels, &sound};
  std::vector<std::pair<const SystemRequest*, int32_t>> counts;
  for (OctreeEntryIterator<octree_walk::Points> it(octree); !it.Done(); it.Advance()) {
    // A raw pointer is kept on purpose: a counted reference would itself change the number being
    // recorded.
    const SystemRequest* held = it.Current().request.Get();
    if (held != nullptr) counts.emplace_back(held, held->References());
  }
  star_field::DrawStars(octree, everything, values, view, queries, &batches, nullptr, &receivers);

  // The candidates in walk order: the stars the walk drew, each with the
  // octree's own request and its score (alpha 1 x weight 0.5).
  std::vector<const SystemRequest*> drawn;
  size_t near = 0;
  for (OctreeEntryIterator<octree_walk::Points> it(octree); !it.Done(); it.Advance()) {
    const OctreePointEntry& entry = it.Current();
    // The walk leaves each star's alpha in its entry, so a weight above 0 marks the stars it drew.
    if (entry.weight <= 0.0f) continue;
    drawn.push_back(entry.request.Get());
    const float dx = entry.x - focus.x(), dy = entry.y - focus.y(), dz = entry.z - focus.z();
    if (dx * dx + dy * dy + dz * dz <= 15.0f * 15.0f) ++near;
  }
  ASSERT_GT(drawn.size(), 10u) << "the stand-in galaxy around Sol";
  ASSERT_EQ(labels.starCalls.size(), 1u);
  EXPECT_EQ(labels.otherCalls, 0);
  const std::vector<RecordingLabels::Kept>& names = labels.starCalls[0];
  ASSERT_EQ(names.size(), drawn.size());
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(names[i].star) << i;
    // Compares pointers, so an equal but separate request would fail. The index also checks that
    // the labels get the stars in walk order.
    EXPECT_EQ(names[i].star.Get(), drawn[i]) << i;
    EXPECT_EQ(names[i].alpha, 0.5f) << i;
  }
  ASSERT_EQ(sound.calls.size(), 1u);
  // The nearby list has a fixed capacity, so a crowded radius gives the capacity and not the full
  // count.
  EXPECT_EQ(sound.calls[0].size(), std::min<size_t>(near, star_field::NearbyStars::kCapacity));
  EXPECT_GT(sound.calls[0].size(), 0u);
  for (const GalaxyMapStarRecord& r : sound.calls[0]) EXPECT_LE(r.distance, 15.0f);
  EXPECT_TRUE(batches.labels.empty()) << "the lists are freed";
  EXPECT_TRUE(batches.nearby.Entries().empty());
  // The walk leaves every request's count as it found it: a drawn star's
  // request holds one more, the recording's own.
  const std::set<const SystemRequest*> named(drawn.begin(), drawn.end());
  for (const auto& [held, before] : counts) {
    ASSERT_EQ(held->References(), before + (named.count(held) != 0 ? 1 : 0));
  }

  struct Case {
    const char* what;
    bool withReceivers;
    IGalaxyMapLabels* labels;
    float weight;
    size_t namesHanded;  // the list of the newest call
    bool keptInBatches;
  };
  const Case cases[] = {
      {"no candidates still reach the labels, which hide theirs", true, &labels, 0.0f, 0, false},
      {"without receivers the lists stay in the batches", false, nullptr, 0.5f, 0, true},
      {"a missing label receiver: the lists are emptied all the same", true, nullptr, 0.5f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the recorded references and leaves one call at most to look at. The names reference
    // taken above points into this list and must not be read from here on.
    labels.starCalls.clear();
    queries.labelWeight = c.weight;
    const star_field::StarFieldReceivers some{c.labels, nullptr};
    star_field::DrawStars(octree, everything, values, view, queries, &batches, nullptr,
                          c.withReceivers ? &some : nullptr);
    EXPECT_EQ(labels.starCalls.size(), c.labels != nullptr ? 1u : 0u);
    if (!labels.starCalls.empty()) {
      EXPECT_EQ(labels.starCalls.back().size(), c.namesHanded);
    }
    // Without receivers the caller keeps both lists, and the labels then hold one candidate for
    // each drawn star.
    EXPECT_EQ(batches.labels.size(), c.keptInBatches ? drawn.size() : 0u);
    EXPECT_EQ(batches.nearby.Entries().empty(), !c.keptInBatches);
  }

  // Through the half space x <= focus.x every entry on the far side loses the
  // alpha the last walk gave it, in every cell; those inside keep theirs.
  FrustumPlanes half;
  half.SetCounts(1, 0);
  // A point is inside when its x is at most focus.x, so the plane passes through the focus and
  // splits the stars around it.
  half.planes[0] = oVector4(1.0f, 0.0f, 0.0f, focus.x());
  star_field::DrawStars(octree, half, values, view, queries, &batches);
  size_t cleared = 0, kept = 0;
  for (OctreeEntryIterator<octree_walk::Points> it(octree); !it.Done(); it.Advance()) {
    const OctreePointEntry& entry = it.Current();
    // Tells the stars drawn earlier by their request, because the weight in the entry has been
    // rewritten by the walk through the half space.
    const bool wasDrawn = named.count(entry.request.Get()) != 0;
    if (entry.x > focus.x()) {
      // An entry that is cut off must read 0 and not the alpha of an earlier walk, or a later
      // reader would take it for a drawn star.
      ASSERT_EQ(entry.weight, 0.0f);
      cleared += wasDrawn;
    } else if (wasDrawn) {
      ASSERT_GT(entry.weight, 0.0f);
      ++kept;
    }
  }
  // Both sides must hold stars that were drawn before; otherwise the checks in the loop could pass
  // without testing anything.
  EXPECT_GT(cleared, 0u);
  EXPECT_GT(kept, 0u);

  // The candidates point at the octree's own requests: the stars the labels
  // keep outlive the octree's reset on the labels' references alone, and
  // still read as they did.
  labels.starCalls.clear();
  queries.labelWeight = 0.5f;
  star_field::DrawStars(octree, everything, values, view, queries, &batches, nullptr, &receivers);
  ASSERT_EQ(labels.starCalls.size(), 1u);
  const std::vector<RecordingLabels::Kept>& keptNames = labels.starCalls[0];
  ASSERT_EQ(keptNames.size(), drawn.size());
  std::vector<std::pair<int32_t, oVector4>> beforeReset;
  // Taken while the octree still holds its requests, so these counts include both its reference
  // and that of the recording.
  for (const RecordingLabels::Kept& k : keptNames) beforeReset.emplace_back(k.star->References(), k.star.GetPosition());
  // Empties the batches before the reset, since their candidates point at requests inside the
  // octree.
  batches.Begin();
  octree.Reset();
  for (size_t i = 0; i < keptNames.size(); ++i) {
    // Exactly one reference goes with the octree; a larger drop would mean that the recording's
    // own had been taken as well.
    EXPECT_EQ(keptNames[i].star->References(), beforeReset[i].first - 1) << i;
    ASSERT_NE(keptNames[i].star->Star(), nullptr) << i;
    EXPECT_EQ(keptNames[i].star.GetPosition().x(), beforeReset[i].second.x()) << i;
    EXPECT_EQ(keptNames[i].star.GetPosition().z(), beforeReset[i].second.z()) << i;
  }
  // Lets the requests go while the request cache and the arena are still up.
  labels.starCalls.clear();
}

}  // namespace
}  // namespace star_field_draw_test
