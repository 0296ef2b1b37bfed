// A ship's livery as its paint component drives it: queued paint jobs and
// decals wait for their item data, a paint change is made at once or swept
// over the ship by the second layer, decals go in directly or blend in over
// the first set, and readiness waits for a queued job's data.
#include "game/graphics/ship_paint_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "src/core/text/symbol.h"

namespace ship_paint_params_test {
namespace {

// An item data unit whose load state the test sets by hand. `uses` goes up with AddRef and down
// with Release, so zero at the end means each reference taken was given back.
class PaintUnit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  int uses = 0;
  bool loaded = false;
  // The path is the same for all units, so it cannot tell them apart; the resources below go by
  // the unit's address instead.
  oStringA path{"Win32/Items/Paint/Data"};
};

// Items by name, each with its own data unit.
class Items final : public IItemDatabase {
 public:
  // Each entry points at the unit beside it in the same map node. Nodes of a std::map do not move
  // when others are added, so these pointers hold while the database lives.
  explicit Items(std::vector<std::string> names) {
    for (const std::string& n : names) {
      Item& item = items_[n];
      item.entry.name = oStringA(n.c_str());
      item.entry.key = ItemKeyOfName(n.c_str());
      item.entry.dataUnit = &item.unit;
    }
  }
  // Lookups by definition or by key find nothing; only the two name lookups give a filled handle.
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // An unknown name gives an empty handle, which is how the tests queue paint jobs and decals that
  // do not exist.
  ItemHandle FindItem(const char* name) const override {
    auto it = items_.find(name);
    return it == items_.end() ? ItemHandle() : ItemHandle::FromEntry(&it->second.entry);
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // `at` throws for a name that was not given to the constructor, so a misspelt item in a test
  // fails instead of adding a new one.
  PaintUnit& Unit(const std::string& name) { return items_.at(name).unit; }

 private:
  struct Item {
    ItemEntry entry;
    PaintUnit unit;
  };
  // Mutable because the const lookups build their handles from a non-const entry pointer.
  mutable std::map<std::string, Item> items_;
};

// Gives distinct non-null addresses to compare and nothing to read through: index 1 is the default
// texture, index 2 the decal's. The index must be 0 to 3.
o3dTexture* FakeTexture(int i) {
  static int cells[4];
  return reinterpret_cast<o3dTexture*>(&cells[i]);
}

// Each unit's definition: a paint job whose red key is `red`, or a decal
// with alpha `alpha` and a loaded texture.
class Resources final : public ShipPaintResources {
 public:
  // A unit without an entry in `red` gives false and leaves `out` untouched. Otherwise `out` is
  // reset first, so nothing from an earlier read stays in it.
  bool ReadPaintJob(const ItemDataRef& data, PaintJobDefinition* out) override {
    auto it = red.find(data.Unit());
    if (it == red.end()) return false;
    *out = PaintJobDefinition();
    out->keys[0].baseColour[0] = it->second;
    return true;
  }
  bool ReadDecal(const ItemDataRef& data, DecalDefinition* out) override {
    auto it = alpha.find(data.Unit());
    if (it == alpha.end()) return false;
    *out = DecalDefinition();
    // This is the one name LoadedTexture knows, so a decal that was read ends up with texture 2,
    // while a cleared slot shows texture 1.
    out->textureName = oStringA("DecalTexture");
    out->alpha = it->second;
    return true;
  }
  o3dTexture* DefaultTexture() override { return FakeTexture(1); }
  o3dTexture* LoadedTexture(const oStringA& name) override {
    return std::strcmp(name.Text(), "DecalTexture") == 0 ? FakeTexture(2) : nullptr;
  }
  std::map<const ItemDataUnit*, float> red, alpha;
};

// Supplies the figures and the transform that the base class asks for, and logs the attaching and
// detaching of sources in order. The members are public so that a test can change them between
// updates.
class Ship final : public ShipPaintParams {
 public:
  Ship(const IItemDatabase* items, ShipPaintResources* resources) : ShipPaintParams(items, resources) {}
  std::vector<std::string> calls;
  // With these values a sweep goes from -10 to 10 at 4 units a second, so one-second updates move
  // it 4 units each.
  float extent = 10.0f, speed = 4.0f, blendSeconds = 1.0f;
  ShipPaintTransform transform;

 protected:
  void AttachSource(MaterialParameterSource* s) override { calls.push_back("attach " + Name(s)); }
  void DetachSource(MaterialParameterSource* s) override { calls.push_back("detach " + Name(s)); }
  float SweepExtent() const override { return extent; }
  float SweepSpeed() const override { return speed; }
  // The direction is the ship's own x axis; the sweep test turns it into a world direction through
  // Transform.
  MaterialParamVector LocalSweepDirection() const override { return MaterialParamVector{{1, 0, 0, 0}}; }
  ShipPaintTransform Transform() const override { return transform; }
  float DecalBlendDuration() const override { return blendSeconds; }

 private:
  // Tells the sources apart by address. Anything else becomes "?", which makes the comparison of
  // the call list fail visibly.
  std::string Name(MaterialParameterSource* s) {
    if (s == &Paint()) return "paint";
    if (s == &PaintBlend()) return "paint 2";
    if (s == &Decals()) return "decals 0";
    if (s == &DecalBlend()) return "decals 1";
    return "?";
  }
};

class ShipPaintParamsTest : public ::testing::Test {
 protected:
  // The symbol table is held from here to TearDown. The ships are local to the test bodies, so
  // they are gone before it is released.
  void SetUp() override {
    oSymbolTable::Acquire();
    resources.red[&items.Unit("Gold")] = 0.9f;
    resources.red[&items.Unit("Teal")] = 0.2f;
    resources.alpha[&items.Unit("Stripe")] = 0.75f;
    resources.alpha[&items.Unit("Star")] = 0.5f;
  }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
  // Reads the red part of the first layer's first key. It is 0.5 in a ship that has had no job
  // applied, which the tests use to show that nothing has changed yet.
  float Red(ShipPaintParams& p) { return p.Paint().PaintValue(0, false).value.v[0]; }

  Items items{{"Gold", "Teal", "Stripe", "Star"}};
  Resources resources;
};

TEST_F(ShipPaintParamsTest, AnImmediatePaintJobIsAppliedOnceItsDataIsLoaded) {
  struct Case {
    const char* what;
    const char* name;
    bool loadedAtQueue;
    int framesBeforeLoad;  // updates run before the data loads
  };
  const Case cases[] = {
      {"already loaded", "Gold", true, 0},
      {"loaded after two frames", "Gold", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The units belong to the fixture and outlive the loop. The first case leaves Gold loaded, so
    // the second has to set it back before its ship is made.
    items.Unit(c.name).loaded = c.loadedAtQueue;
    Ship ship(&items, &resources);
    // The last argument picks the kind of change: 0 applies the job at once, 1 in the sweep test
    // sends it over the ship.
    ship.QueuePaintJob(oStringA(c.name), oStringA(), 0);
    EXPECT_TRUE(ship.UpdateNeeded());
    for (int i = 0; i < c.framesBeforeLoad; ++i) {
      ship.Update(0.1f);
      EXPECT_TRUE(ship.UpdateNeeded()) << "a job whose data is loading is polled";
      EXPECT_EQ(Red(ship), 0.5f);
    }
    items.Unit(c.name).loaded = true;
    ship.Update(0.1f);
    EXPECT_FLOAT_EQ(Red(ship), 0.9f);
    EXPECT_FALSE(ship.PaintJobQueued());
    EXPECT_STREQ(ship.CurrentJobName().Text(), c.name);
    EXPECT_TRUE(ship.UpdateNeeded()) << "one more frame after an immediate change";
    ship.Update(0.1f);
    EXPECT_FALSE(ship.UpdateNeeded());
    // An immediate change only rewrites values of the first layer, so no source is attached or
    // detached.
    EXPECT_TRUE(ship.calls.empty());
  }
  // Checked after the loop, when both ships have been destroyed, so it covers references held by
  // the jobs as well as by the ships.
  EXPECT_EQ(items.Unit("Gold").uses, 0) << "the data references are given back";
}

TEST_F(ShipPaintParamsTest, AnUnknownPaintJobStaysQueuedUntilAnotherIsQueued) {
  items.Unit("Teal").loaded = true;
  Ship ship(&items, &resources);
  // The lookup gives an empty handle, so there is no unit that could finish loading and repeated
  // updates cannot resolve the job.
  ship.QueuePaintJob(oStringA("NoSuchPaint"), oStringA("Variant"), 0);
  for (int i = 0; i < 3; ++i) ship.Update(0.1f);
  EXPECT_TRUE(ship.PaintJobQueued());
  EXPECT_TRUE(ship.UpdateNeeded());
  EXPECT_EQ(Red(ship), 0.5f);
  // The new job takes the place of the unknown one. Teal is loaded already, so a single update
  // applies it.
  ship.QueuePaintJob(oStringA("Teal"), oStringA(), 0);
  ship.Update(0.1f);
  EXPECT_FLOAT_EQ(Red(ship), 0.2f);
}

TEST_F(ShipPaintParamsTest, ASweptPaintChangeMovesTheBlendPlaneAndAJobQueuedMeanwhileWaitsForItsEnd) {
  items.Unit("Gold").loaded = items.Unit("Teal").loaded = true;
  Ship ship(&items, &resources);
  // The ship's x axis points along world y; its origin sits at y = 3.
  ship.transform.rows[0][0] = 0, ship.transform.rows[0][1] = 1;
  // Together with the row above this is a quarter turn about z: local x becomes world y and local
  // y becomes world -x.
  ship.transform.rows[1][0] = -1, ship.transform.rows[1][1] = 0;
  ship.transform.origin[1] = 3;
  ship.QueuePaintJob(oStringA("Gold"), oStringA(), 1);
  // Half a second at speed 4 would move the plane 2 units, but the update that starts the sweep
  // leaves it at the negative end of the extent.
  ship.Update(0.5f);
  ASSERT_TRUE(ship.TransitionRunning());
  EXPECT_EQ(ship.calls, std::vector<std::string>{"attach paint 2"});
  EXPECT_FLOAT_EQ(ship.PaintBlend().PaintValue(0, false).value.v[0], 0.9f) << "the new job goes to the second layer";
  EXPECT_EQ(Red(ship), 0.5f);
  EXPECT_FLOAT_EQ(ship.SweepPosition(), -10.0f) << "the first step runs with no time";
  const MaterialParamVector plane = ship.PaintBlend().BlendPlane().value;
  EXPECT_FLOAT_EQ(plane.v[0], 0.0f);
  EXPECT_FLOAT_EQ(plane.v[1], 1.0f);
  // The plane's distance is the sweep position plus the origin measured along the direction: -10 +
  // 3 * 1 = -7.
  EXPECT_FLOAT_EQ(plane.v[3], -10.0f + 3.0f);

  ship.Update(1.0f);
  EXPECT_FLOAT_EQ(ship.SweepPosition(), -6.0f) << "a running sweep keeps the update going";
  // This job is an immediate one, yet it has to wait as well: while a sweep runs, no queued job is
  // applied.
  ship.QueuePaintJob(oStringA("Teal"), oStringA(), 0);
  // The sweep stands at -6 and goes to -2, 2, 6, 10 and 14. Reaching 10 exactly does not end it;
  // the frame after 14 does.
  int frames = 0;
  // The limit of 100 frames turns a sweep that never ends into a failed count instead of a hanging
  // test.
  while (ship.TransitionRunning() && frames < 100) {
    ship.Update(1.0f);
    ++frames;
    // Asked again after the update, because in the frame that ends the sweep the waiting job is
    // applied and is no longer queued.
    if (ship.TransitionRunning()) {
      EXPECT_TRUE(ship.PaintJobQueued()) << "waits for the sweep";
    }
  }
  // -6 + 4 per frame passes 10 after five more frames; the sixth ends it.
  EXPECT_EQ(frames, 6);
  // Only the sweep of Gold shows in the list; Teal went straight into the first layer and attached
  // nothing.
  EXPECT_EQ(ship.calls, (std::vector<std::string>{"attach paint 2", "detach paint 2"}));
  EXPECT_STREQ(ship.CurrentJobName().Text(), "Teal") << "the waiting job followed in the frame the sweep ended";
  EXPECT_FLOAT_EQ(Red(ship), 0.2f);
}

TEST_F(ShipPaintParamsTest, DecalsGoInDirectlyOrBlendInAndUnknownDecalsDropTheSlot) {
  items.Unit("Stripe").loaded = true;
  Ship ship(&items, &resources);
  // The last two arguments are 0 for a decal that goes in directly; the blended ones below pass 1
  // for both.
  ship.QueueDecal(1, oStringA("Left"), oStringA("Stripe"), 0, 0);
  ship.Update(0.1f);
  EXPECT_FALSE(ship.DecalsQueued());
  EXPECT_EQ(ship.Decals().ColourTexture(1).value, FakeTexture(2));
  EXPECT_FLOAT_EQ(ship.Decals().Alpha(1).value, 0.75f);
  EXPECT_EQ(ship.Decals().ColourTexture(0).value, FakeTexture(1)) << "a slot with nothing queued is cleared";

  // The failed lookup also empties what slot 1 had queued. The decal on the ship stays until the
  // next update, which the queueing of slot 2 brings about and which then clears slot 1.
  ship.QueueDecal(1, oStringA("Left"), oStringA("NoSuchDecal"), 0, 0);
  EXPECT_FALSE(ship.DecalsQueued()) << "an unknown decal queues nothing";
  ship.QueueDecal(2, oStringA("Right"), oStringA("Stripe"), 0, 0);
  ship.Update(0.1f);
  EXPECT_EQ(ship.Decals().Alpha(1).value, 0.0f) << "slot 1's queued decal was dropped";
  EXPECT_FLOAT_EQ(ship.Decals().Alpha(2).value, 0.75f);

  // Blended: set 1 is attached once, its factor follows the time, then the
  // decals go into set 0 and set 1 is detached.
  items.Unit("Star").loaded = true;
  // Set before the blend is queued; with two seconds, each half-second update adds 0.25 to the
  // factor.
  ship.blendSeconds = 2.0f;
  ship.QueueDecal(0, oStringA("Nose"), oStringA("Star"), 1, 1);
  ship.Update(0.5f);
  EXPECT_TRUE(ship.DecalBlendRunning());
  EXPECT_EQ(ship.calls, std::vector<std::string>{"attach decals 1"});
  EXPECT_FLOAT_EQ(ship.DecalBlend().Alpha(0).value, 0.5f);
  // 0.5 / 2 = 0.25: unlike the paint sweep, a decal blend already counts the time of the update
  // that starts it.
  EXPECT_FLOAT_EQ(ship.DecalBlend().BlendFactor().value, 0.25f);
  EXPECT_EQ(ship.DecalBlend().BlendDistanceFields().value, 1u);
  // Set 0 keeps its old content, here an empty slot 0, until the blend is over.
  EXPECT_EQ(ship.Decals().Alpha(0).value, 0.0f);

  // Queued in the middle of the blend. The next update must go on with the factor, 1.0 / 2 = 0.5,
  // without starting again or changing set 1.
  ship.QueueDecal(1, oStringA("Tail"), oStringA("Stripe"), 1, 1);
  ship.Update(0.5f);
  EXPECT_FLOAT_EQ(ship.DecalBlend().BlendFactor().value, 0.5f);
  EXPECT_EQ(ship.DecalBlend().Alpha(1).value, 0.0f) << "while the blend runs the new decal waits";
  int frames = 0;
  while (ship.DecalBlendRunning() && frames < 100) {
    ship.Update(0.5f);
    ++frames;
  }
  EXPECT_EQ(ship.calls, (std::vector<std::string>{"attach decals 1", "detach decals 1"}));
  EXPECT_FLOAT_EQ(ship.Decals().Alpha(0).value, 0.5f) << "the end puts the decals into set 0";
  // Tail was queued during the blend and is in set 0 too once the loop ends. The call list holds
  // one attach and one detach, so it got no blend of its own.
  EXPECT_FLOAT_EQ(ship.Decals().Alpha(1).value, 0.75f);
}

TEST_F(ShipPaintParamsTest, ReadinessWaitsForAQueuedJobsDataAndThenStartsTheDecalsAndTheFirstLayer) {
  {
    Ship bare(&items, &resources);
    ReadinessReporter quiet;
    EXPECT_TRUE(bare.BecomeReady(quiet)) << "a ship with no queued paint job has nothing to wait for";
  }
  Ship ship(&items, &resources);
  ship.QueuePaintJob(oStringA("Gold"), oStringA(), 0);
  ReadinessReporter reporter(true);
  // A refusal must leave the ship as it was, so that readiness can be asked again; the checks
  // below look at values, versions and attached sources.
  EXPECT_FALSE(ship.BecomeReady(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for ItemData Gold"), std::string::npos)
      << reporter.Text().Text();
  EXPECT_EQ(ship.Paint().ColourTexture().value, nullptr) << "no value changes while waiting";
  EXPECT_EQ(ship.Decals().ColourTexture(0).header.version, 1u);
  EXPECT_TRUE(ship.calls.empty());

  items.Unit("Gold").loaded = true;
  ReadinessReporter quiet;
  EXPECT_TRUE(ship.BecomeReady(quiet));
  // The first layer is attached before decal set 0. The second layer and decal set 1 are not in
  // the list, as they are attached only when a sweep or blend starts.
  EXPECT_EQ(ship.calls, (std::vector<std::string>{"attach paint", "attach decals 0"}));
  // Gold's definition sets a colour and names no texture, so the layer falls back to the default
  // one.
  EXPECT_EQ(ship.Paint().ColourTexture().value, FakeTexture(1));
  // Both decal sets are filled, also the one not attached. The cast gives the two list elements
  // the same pointer type, which the braced list needs.
  for (DecalSlotParams* set : {&ship.Decals(), static_cast<DecalSlotParams*>(&ship.DecalBlend())}) {
    for (uint32_t slot = 0; slot < ShipPaintParams::kDecalSlots; ++slot) {
      EXPECT_EQ(set->ColourTexture(slot).value, FakeTexture(1));
      EXPECT_EQ(set->UseDistanceField(slot).header.version, 1u) << "unchanged values keep their version";
    }
  }
}

}  // namespace
}  // namespace ship_paint_params_test
