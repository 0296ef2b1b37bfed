// The galaxy map's trade view component: its filters written through to
// the player's options, the passes it joins (none in the direct system
// view), its start checks and the items they make, the render pass's gates,
// its particles around the camera's focus and their records, the views it
// updates and draws in, and the animation of the route timers.
#include "game/galaxymap/trade_route_display_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/render_camera.h"
#include "game/galaxymap/map_shader_parameters.h"
#include "game/galaxymap/route_ribbon_items.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/player_options.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"
#include "tests/game/trade_route_cache_stub.h"

namespace trade_route_display_test {
namespace {

// Stands in for the player's options, storing just the map options and the visibility flags; the
// other getters answer fixed values and the other setters do nothing.
class Options final : public IPlayerOptions {
 public:
  bool SaveOptions() override { return true; }
  const oStringA& GetGunsightMode() const override { return empty_; }
  float GetDashboardBrightness() const override { return 1.0f; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return empty_; }
  bool GetPilotIsFemale() const override { return false; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  // Indices of 12 and up read as 0 and are ignored on writing, which keeps the fixed array in
  // bounds.
  int32_t GetMapOption(uint32_t index) const override { return index < 12 ? map[index] : 0; }
  bool GetVisibilityFlag(const oStringA& group, const oStringA& name, bool fallback) const override {
    // Flags are stored under "group/name", such as "commodities/Tea". One that was never written
    // answers the caller's fallback, so an empty map means the display's own defaults.
    const auto it = flags.find(std::string(group.Text()) + "/" + name.Text());
    return it != flags.end() ? it->second : fallback;
  }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float) override {}
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t index, int32_t value) override {
    if (index < 12) map[index] = value;
  }
  void SetVisibilityFlag(const oStringA& group, const oStringA& name, bool value, bool save) override {
    flags[std::string(group.Text()) + "/" + name.Text()] = value;
    // Only writes that ask for a save are counted, which lets a test tell a stored flag from a
    // saved one.
    saves += save ? 1 : 0;
  }
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}

  int32_t map[12] = {};
  std::map<std::string, bool> flags;
  int saves = 0;

 private:
  oStringA empty_;
};

class Ui final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool IsSchematicView() const override { return schematic; }
  // Starts true because the routes are drawn in the schematic view; the render test turns it off
  // to check the gate.
  bool schematic = true;
};

class View final : public GalaxyMapView {
 public:
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  bool IsDirectSystemMode() const override { return direct; }
  bool direct = false;
};

class Camera final : public IGalaxyMapCamera {
 public:
  void FlyTo(const oVector4&) override {}
  oVector4 CurrentFocus() const override { return focus; }
  bool IsMoving() const override { return false; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  oVector4 focus = oVector4::Zero();
};

class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  bool IsPipelineReady() const override { return ready; }
  bool IsStereoEnabled() const override { return stereo; }
  o3dDevice* GetRenderDevice() const override { return device; }
  FragmentRenderer* GetGenericRenderer() const override { return renderer; }
  // Only index 0 has an environment, so a display that asked for another one would get null.
  LightingEnvironment* GetLightingEnvironment(uint32_t which) const override { return which == 0 ? lighting : nullptr; }
  bool ready = true;
  bool stereo = false;
  o3dDevice* device = nullptr;
  FragmentRenderer* renderer = nullptr;
  LightingEnvironment* lighting = nullptr;
};

// A route cache whose table the tests fill by hand. The keys hold symbols, so the table has to be
// cleared with ClearReleasingKeys while the symbol table still exists.
class Routes final : public TradeRouteCacheStub {
 public:
  void Add(uint64_t from, uint64_t to, const char* commodity, float amount) {
    TradeRouteKey key{from, to, oSymbol(oStringA(commodity))};
    // Adding the same from, to and commodity again finds the existing node and overwrites its
    // amount instead of making a second route.
    auto* node = routes.FindOrInsert(key);
    node->value.key = key;
    node->value.amount = amount;
    // The generation tells readers of the cache that the table has changed; without the step a
    // display could keep what it built from the older routes.
    ++generation;
  }
};

// A description laid out as a loaded prototype holds it: the word block,
// then the tables and the texts, placed in one arena block whose slots are
// rebased onto it.
class Description {
 public:
  // Starts as kWords zeroed words of four bytes; texts and tables are appended behind them, so
  // offsets below that size always mean the word block.
  Description() : bytes_(4 * TradeRouteDisplayConfig::kWords, 0) {}
  // A plain word (no longer a slot when it was one).
  void Word(uint32_t k, uint32_t value) { Raw(4 * k, value); }
  void Float(uint32_t k, float value) {
    // The float's bits are copied into the word unchanged, not converted to an integer.
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Word(k, word);
  }
  // Four bytes at a byte position, taken as they are.
  void Raw(uint32_t at, uint32_t value) {
    // The value is stored lowest byte first, and byte by byte, so a position need not be aligned.
    for (uint32_t b = 0; b < 4; ++b) bytes_[at + b] = static_cast<uint8_t>(value >> (8 * b));
    // Writing a plain value forgets any slot at this position. Otherwise Place would add the arena
    // base to a number that is not an offset.
    slots_.erase(at);
  }
  // A word naming a place of the block.
  void Slot(uint32_t at, uint32_t target) {
    Raw(at, target);
    // Marked after Raw has written the target, because Raw itself erases the mark.
    slots_.insert(at);
  }
  uint32_t Text(const std::string& text) {
    // The offset is taken before the text is appended and counts from the start of the block.
    // Texts of odd length leave later data unaligned, which is why values go through byte writes
    // and memcpy.
    const uint32_t offset = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return offset;
  }
  // A table of {name, value} entries at words k, k + 1; answers where its
  // entries start.
  uint32_t Table(uint32_t k, const std::vector<std::pair<const char*, int32_t>>& entries) {
    std::vector<uint32_t> names;
    // The names are appended first, because the table's entries must lie next to each other and
    // each Text call grows the block.
    for (const auto& e : entries) names.push_back(Text(e.first));
    const uint32_t table = static_cast<uint32_t>(bytes_.size());
    // An entry takes 8 bytes: a slot naming the text and a plain value.
    bytes_.resize(bytes_.size() + 8 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Slot(table + 8 * static_cast<uint32_t>(i), names[i]);
      Raw(table + 8 * static_cast<uint32_t>(i) + 4, static_cast<uint32_t>(entries[i].second));
    }
    // Word k takes the table's position as a slot, and word k + 1 the plain entry count.
    Slot(4 * k, table);
    Word(k + 1, static_cast<uint32_t>(entries.size()));
    return table;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

  // The block in the arena (freed with the placement).
  struct Placed {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    Placed() = default;
    // Not copyable, since two copies would free the same arena block.
    Placed(const Placed&) = delete;
    Placed& operator=(const Placed&) = delete;
    ~Placed() { Release(); }
    void Release() {
      if (bytes != nullptr) ResourceArena::Get()->Free(bytes);
      // Clearing the pointer makes a second Release harmless, so End can free the block early and
      // the destructor still runs.
      bytes = nullptr;
    }
  };
  // Copies the block into the arena and turns each slot from a block offset into an arena offset.
  // With a base of 4096, a text at 100 would be named by 4196. The description itself is not
  // changed, so it can be placed again.
  void Place(Placed& out) const {
    out.size = static_cast<uint32_t>(bytes_.size());
    out.bytes = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes_.size(), 16));
    std::memcpy(out.bytes, bytes_.data(), bytes_.size());
    const uint32_t base = ResourceArena::Get()->OffsetOf(out.bytes);
    for (const uint32_t at : slots_) {
      // A block cut short by a test may keep slots past its new end, and these must not be
      // touched.
      if (at + 4 > out.size) continue;
      uint32_t v;
      std::memcpy(&v, out.bytes + at, 4);
      v += base;
      std::memcpy(out.bytes + at, &v, 4);
    }
  }

 private:
  std::vector<uint8_t> bytes_;
  std::set<uint32_t> slots_;
};

// Two categories with two commodities each, 5 ly segments, speed 2, one
// base marker, 60 ly radius, a four-column atlas.
Description TradeView() {
  Description d;
  // The number beside a category is its atlas cell. In the commodity table below, the number is
  // the index of the commodity's category, so Gold and Silver belong to Metals.
  d.Table(0, {{"Metals", 6}, {"Foods", 1}});
  d.Table(2, {{"Gold", 0}, {"Silver", 0}, {"Grain", 1}, {"Tea", 1}});
  // Slot takes a byte position while Word and Float take a word index: 16, 20 and 24 here are
  // words 4, 5 and 6.
  d.Slot(16, d.Text("TradeRouteResources"));
  d.Slot(20, d.Text("StandInTradeRibbon"));
  d.Slot(24, d.Text("StandInTradeMarker"));
  // Words 7 and 8 become the ribbon's 16 segments and 2 width steps, and words 9 and 10 are the
  // marker's values.
  d.Word(7, 16);
  d.Word(8, 2);
  d.Word(9, 1);
  d.Word(10, 1);
  d.Float(11, 5.0f);
  d.Float(12, 2.0f);
  d.Word(13, 1);
  d.Float(14, 60.0f);
  d.Word(15, 4);
  return d;
}

// The display's neighbours; the fixtures start the symbol table and the
// arena around it.
class DisplayWorld {
 protected:
  void Begin() {
    // The arena must already be running here, so the fixtures call Begin at the end of their
    // SetUp.
    TradeView().Place(description_);
    options_.map[ITradeRouteDisplay::kRoutesShownOption] = 1;
  }
  void End() {
    // The display goes first, because it was built on the description and the services. The route
    // keys are then released while the symbol table is still there, and the arena block is freed
    // last.
    display_.reset();
    routes_.routes.ClearReleasingKeys();
    description_.Release();
  }

  // Builds a display on the placed description and the fakes, replacing the one from an earlier
  // call. A reference from before is dead after this, so loops that call it take a new one each
  // round. The test's settings have to be in place first, as attaching reads the filter flags.
  TradeRouteDisplayComponent& Make() {
    display_ = std::make_unique<TradeRouteDisplayComponent>(nullptr, description_.bytes);
    // The size comes from description_, so a test can shorten the record just by changing that
    // field.
    display_->SetDataBytes(description_.size);
    TradeRouteDisplayComponent::Services services;
    services.options = &options_;
    services.cache = &routes_;
    services.ui = &ui_;
    services.view = &view_;
    services.camera = &camera_;
    services.graphics = &graphics_;
    services.items = &items_;
    services.viewHub = &hub_;
    services.stars = [this](const float*, float radius, std::vector<TradeRouteParticles::Star>& out) {
      // The star walk ignores the position and the radius and hands out the whole list. The radius
      // is recorded for a test to check, and leaving out distant stars is up to the display.
      walkedRadius_ = radius;
      out = stars_;
    };
    services.destinations = [this](uint64_t star, const float*, float out[3]) {
      for (const auto& s : destinations_) {
        // Destinations are looked up by star id alone, and an unknown id answers false with the
        // position left unwritten.
        if (s.id != star) continue;
        out[0] = s.position[0], out[1] = s.position[1], out[2] = s.position[2];
        return true;
      }
      return false;
    };
    // The services go in before OnAttached, because attaching already needs the options to read
    // the filters.
    display_->UseServices(services);
    display_->OnAttached();
    return *display_;
  }
  // One main view whose particles are updated.
  static std::vector<TradeRouteDisplayComponent::View> MainView() {
    // No scene is set, since these tests look at the particles and records and not at what is
    // submitted to a renderer.
    TradeRouteDisplayComponent::View view;
    view.enabled = true;
    view.accepted = true;
    view.cameraMode = TradeRouteDisplayComponent::kMonoCameraMode;
    return {view};
  }

  Description::Placed description_;
  Options options_;
  Routes routes_;
  Ui ui_;
  View view_;
  Camera camera_;
  Graphics graphics_;
  galaxy_map_fakes::Items items_{"TradeRouteResources"};
  SubscriberHub hub_;
  std::vector<TradeRouteParticles::Star> stars_;
  std::vector<TradeRouteParticles::Star> destinations_;
  float walkedRadius_ = 0.0f;
  // Declared last so that it is destroyed first, before the fakes it holds pointers to.
  std::unique_ptr<TradeRouteDisplayComponent> display_;
};

class TradeRouteDisplayTest : public ::testing::Test, public DisplayWorld {
 protected:
  void SetUp() override {
    // The symbol table comes up before the arena, and TearDown takes them down in reverse.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
    Begin();
  }
  void TearDown() override {
    // End has to run while both still exist: it frees the description through the arena and
    // releases the symbols held by the route keys.
    End();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
};

// The same on the recording device, with the item renderer the graphics
// manager hands out.
class TradeRouteDisplayDrawTest : public material_test::MaterialTest, public DisplayWorld {
 protected:
  void SetUp() override {
    // The base comes first because it supplies the manager and device used below, and because
    // Begin needs its arena to be running.
    MaterialTest::SetUp();
    renderer_ = std::make_unique<ItemFragmentRenderer>(manager.get(), device);
    manager->AttachRendererToViews(renderer_.get());
    graphics_.device = device;
    graphics_.renderer = renderer_.get();
    Begin();
  }
  void TearDown() override {
    End();
    // The renderer is detached from the views before it is destroyed, so no view is left with a
    // pointer to it.
    manager->DetachRendererFromViews(renderer_.get());
    renderer_.reset();
    MaterialTest::TearDown();
  }
  // Counts the items waiting in the renderer's node of a scene. A scene that was never given an
  // item may have no node, and this reads as 0.
  uint32_t Submitted(FragmentScene& scene) const {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer_->slot));
    return node != nullptr ? node->items.Count() : 0u;
  }
  std::unique_ptr<ItemFragmentRenderer> renderer_;
};

TEST_F(TradeRouteDisplayTest, FiltersComeFromTheOptionsAndAreWrittenBackWithTheRoutesSwitch) {
  // Set before Make, because the flags are read when the component attaches.
  options_.flags["commodities/Tea"] = false;
  TradeRouteDisplayComponent& display = Make();
  ASSERT_EQ(display.GetCategories()->size(), 2u);
  ASSERT_EQ(display.GetCommodities()->size(), 4u);
  EXPECT_FALSE((*display.GetCommodities())[3].enabled);
  // A category lists its commodities by index into the commodity table, here Gold and Silver.
  EXPECT_EQ((*display.GetCategories())[0].commodities, (std::vector<uint32_t>{0, 1}));

  struct Case {
    const char* what;
    bool category;
    uint32_t index;
    bool enabled;
    const char* key;
    float fraction;  // after the next render pass
  };
  // The rows build on each other. Tea starts off, so hiding Metals leaves Grain alone, 1 of 4. Tea
  // back on makes 2, Metals back on makes 4, and Silver off leaves 3. The last row has no key, as
  // an index past the table must neither write a flag nor save.
  const Case cases[] = {
      {"a category off hides its two commodities", true, 0, false, "categories/Metals", 1.0f / 4.0f},
      {"the commodity back on", false, 3, true, "commodities/Tea", 2.0f / 4.0f},
      {"the category back on", true, 0, true, "categories/Metals", 1.0f},
      {"a commodity off", false, 1, false, "commodities/Silver", 3.0f / 4.0f},
      {"an index out of range changes nothing", true, 7, false, nullptr, 3.0f / 4.0f},
  };
  routes_.Add(1, 2, "Gold", 0.5f);
  int saves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.category) {
      display.SetCategoryEnabled(c.index, c.enabled);
    } else {
      display.SetCommodityEnabled(c.index, c.enabled);
    }
    if (c.key != nullptr) {
      // Each valid change saves exactly once, so the expected count moves only with a key.
      ++saves;
      ASSERT_EQ(options_.flags.count(c.key), 1u);
      EXPECT_EQ(options_.flags[c.key], c.enabled);
    }
    EXPECT_EQ(options_.saves, saves);
    // The fraction is read after a render pass, which is where the changed filters are taken up.
    display.Render(MainView());
    float fraction[4];
    display.GetEnabledFraction(fraction);
    EXPECT_FLOAT_EQ(fraction[0], c.fraction);
    // The fraction travels in the first of four floats, and the two others checked here must be 0.
    EXPECT_EQ(fraction[1], 0.0f);
    EXPECT_EQ(fraction[3], 0.0f);
  }

  EXPECT_TRUE(display.IsRoutesShown());
  display.SetRoutesShown(false);
  EXPECT_EQ(options_.map[ITradeRouteDisplay::kRoutesShownOption], 0);
  EXPECT_FALSE(display.IsRoutesShown());
  display.SetRoutesShown(true);
  EXPECT_EQ(options_.map[ITradeRouteDisplay::kRoutesShownOption], 1);
}

TEST_F(TradeRouteDisplayTest, EnablingJoinsBothPassesExceptInTheDirectSystemView) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct system view" : "galaxy view");
    // The view mode is set before the display is made and activated, as it decides whether
    // activation joins the passes.
    view_.direct = direct;
    TradeRouteDisplayComponent& display = Make();
    display.OnActivated();
    EXPECT_EQ(display.InAnimationPass(), !direct);
    EXPECT_EQ(display.InRenderPass(), !direct);
    display.OnDeactivated();
    EXPECT_FALSE(display.InAnimationPass());
    EXPECT_FALSE(display.InRenderPass());
  }
}

TEST_F(TradeRouteDisplayTest, StartCheckOneWaitsForThePipelineAndTheItemThenMakesTheItems) {
  TradeRouteDisplayComponent& display = Make();
  struct Step {
    const char* what;
    bool pipeline;
    bool loaded;
    bool ready;
    const char* reason;
  };
  // Each row lacks one condition, then both are met. The reasons are prefixes, because the text
  // after the bracket in the item message is not fixed here.
  const Step steps[] = {
      {"pipeline not ready", false, true, false, "Waiting for interface IRenderingService that isn't bound"},
      {"item data loading", true, false, false, "Waiting for ItemData TradeRouteResources ("},
      {"both there", true, true, true, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    graphics_.ready = s.pipeline;
    items_.unit.loaded = s.loaded;
    // A new reporter for each step keeps the reason of the step before out of the text.
    ReadinessReporter reporter(true);
    EXPECT_EQ(display.ReadinessPhase1(reporter), s.ready);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the empty reason of the ready step matches whatever the text is.
    EXPECT_EQ(std::string(reporter.Text().Text()).rfind(s.reason, 0), 0u) << reporter.Text().Text();
    // The timers exist only once the check succeeds, so a failed check must not leave half of the
    // items made.
    EXPECT_EQ(display.Timers() != nullptr, s.ready);
  }
  ASSERT_NE(display.Arcs(), nullptr);
  ASSERT_NE(display.Segments(), nullptr);
  // These are the description's words 7 to 9: 16 segments and 2 width steps for the arcs, 1
  // segment for the markers.
  EXPECT_EQ(display.Arcs()->Segments(), 16u);
  EXPECT_EQ(display.Arcs()->WidthSteps(), 2u);
  EXPECT_EQ(display.Segments()->Segments(), 1u);
  ReadinessReporter reporter;
  // Phases 2 and 3 are the stopping side, and after both have answered the items made by phase 1
  // are gone.
  EXPECT_TRUE(display.ReadinessPhase2(reporter));
  EXPECT_TRUE(display.ReadinessPhase3(reporter));
  EXPECT_EQ(display.Timers(), nullptr);
  EXPECT_EQ(display.Arcs(), nullptr);
  EXPECT_EQ(display.Segments(), nullptr);

  // Without the graphics manager at all it waits the same way.
  TradeRouteDisplayComponent bare(nullptr, nullptr);
  ReadinessReporter collecting(true);
  // The pipeline is checked before the description, so a display with neither reports the missing
  // service and not unreadable data.
  EXPECT_FALSE(bare.ReadinessPhase1(collecting));
  EXPECT_STREQ(collecting.Text().Text(), "Waiting for interface IRenderingService that isn't bound");
}

TEST_F(TradeRouteDisplayTest, TheRenderPassDrawsOnlyInTheSchematicViewWithRoutesShown) {
  // One route of 10 ly from a star at the origin, well inside the 60 ly radius, so only the two
  // gates decide whether anything is drawn.
  routes_.Add(1, 2, "Gold", 0.5f);
  stars_ = {{1, {0.0f, 0.0f, 0.0f}}};
  destinations_ = {{2, {10.0f, 0.0f, 0.0f}}};
  struct Case {
    const char* what;
    bool schematic;
    int32_t routesOption;
    bool drawn;
  };
  const Case cases[] = {
      {"realistic view", false, 1, false},
      {"routes hidden", true, 0, false},
      {"schematic with routes", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both gates are set before the display is made, so each case starts with no flows or records
    // left from the last one.
    ui_.schematic = c.schematic;
    options_.map[ITradeRouteDisplay::kRoutesShownOption] = c.routesOption;
    TradeRouteDisplayComponent& display = Make();
    display.Render(MainView());
    EXPECT_EQ(!display.Flows().IsEmpty(), c.drawn);
    EXPECT_EQ(display.Instances().ribbons.size(), c.drawn ? 1u : 0u);
    // ceil(10 / 5) + 1 markers.
    EXPECT_EQ(display.Instances().markers.size(), c.drawn ? 3u : 0u);
  }
  // The stars asked for lie within the visible radius and the fade.
  EXPECT_FLOAT_EQ(walkedRadius_, 63.0f);
}

TEST_F(TradeRouteDisplayTest, AStarInTheFadeBandFadesInAroundTheCamerasFocus) {
  // Star 1 lies r + 1.5 = 61.5 ly from the focus: fade 0.5.
  camera_.focus = oVector4(100.0f, 0.0f, 0.0f, 0.0f);
  // 100 - 61.5 = 38.5. The distance is measured from the camera's focus and not from the origin,
  // where this star would be well within the radius.
  stars_ = {{1, {38.5f, 0.0f, 0.0f}}};
  destinations_ = {{2, {40.0f, 0.0f, 0.0f}}};
  // Both directions between the two stars carry Grain. Only the stronger one, 0.7 against 0.5,
  // gets a particle, so a pair is not drawn twice.
  routes_.Add(1, 2, "Grain", 0.7f);
  routes_.Add(2, 1, "Grain", 0.5f);
  TradeRouteDisplayComponent& display = Make();
  // A new particle starts at 0 and averages with the fade each pass.
  const float alphas[] = {0.0f, 0.25f, 0.375f};
  // The fade here is 0.5, so the second pass gives (0 + 0.5) / 2 = 0.25 and the third (0.25 + 0.5)
  // / 2 = 0.375. The same display is kept through the loop because the alpha builds on the pass
  // before.
  for (const float alpha : alphas) {
    display.Render(MainView());
    const RouteParticle* particle = display.Particles().Find(RouteFlowKey{1, 2, 1});
    ASSERT_NE(particle, nullptr);
    EXPECT_FLOAT_EQ(particle->alpha, alpha);
    // 0.7 x 1.2 + 0.3 = 1.14, so the width follows the amount but never drops to nothing for a
    // weak route.
    EXPECT_FLOAT_EQ(particle->width, 0.7f * 1.2f + 0.3f);
    ASSERT_EQ(display.Instances().ribbons.size(), 1u);
    // The alpha is rounded to a byte: 0.25 x 255 + 0.5 = 64.25 gives 64, and 0.375 gives 96.
    EXPECT_EQ(display.Instances().ribbons[0].colour[3], static_cast<uint8_t>(alpha * 255.0f + 0.5f));
    // Cell 1 of the Foods category: column 1, row 0 of a four-column atlas.
    EXPECT_EQ(display.Instances().ribbons[0].uvScaleOffset[2], PackClampedHalf(1.0f));
    EXPECT_EQ(display.Instances().markers[0].uvScaleOffset[3], PackClampedHalf(0.0f));
  }
  EXPECT_EQ(display.Particles().Find(RouteFlowKey{2, 1, 1}), nullptr);  // carries less than its reverse

  // Once the routes are gone the particles and records go with them.
  routes_.routes.ClearReleasingKeys();
  // The table was cleared directly and not through Add, so the generation is raised by hand for
  // the display to notice.
  ++routes_.generation;
  display.Render(MainView());
  EXPECT_TRUE(display.Particles().Particles().IsEmpty());
  EXPECT_TRUE(display.Instances().ribbons.empty());
}

TEST_F(TradeRouteDisplayTest, ParticlesFollowTheFirstEnabledMainViewOfTheCameraMode) {
  using V = TradeRouteDisplayComponent::View;
  const uint32_t mono = TradeRouteDisplayComponent::kMonoCameraMode;
  const uint32_t stereo = TradeRouteDisplayComponent::kStereoCameraMode;
  struct Case {
    const char* what;
    std::vector<V> views;
    uint32_t mode;
    int32_t chosen;
  };
  // The expected number is an index into the views, or -1 when none will do. A view has to be
  // enabled, drawn by the manager and in the asked camera mode, and the first that meets all three
  // wins.
  const Case cases[] = {
      {"the main view", {V{nullptr, true, true, mono}}, mono, 0},
      {"a disabled one is passed over", {V{nullptr, false, true, mono}, V{nullptr, true, true, mono}}, mono, 1},
      {"one the manager does not draw", {V{nullptr, true, false, mono}}, mono, -1},
      {"the other camera mode", {V{nullptr, true, true, mono}}, stereo, -1},
      {"the first eye in stereo", {V{nullptr, true, true, 1}, V{nullptr, true, true, stereo}}, stereo, 1},
      {"no views", {}, mono, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TradeRouteDisplayComponent::ParticleView(c.views, c.mode), c.chosen);
  }

  // The frame's list: the main view (shared camera, flag bit 0) and its
  // GUI scene (no shared camera, flag bit 0 clear).
  RenderCamera camera;
  FragmentScene main(nullptr);
  FragmentScene gui(nullptr);
  // The GUI scene keeps this bit clear, and ViewsOf must therefore report it as neither enabled
  // nor accepted.
  main.flags = 1;
  int shared = 0;
  FrameViewList list;
  ASSERT_TRUE(list.Add(&main, &camera, &shared, nullptr, true, true));
  ASSERT_TRUE(list.Add(&gui, &camera, nullptr, nullptr, true, false));
  for (const bool inStereo : {false, true}) {
    // The views have to come out in the list's order, because ParticleView answers with an index
    // into them.
    const std::vector<V> views = TradeRouteDisplayComponent::ViewsOf(list, inStereo);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].scene, &main);
    EXPECT_TRUE(views[0].enabled && views[0].accepted);
    // The same list gives a different camera mode in stereo, so views and mode must be taken from
    // the same stereo setting to match.
    EXPECT_EQ(views[0].cameraMode, inStereo ? stereo : mono);
    EXPECT_FALSE(views[1].enabled || views[1].accepted);
    EXPECT_EQ(TradeRouteDisplayComponent::ParticleView(views, inStereo ? stereo : mono), 0);
  }
}

TEST_F(TradeRouteDisplayTest, TheAnimationPassAdvancesTheTimersByTheScaledFrameTime) {
  TradeRouteDisplayComponent& display = Make();
  // The call answers false both here and after a real advance below, so the timers and not the
  // return value show whether anything moved.
  EXPECT_FALSE(display.Animate(0.25f));  // nothing to advance before start check 1
  ReadinessReporter reporter;
  items_.unit.loaded = true;
  ASSERT_TRUE(display.ReadinessPhase1(reporter));
  RouteTimers expected;
  // The frame time is scaled by the description's speed of 2, so 0.25 s moves the timers by 0.5. A
  // separate set of timers works out the expected values.
  expected.Advance(0.25f * 2.0f);
  EXPECT_FALSE(display.Animate(0.25f));
  ASSERT_NE(display.Timers(), nullptr);
  EXPECT_FLOAT_EQ(display.Timers()->Timers0().x(), expected.Timers0().x());
  EXPECT_FLOAT_EQ(display.Timers()->Timers1().x(), expected.Timers1().x());
  // Without this, timers that never moved could pass the comparisons above as 0 against 0.
  EXPECT_NE(expected.Timers0().x(), 0.0f);
}

TEST_F(TradeRouteDisplayTest, TheDescriptionReadsWholeOrNotAtAll) {
  TradeRouteDisplayConfig config;
  std::string error;
  ASSERT_TRUE(trade_route_display_config::Read(description_.bytes, description_.size, config, &error)) << error;
  // The values below are those written by TradeView, so a change in its layout has to be matched
  // here.
  ASSERT_EQ(config.categories.size(), 2u);
  EXPECT_STREQ(config.categories[1].name, "Foods");
  EXPECT_EQ(config.categories[0].atlasCell, 6);
  ASSERT_EQ(config.commodities.size(), 4u);
  EXPECT_STREQ(config.commodities[3].name, "Tea");
  EXPECT_EQ(config.commodities[3].category, 1);
  EXPECT_EQ(config.resourceItem, "TradeRouteResources");
  EXPECT_EQ(config.ribbonModel, "StandInTradeRibbon");
  EXPECT_EQ(config.markerModel, "StandInTradeMarker");
  EXPECT_EQ(config.ribbonValues[0], 16u);
  EXPECT_EQ(config.markerValues[1], 1u);
  EXPECT_EQ(config.segmentLength, 5.0f);
  EXPECT_EQ(config.animationSpeed, 2.0f);
  EXPECT_EQ(config.baseSegments, 1);
  EXPECT_EQ(config.visibleRadius, 60.0f);
  EXPECT_EQ(config.atlasColumns, 4u);
  // A copy's tables point at its own names.
  const TradeRouteDisplayConfig copy = config;
  // The table entries hold plain pointers into categoryNames. After a name changes PointAtNames
  // has to run again, and doing so on the original must not reach the copy.
  config.categoryNames[1] = "Changed";
  config.PointAtNames();
  EXPECT_STREQ(copy.categories[1].name, "Foods");

  // Each case damages one part of a sound description and names the exact error, which carries the
  // word the reader was working on. The changes are made before Place, so slots still hold block
  // offsets at that time.
  struct Case {
    const char* what;
    void (*spoil)(Description& d);
    const char* error;
  };
  const Case cases[] = {
      {"shorter than the words", [](Description& d) { d.Bytes().resize(60); },
       "TradeRouteDisplay word 0: data shorter than the word block"},
      {"more categories than a table may hold", [](Description& d) { d.Word(1, 5000); },
       "TradeRouteDisplay word 0: table outside the arena"},
      {"commodities at slot 0", [](Description& d) { d.Word(2, 0); },
       "TradeRouteDisplay word 2: table outside the arena"},
      {"commodities past the arena", [](Description& d) { d.Word(2, 0xFFFFFF00u); },
       "TradeRouteDisplay word 2: table outside the arena"},
      {"no resource item", [](Description& d) { d.Word(4, 0); }, "TradeRouteDisplay word 4: name unreadable"},
      {"a marker model too long", [](Description& d) { d.Slot(24, d.Text(std::string(300, 'x'))); },
       "TradeRouteDisplay word 6: name unreadable"},
      {"a category name outside the arena",
       [](Description& d) {
         uint32_t table;
         // The first word still holds the category table's block offset, so this finds the first
         // entry. Raw also drops the slot there, which keeps Place from adding the base and
         // wrapping the huge value around.
         std::memcpy(&table, d.Bytes().data(), 4);
         d.Raw(table, 0xFFFFFF00u);
       },
       "TradeRouteDisplay word 0: entry name unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh description for each case, so one damage does not carry over into the next.
    Description d = TradeView();
    c.spoil(d);
    Description::Placed placed;
    d.Place(placed);
    TradeRouteDisplayConfig untouched;
    // A marker value: a failed read must leave the caller's config exactly as it was, with no
    // fields filled in halfway.
    untouched.resourceItem = "untouched";
    EXPECT_FALSE(trade_route_display_config::Read(placed.bytes, placed.size, untouched, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(untouched.resourceItem, "untouched");
  }

  // The display with such a record stays not ready and says why.
  description_.size = 60;
  TradeRouteDisplayComponent& display = Make();
  ReadinessReporter reporter(true);
  // The pipeline is ready by default in the fake, so the check gets as far as the description and
  // reports the reader's own message.
  EXPECT_FALSE(display.ReadinessPhase1(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "TradeRouteDisplay word 0: data shorter than the word block");
  // A record that cannot be read gives no categories at all, and the getter still returns a valid,
  // empty list.
  EXPECT_TRUE(display.GetCategories()->empty());
}

TEST_F(TradeRouteDisplayDrawTest, BothItemsGoToEveryEnabledViewTheGraphicsManagerDraws) {
  routes_.Add(1, 2, "Gold", 0.5f);
  stars_ = {{1, {0.0f, 0.0f, 0.0f}}};
  destinations_ = {{2, {10.0f, 0.0f, 0.0f}}};
  items_.unit.loaded = true;
  auto* lighting = new LightingEnvironment(manager.get());
  // Handed to the graphics fake before start check 1, because that is where the items are made and
  // take it.
  graphics_.lighting = lighting;
  TradeRouteDisplayComponent& display = Make();
  ReadinessReporter reporter;
  ASSERT_TRUE(display.ReadinessPhase1(reporter));
  // The renderer leaves an item without a lighting environment out of
  // every pass: both take the manager's first.
  EXPECT_EQ(display.Arcs()->lightingEnvironment, lighting);
  EXPECT_EQ(display.Segments()->lightingEnvironment, lighting);
  RenderCamera camera;
  FragmentScene main(manager.get(), nullptr, &camera);
  FragmentScene hidden(manager.get(), nullptr, &camera);
  FragmentScene gui(manager.get(), nullptr, &camera);
  // The flags alone do not decide the outcome: the GUI scene has the same flags as the main one,
  // and what keeps it undrawn is the accepted field of its view.
  main.flags = 1;
  hidden.flags = 2;
  gui.flags = 1;
  using V = TradeRouteDisplayComponent::View;
  // The hidden view is accepted but not enabled and the GUI view enabled but not accepted, so each
  // fails just one of the two conditions.
  const std::vector<V> views = {V{&main, true, true, TradeRouteDisplayComponent::kMonoCameraMode},
                                V{&hidden, false, true, 1}, V{&gui, true, false, 1}};
  display.Render(views);
  EXPECT_EQ(display.Arcs()->InstanceCount(), 1u);
  // A route of 10 ly in 5 ly segments has 10 / 5 + 1 = 3 markers, against one ribbon for the arc.
  EXPECT_EQ(display.Segments()->InstanceCount(), 3u);
  // Items are counted here and not instances: one ribbon and three markers still make two
  // submissions.
  EXPECT_EQ(Submitted(main), 2u);  // the arcs and the segments
  EXPECT_EQ(Submitted(hidden), 0u);
  EXPECT_EQ(Submitted(gui), 0u);

  // Routes hidden: nothing more goes to any view.
  options_.map[ITradeRouteDisplay::kRoutesShownOption] = 0;
  display.Render(views);
  // Submissions add up in the scene, as nothing clears it between the passes, so a second drawing
  // would have made this 4.
  EXPECT_EQ(Submitted(main), 2u);
  // Gives back the test's own reference to the environment it created.
  lighting->Release();
}

}  // namespace
}  // namespace trade_route_display_test
