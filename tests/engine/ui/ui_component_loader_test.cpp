/*
 * Exercises the loading of a UI movie's companions: the tweener, communication manager, particle
 * system and world model that native code puts behind script factories. Each test sets flags on
 * the definition, builds a small scripted movie through the fixture, calls LoadCompanions, and
 * then looks from both sides, at the loader's slots and at what a script gets from a factory's
 * getter. The order matters: until LoadCompanions has run, a getter still gives the script's own
 * result. Unload comes last and must take the companions away again.
 */
#include "engine/ui/ui_component_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_particles.h"
#include "engine/ui/ui_resource_records.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/ui_world_model.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_script.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/ui/fake_resource_items.h"
#include "tests/engine/ui/kit_value_movie.h"
#include "tests/engine/ui/recording_model_instances.h"

namespace component_loader_test {

using ui_test::KitAllocator;

// These full names must match the ones the loader looks up. Make also defines its script classes
// from them, so a changed package or class name has to change on both sides.
constexpr const char* kTweenerFactory = "core.tweening.TweenerFactory";
constexpr const char* kManagerFactory = "core.managers.CommunicationManagerFactory";
constexpr const char* kParticleFactory = "core.dynamics.ParticleSystemFactory";
constexpr const char* kWorldModelFactory = "vantor.world.WorldModelFactory";

// Holds one movie at a time along with the kit, symbol table and value pool it runs on. Tests set
// definition.flags before Make, because the movie is given a pointer to this definition and not
// the flags themselves.
class UIComponentLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    definition.name = "StandInCompanions";
  }
  void TearDown() override {
    // The movie goes first, while the value pool, kit system and symbol table it was built on
    // still exist. The rest is undone in the reverse of SetUp's order.
    movie.reset();
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
  }

  // A movie of one clip "box" whose script defines the given factories;
  // with `tweenOnFrame` each frame registers with the Tweener and, on the
  // first frame, adds a tween of box._x to 30 over one frame.
  void Make(const std::vector<std::string>& factories, bool tweenOnFrame = false) {
    // The movie data is built by hand: one frame, one display record, then the script. The builder
    // writes into d, so all script work has to be finished before d is moved into the MovieDef.
    sui::MovieData d;
    d.width = d.height = 64;
    d.frameCount = 1;
    sui::DisplayRecord box;
    box.name = d.Intern("box");
    d.displays.push_back(box);
    sui::ScriptBuilder s(&d);
    if (tweenOnFrame) {
      // t = getDefinitionByName(...).instance.getTweenerObject();
      // t.addTween(_root.box, 0.0333, {_x: 30}, 0).
      const uint32_t onFrame = s.Begin("onFrame", 1, 4);
      // Register 1 holds first the factory and then its instance, register 2 the object from
      // getTweenerObject, and register 3 the property object with _x. Register 0 only takes
      // addTween's result.
      s.Call(1, sui::Operand::Path("flash.utils.getDefinitionByName"), "", {sui::Operand::String(kTweenerFactory)});
      s.Get(1, sui::Operand::Reg(1), "instance");
      s.Call(2, sui::Operand::Reg(1), "getTweenerObject");
      s.NewObject(3);
      s.Set(sui::Operand::Reg(3), "_x", sui::Operand::Number(30));
      s.Call(
          0, sui::Operand::Reg(2), "addTween",
          {sui::Operand::Path("_root.box"), sui::Operand::Number(0.0333f), sui::Operand::Reg(3), sui::Operand::Int(0)});
      const uint32_t init = s.Begin("init", 0, 1);
      // The listener on _root makes onFrame run at every enterFrame, so the lookup, the
      // registration and the addTween call are all repeated each frame.
      s.AddListener(sui::Operand::Path("_root"), "enterFrame", onFrame);
      s.FrameAction(init);
    }
    for (const std::string& factory : factories) {
      s.Class(factory, true);
      // Cuts the seven letters of "Factory" to name the class the factory makes:
      // "core.tweening.TweenerFactory" also defines "core.tweening.Tweener". A name passed to Make
      // must therefore end in "Factory".
      s.Class(factory.substr(0, factory.size() - 7));
    }
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(d), "companions.suim", states);
    movie = std::make_unique<UIMovieInterface>(3, &definition, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up this function's own reference once the view has been created, so def must not be
    // used below.
    def->Release();
    ASSERT_NE(view, nullptr);
    // Taken before the view is moved into the movie. Moving the unique_ptr does not move the view
    // itself, so the pointer still holds after Load.
    kit = view->Movie();
    auto manager = std::make_unique<UICommunicationManager>(movie.get());
    movie->Load(std::move(view), std::move(manager));
  }
  // The script's call of the factory instance's getter.
  sui::Value CallGetter(const char* factory, const char* getter, const sui::Value* args, uint32_t count) {
    const sui::Value name = sui::Value::MakeString(factory);
    sui::Value f, instance, result;
    // Follows the same steps as a script: find the factory by name, read its instance, call the
    // getter. The getter's own success is not checked here, so callers judge it by the returned
    // value.
    EXPECT_TRUE(kit->Invoke("flash.utils.getDefinitionByName", &f, &name, 1));
    EXPECT_TRUE(f.GetMember("instance", &instance));
    instance.Invoke(getter, &result, args, count);
    return result;
  }

  sui::Recorder recorder;
  KitAllocator allocator;
  UIMovieDefinition definition;
  std::unique_ptr<UIMovieInterface> movie;
  // Borrowed from the loaded view and not owned; Make sets it anew for each movie.
  sui::Movie* kit = nullptr;
};

TEST_F(UIComponentLoaderTest, SlotsAreRequestedByTheDefinitionAndReadyWhenTheirFactoriesExist) {
  using L = UIComponentLoader;
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<std::string> factories;
    // Indexed by slot: 0 is the frame hook, 1 the Tweener, 2 the communication manager, 3 the
    // particle system and 4 the world model.
    bool ready[L::kSlotCount];
    // Covers requested slots only. With no flags three slots are not ready and the result is still
    // true, whereas a movie lacking the manager factory fails even with no flags, as the manager
    // is always wanted.
    bool allReady;
  };
  const uint32_t both = UIMovieDefinition::kTweener | UIMovieDefinition::kParticleSystem;
  const Case cases[] = {
      {"no flags: hook and manager", 0, {kManagerFactory}, {true, false, true, false, false}, true},
      {"all three factories",
       both,
       {kTweenerFactory, kManagerFactory, kParticleFactory},
       {true, true, true, true, false},
       true},
      {"no manager factory", 0, {}, {true, false, false, false, false}, false},
      {"the Tweener's factory missing",
       both,
       {kManagerFactory, kParticleFactory},
       {true, false, true, true, false},
       false},
      {"a world model without its factory",
       UIMovieDefinition::kWorldModel,
       {kManagerFactory},
       {true, false, true, false, false},
       false},
      {"a world model with its factory",
       UIMovieDefinition::kWorldModel,
       {kManagerFactory, kWorldModelFactory},
       {true, false, true, false, true},
       true},
  };
  // Every case builds a new movie with the same fixture, so the Unload at the end of the body also
  // clears the way for the next Make.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    definition.flags = c.flags;
    Make(c.factories);
    EXPECT_EQ(movie->LoadCompanions(), c.allReady);
    // A failed slot is tried again at each load and stays not ready.
    EXPECT_EQ(movie->LoadCompanions(), c.allReady);
    const L& loader = movie->Companions();
    EXPECT_EQ(loader.Requested(L::kTweener), (c.flags & UIMovieDefinition::kTweener) != 0);
    EXPECT_EQ(loader.Requested(L::kParticleSystem), (c.flags & UIMovieDefinition::kParticleSystem) != 0);
    EXPECT_EQ(loader.Requested(L::kWorldModel), (c.flags & UIMovieDefinition::kWorldModel) != 0);
    for (uint32_t slot = 0; slot < L::kSlotCount; ++slot) {
      EXPECT_EQ(loader.Ready(slot), c.ready[slot]) << "slot " << slot;
    }
    EXPECT_EQ(movie->CompanionsReady(), c.allReady);
    // A companion is made only when asked for.
    EXPECT_EQ(loader.GetTweener() != nullptr, loader.Requested(L::kTweener));
    // Being made and being ready are separate. In the case without the Tweener's factory,
    // GetTweener is not null although slot 1 is not ready, because only the installation failed.
    EXPECT_EQ(loader.GetParticleSystem() != nullptr, loader.Requested(L::kParticleSystem));
    EXPECT_EQ(loader.GetWorldModel() != nullptr, loader.Requested(L::kWorldModel));
    movie->Unload();
    EXPECT_EQ(movie->Companions().GetTweener(), nullptr);
    EXPECT_FALSE(movie->CompanionsReady());
  }
}

TEST_F(UIComponentLoaderTest, TheFactoryGetterIsReplacedOnlyWhenTheInstanceOffersIt) {
  definition.flags = UIMovieDefinition::kParticleSystem;
  Make({kManagerFactory, kParticleFactory});
  sui::Value emitter, container;
  kit->CreateObject(&emitter);
  kit->CreateObject(&container);
  container.SetMember("numChildren", sui::Value(int32_t{0}));
  const sui::Value args[2] = {emitter, container};
  // Before: the script's own getter makes a plain object.
  sui::Value plain = CallGetter(kParticleFactory, "getParticleSystemObject", args, 2);
  EXPECT_FALSE(plain.HasMember("tag"));
  // No factory of that name, or no getter of that name: nothing installed.
  auto* probe = new ParticleSystem();
  EXPECT_FALSE(GetAsObjectFromFactory(kit, "core.dynamics", "Particles", probe, 0));
  EXPECT_FALSE(GetAsObjectFromFactory(kit, "core.managers", "ParticleSystem", probe, 0));
  EXPECT_FALSE(CallGetter(kParticleFactory, "getParticleSystemObject", args, 2).HasMember("tag"));
  probe->Release();

  ASSERT_TRUE(movie->LoadCompanions());
  // After: the getter is the particle system's registration.
  sui::Value registered = CallGetter(kParticleFactory, "getParticleSystemObject", args, 2);
  EXPECT_TRUE(registered.HasMember("tag"));
  EXPECT_EQ(UIObjectTag(registered), 0u);
  EXPECT_TRUE(registered.HasMember("setGravity"));
  EXPECT_TRUE(registered.HasMember("forceAdvance"));
  // The getter has been called three times by now, but the first two calls reached the script's
  // own version. Only the one after LoadCompanions registers an emitter, hence a count of 1.
  EXPECT_EQ(movie->Companions().GetParticleSystem()->EmitterCount(), 1u);
  emitter = container = plain = registered = sui::Value();
  movie->Unload();
}

TEST_F(UIComponentLoaderTest, AMovieTweensThroughItsInstalledTweenerFrameByFrame) {
  definition.flags = UIMovieDefinition::kTweener;
  Make({kManagerFactory, kTweenerFactory}, true);
  sui::Value box;
  ASSERT_TRUE(kit->GetVariable(&box, "_root.box"));
  // Must come before the first Advance. Otherwise onFrame would call the script's own
  // getTweenerObject and no native tween would be added.
  ASSERT_TRUE(movie->LoadCompanions());
  Tweener* tweener = movie->Companions().GetTweener();
  ASSERT_NE(tweener, nullptr);
  EXPECT_TRUE(tweener->Enabled());
  // Each frame the script registers and adds a tween; the hook's frame
  // callback steps the tweens, so the clip reaches x = 30.
  for (int frame = 0; frame < 4; ++frame) movie->Advance(1 / 30.0f);
  // One step of 1/30 s is 0.03333, just over the tween's 0.0333, so a single step can finish a
  // tween. Four advances must give at least four hook frames and four tags.
  EXPECT_GE(movie->FrameHook()->Frames(), 4u);
  EXPECT_GE(tweener->NextTag(), 4u);
  sui::DisplayInfo info;
  ASSERT_TRUE(box.GetDisplayInfo(&info));
  EXPECT_FLOAT_EQ(static_cast<float>(info.x), 30.0f);
  box = sui::Value();
  movie->Unload();
}

TEST_F(UIComponentLoaderTest, TheInstalledWorldModelPlacesItsObjectsWithTheMovieAndDrawsThemInItsScene) {
  // The items, registry and factory are locals and are destroyed before TearDown resets the movie.
  // The movie therefore has to be unloaded inside the test, while they still exist.
  FakeResourceItems items{{"Crane"}};
  UIResourceRegistry records{&items};
  RecordingFactory factory;
  definition.flags = UIMovieDefinition::kWorldModel;
  Make({kManagerFactory, kWorldModelFactory});
  movie->SetWorldModelServices(&records, &factory);
  // A made-up address that serves only as a marker. It is passed along and compared with what was
  // submitted, so nothing on the way may read through it.
  auto* context = reinterpret_cast<ModelRenderContext*>(uintptr_t{0x80});
  // Before the companion is attached the scene has nothing to prepare or draw.
  movie->PrepareScene();
  movie->RenderScene(context);
  ASSERT_TRUE(movie->LoadCompanions());
  WorldModel* world = movie->Companions().GetWorldModel();
  ASSERT_NE(world, nullptr);

  // The script's getter is now the world model's factory.
  const sui::Value model = sui::Value::MakeString("Crane");
  sui::Value object = CallGetter(kWorldModelFactory, "getWorldModelObject", &model, 1);
  // The first world model object gets tag 1, unlike the first particle emitter, which gets 0. The
  // same tag finds the object on the native side with Find(1) below.
  ASSERT_EQ(UIObjectTag(object), 1u);
  EXPECT_EQ(records.RecordCount(), 1u);
  object.SetMember("x", sui::Value(7.0));
  object.SetMember("scale", sui::Value(3.0));
  // The movie's advance carries the members into the transform.
  movie->AdvanceCompanions(1 / 60.0f);
  EXPECT_EQ(world->Find(1)->Position()[0], 7.0f);

  // Its scene makes the instance once the model is loaded and submits it.
  movie->PrepareScene();
  // The model is not loaded yet, so preparing the scene makes no instance and leaves the object
  // waiting for a later PrepareScene.
  EXPECT_TRUE(factory.made.empty());
  int scopeCell = 0;
  // Only the address of scopeCell matters: it gives the loaded resource an identity that can be
  // recognised in the instance's data.
  items.scope = reinterpret_cast<ResourceObject*>(&scopeCell);
  items.loaded.insert("Crane");
  movie->PrepareScene();
  movie->RenderScene(context);
  ASSERT_EQ(factory.made.size(), 1u);
  EXPECT_EQ(factory.made[0]->data, items.scope);
  // The x of 7 set by the script ends up in the first column of the fourth row, where the
  // transform keeps its translation.
  EXPECT_EQ(factory.made[0]->rows[3][0], 7.0f);
  EXPECT_EQ(factory.made[0]->scale, 3.0f);
  EXPECT_EQ(factory.made[0]->submitted, (std::vector<ModelRenderContext*>{context}));

  // The movie goes: its objects go first, with their instances and holds.
  object = sui::Value();
  movie->Unload();
  EXPECT_EQ(movie->Companions().GetWorldModel(), nullptr);
  EXPECT_EQ(factory.destroyed.size(), 1u);
  EXPECT_EQ(records.RecordCount(), 0u);
  EXPECT_EQ(items.liveItems, 0);
  // With the world model gone, both scene calls must do nothing, just as they did before it was
  // attached.
  movie->PrepareScene();
  movie->RenderScene(context);
}

}  // namespace component_loader_test
