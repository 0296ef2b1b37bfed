// The ring drawn in a map view: its band placed by its rank among the
// planet's rings, its instance made by the renderer, textured once, with
// the "RingTexture" item held.
#include "galaxy/bodyrender/ring_render_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/star_system.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace ring_render_layer_test {

namespace flags = body_render_flags;

// Stands in for the ring renderer: it records the radii of each request, and `makes` decides
// whether the request yields an instance.
struct LayerRenderer final : IRingRenderer {
  RingInstance* CreateRingInstance(float inner, float outer, float parentRadius) override {
    // Recorded before the `makes` check, so a refused request counts too: after one failed and one
    // successful Build the successful one is asked[1].
    asked.push_back({inner, outer, parentRadius});
    if (!makes) return nullptr;
    auto* instance = new RingInstance();
    instance->innerRadius = inner;
    instance->outerRadius = outer;
    return instance;
  }
  o3dDevice* Device() const override { return device; }
  omInstancedModelBatch* RockBatch() override { return nullptr; }
  struct Ask {
    float inner, outer, parentRadius;
  };
  std::vector<Ask> asked;
  bool makes = true;
  o3dDevice* device = nullptr;
};

// The item database: knows "RingTexture" while `knows` is set.
struct LayerItems final : IItemLookup {
  virtual ~LayerItems() = default;
  const void* FindItemByName(const char* name) const override {
    // Logged whether or not the item is found, so a test can check how often the database was
    // consulted.
    asked.emplace_back(name);
    // The address of `texture` serves only as an identity to compare against; its value is never
    // read.
    return knows && std::string(name) == "RingTexture" ? &texture : nullptr;
  }
  bool knows = true;
  int texture = 0;
  // Mutable because the const lookup appends to it.
  mutable std::vector<std::string> asked;
};

class LayerServices final : public ComponentBase {
 public:
  explicit LayerServices(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRingRenderer>(registry, &renderer, clearing);
    RegisterInterface<IItemLookup>(registry, &items, clearing);
  }
  LayerRenderer renderer;
  LayerItems items;
};

// A planet of radius 1000 km seen from near by, with one or two rings.
class RingLayerTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    services_ = std::make_unique<LayerServices>(&object_);
    // `device` is set by the base fixture, so DrawTest::SetUp has to run first.
    services_->renderer.device = device;
    object_.AddComponent(services_.get());
    object_.CompleteOwn();
    object_.CompleteParents();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 1.0e6;
  }
  void TearDown() override {
    system_.reset();
    DrawTest::TearDown();
  }
  // The ring is 1.0e6 m wide and 100 m thick. Add every ring before Show(), which links the
  // system.
  RingBody* AddRing(double inner) {
    RingBody* ring =
        body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), inner, inner + 1.0e6, 100.0, Orbit());
    return ring;
  }
  // The order matters: visibility is updated last, so that it is judged from the reference just
  // set, 5.0e6 m from the star.
  void Show() {
    system_->Link();
    system_->SetReference(BodyReference(star_->Address(), frame_maths::Translation({5.0e6, 0.0, 0.0})));
    planet_->UpdateVisibility();
  }

  // Declaration order matters: objects_ is built from context_ and object_ from both, and
  // services_ and system_, declared later, are destroyed before them.
  oNetObjectContext context_;
  GameObjectSystem objects_{context_};
  GameObject object_{&objects_, nullptr, context_.FindOrCreateRecord(0x300000001ull, false), oStringA("map")};
  std::unique_ptr<LayerServices> services_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_;
  PlanetBody* planet_;
};

TEST(RingLayerBandTest, BandsByRankAmongThePlanetsRings) {
  struct Case {
    uint32_t n, k;
    float inner, outer;
  };
  // The expected values, in planet radii, fit slots of width 1.5 / n starting at 1.25, with the
  // first 15% of each slot left empty. For n = 3, k = 1 the slot runs from 1.75 to 2.25, and the
  // band starts at 1.75 + 0.075 = 1.825.
  const Case cases[] = {{2, 0, 1.3625f, 2.0f}, {3, 0, 1.325f, 1.75f}, {3, 1, 1.825f, 2.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const RingLayerBand band = RingLayerBandFor(c.n, c.k);
    EXPECT_FLOAT_EQ(band.inner, c.inner);
    EXPECT_FLOAT_EQ(band.outer, c.outer);
  }
}

TEST_F(RingLayerTest, TheOuterOfTwoRingsTakesTheOuterBandAndItsTexture) {
  AddRing(3.0e6);
  RingBody* outer = AddRing(5.0e6);
  outer->classBlock[0] = 8;  // ring type 8 mod 6 = 2
  RingBody::GeneratedBand band{};
  // The cast drops the fraction: 0.2 * 16777216 = 3355443.2 becomes 3355443.
  band.start = WideFloat(static_cast<int32_t>(0.2 * 16777216.0), 0);  // mantissa x 2^-24
  band.end = WideFloat(static_cast<int32_t>(0.8 * 16777216.0), 0);
  band.colour[0] = 200;
  band.opacity = 255;
  outer->generatedBands.Insert(0, band);
  Show();
  RingRenderLayer layer(services_.get(), outer, BodyLayerLocation());
  EXPECT_EQ(layer.PlanetRadius(), 1.0e6);

  // A refused instance has to leave the layer unbuilt and without the item, so that a later Build
  // can start again.
  services_->renderer.makes = false;
  EXPECT_FALSE(layer.Build());  // no instance: tried again later
  EXPECT_EQ(layer.RingTextureItem(), nullptr);
  services_->renderer.makes = true;
  ASSERT_TRUE(layer.Build());
  EXPECT_TRUE((layer.Flags() & flags::kBuilt) != 0);
  // The built ring holds the "RingTexture" item.
  EXPECT_EQ(services_->items.asked, std::vector<std::string>{"RingTexture"});
  EXPECT_EQ(layer.RingTextureItem(), &services_->items.texture);
  ASSERT_EQ(services_->renderer.asked.size(), 2u);
  // This is the {3, 1} row of the band test times the planet's radius of 1.0e6, although the
  // planet has two rings. The ring's own radii, 5.0e6 to 6.0e6, play no part.
  EXPECT_FLOAT_EQ(services_->renderer.asked[1].inner, 1.825e6f);
  EXPECT_FLOAT_EQ(services_->renderer.asked[1].outer, 2.25e6f);
  EXPECT_FLOAT_EQ(services_->renderer.asked[1].parentRadius, 1.0e6f);
  RingInstance* instance = layer.Instance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->miniature, 1);
  EXPECT_EQ(instance->ringType, 2u);
  // The id comes from the planet's address, not the ring's: the shift drops the low 55 bits.
  EXPECT_EQ(instance->bodyId, static_cast<uint32_t>(planet_->Address().Value() >> 55));

  // The transform reaches the instance; the texture is made once.
  oMatrix44 transform = oMatrix44::Identity();
  transform.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  layer.SetTransform(transform);
  EXPECT_EQ(instance->GetPosition().y(), 8.0f);
  layer.EnsureRingTexture();
  ASSERT_NE(instance->Texture(), nullptr);
  o3dTexture* first = instance->Texture();
  // A second call must keep the same texture object, hence the pointer comparison.
  layer.EnsureRingTexture();
  EXPECT_EQ(instance->Texture(), first);

  EXPECT_TRUE(layer.Teardown());
  EXPECT_EQ(layer.Instance(), nullptr);

  // A database without the item: the ring builds all the same, without it.
  services_->items.knows = false;
  // Also shows that a layer can be built again after Teardown.
  ASSERT_TRUE(layer.Build());
  EXPECT_EQ(layer.RingTextureItem(), nullptr);
  EXPECT_NE(layer.Instance(), nullptr);
}

TEST_F(RingLayerTest, ARingOfAPlanetThatIsNotDrawnBuildsNothing) {
  RingBody* ring = AddRing(3.0e6);
  system_->Link();
  // At 1.0e15 m the planet's radius is only a billionth of the distance, against a fifth in
  // Show().
  system_->SetReference(BodyReference(star_->Address(), frame_maths::Translation({1.0e15, 0.0, 0.0})));
  planet_->UpdateVisibility();
  RingRenderLayer layer(services_.get(), ring, BodyLayerLocation());
  // True with no instance means there is nothing to wait for, whereas a renderer that refuses an
  // instance makes Build answer false.
  EXPECT_TRUE(layer.Build());
  EXPECT_EQ(layer.Instance(), nullptr);
  EXPECT_TRUE(services_->renderer.asked.empty());
}

}  // namespace ring_render_layer_test
