// The audio component base and audio events over a running audio service:
// object names, flags and switches from the description, the items the
// sound needs, readiness, the position pass, and event names and latches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/audio_component.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_identity.h"
#include "game/interfaces/ship_control.h"
#include "tests/game/audio/audio_fixture.h"

namespace {

using namespace audio_test;

// Decides which side the sounds belong to: it selects the "self" or "other" owner switch, the name
// ending and the list of items needed.
class FakeShipControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = false;
};

// Supplies the module name that a module switch can take as its value.
class FakeModule final : public IModuleIdentity {
 public:
  oStringA GetModuleName() const override { return oStringA("Int_Engine_Size2"); }
};

// The valid flag feeds the component's readiness, and the transform is what the update pass copies
// to the audio object.
class FakeLocation final : public ILocation {
 public:
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  bool valid = true;
  oMatrix44 transform = oMatrix44::Identity();
};

// Items by key: 1 and 2 exist; whether their data is loaded is the test's.
class FakeDataUnit final : public ItemDataUnit {
 public:
  // References are not counted, because the units are members of the fake database and live as
  // long as it does.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  bool loaded = true;
  oStringA path;
};

class FakeItems final : public IItemDatabase {
 public:
  FakeItems() {
    for (int i = 0; i < 2; ++i) {
      // Keys start at 1 and the array at 0, so key 1 is entries[0] with units[0]; FindItemByKey
      // subtracts the 1 again.
      entries[i].key = static_cast<uint32_t>(i + 1);
      entries[i].dataUnit = &units[i];
    }
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    if (key == 1 || key == 2) return ItemHandle::FromEntry(&entries[key - 1]);
    // Any other key gives an empty handle, the case of an item that the description names but the
    // database does not have.
    return ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry entries[2];
  FakeDataUnit units[2];
};

// Runs components against the real audio service of the base fixture, with fakes for the ship, the
// location and the items. The results are read from the log of the sound engine.
class AudioComponentTest : public AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    // The service has to be running before its interface and its update hub are handed to the
    // registry.
    StartAndActivate();
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    services_.Register(InterfaceIdFor<AudioUpdateHub>(), &service_->UpdateHub());
    services_.Register(InterfaceIdFor<IShipControl>(), static_cast<IShipControl*>(&ship_));
    services_.Register(InterfaceIdFor<ILocation>(), static_cast<ILocation*>(&location_));
    services_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  }
  // Returns a component that is bound but has no audio object yet. What the fakes say when
  // CreateAudioObject is called decides the name and the switches, so tests set them first.
  std::unique_ptr<AudioComponent> NewComponent() {
    auto component = std::make_unique<AudioComponent>(nullptr);
    component->BindServices(services_);
    return component;
  }
  // Counts the SetSwitch calls for one object. Group and value are passed through H, the form in
  // which the log line holds them.
  size_t Switches(const char* group, const char* value, uint64_t object) {
    return ssnd::log::CountOf(Line("SetSwitch", {H(group), H(value), object}));
  }

  FakeShipControl ship_;
  FakeLocation location_;
  FakeItems items_;
};

// The object's name is the description's name, then the variant if there is one, then "self" for
// the local player's ship. Each field of the description that is set adds its own flag to the
// extra flags passed in.
TEST_F(AudioComponentTest, TheDescriptionNamesTheObjectAndSetsItsFlagsAndSwitches) {
  struct Case {
    const char* variant;
    bool self;
    uint32_t doppler, distance, focus;
    uint32_t extra;
    const char* name;
    uint32_t flags;
  };
  const Case cases[] = {
      {nullptr, false, 0, 0, 0, 0, "Engine", 0},
      {"Big", true, 1, 0, 0, 0, "Engine_Big_self", AudioObject::kFeedDoppler},
      {nullptr, true, 0, 1, 1, AudioObject::kStopOnRelease, "Engine_self",
       AudioObject::kFeedDistance | AudioObject::kFeedFocus | AudioObject::kStopOnRelease},
      {"V", false, 1, 1, 1, 0, "Engine_V",
       AudioObject::kFeedDoppler | AudioObject::kFeedDistance | AudioObject::kFeedFocus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the object is created, because the name and the owner switch are settled there.
    ship_.self = c.self;
    AudioDescription description;
    description.name = "Engine";
    description.doppler = c.doppler;
    description.distance = c.distance;
    description.focus = c.focus;
    ssnd::log::Clear();  // a new object may take a freed one's address
    auto component = NewComponent();
    component->CreateAudioObject(&description, c.extra, c.variant);
    AudioObject* object = component->GetAudioObject();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->Name().Text(), c.name);
    EXPECT_EQ(object->Flags(), c.flags);
    // The owner switch is sent for both sides, so an object that is not the player's is marked
    // "other" and not left unset.
    EXPECT_EQ(Switches("owner", c.self ? "self" : "other", object->EngineId()), 1u);
    // GetAudioObject hands out a reference of its own, which the test gives back.
    object->Release();
  }
}

TEST_F(AudioComponentTest, TheModuleSwitchTakesTheDescriptionOrTheModuleName) {
  FakeModule module;
  struct Case {
    AudioModuleSwitch moduleSwitch;
    bool moduleBound;
    const char* group;
    const char* value;  // null: no switch
  };
  // The first number of a switch chooses the source of the value and the second the group. Source
  // 0 takes the description's name, and source 1 the module's name if a module is bound. Group 9
  // has no name, and the switch is still sent, under the fallback group.
  const Case cases[] = {
      {{0, 2}, true, "drive", "Thrust"},         {{1, 3}, true, "thruster", "Int_Engine_Size2"},
      {{1, 5}, false, "shield", "Thrust"},  // no module: the description's name
      {{0, 9}, true, "UNKNOWN_VALUE", "Thrust"}, {{2, 0}, true, "module", nullptr},  // another source sets nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // The module identity goes into a registry of its own, so that a case can leave it out while
    // the shared services stay the same.
    ServiceRegistry own;
    if (c.moduleBound) own.Register(InterfaceIdFor<IModuleIdentity>(), static_cast<IModuleIdentity*>(&module));
    AudioComponent component(nullptr);
    component.BindServices(own);
    // The second binding adds the common services. They do not include a module identity, so the
    // one from the first registry, or its absence, stands.
    component.BindServices(services_);
    AudioDescription description;
    description.name = "Thrust";
    description.moduleSwitch = &c.moduleSwitch;
    ssnd::log::Clear();
    component.CreateAudioObject(&description, 0, nullptr);
    AudioObject* object = component.GetAudioObject();
    ASSERT_NE(object, nullptr);
    if (c.value != nullptr) {
      EXPECT_EQ(Switches(c.group, c.value, object->EngineId()), 1u);
    } else {
      // Counts switches of any group: exactly one means that the module switch sent nothing.
      EXPECT_EQ(ssnd::log::CountOf("SetSwitch "), 1u) << "only the owner switch";
    }
    object->Release();
  }
}

TEST_F(AudioComponentTest, ReadinessWaitsForTheItemsOfTheOwnersSideAndForTheLocation) {
  const uint32_t selfItems[] = {1, 7};  // 7: unknown, adds nothing
  const uint32_t otherItems[] = {2};
  AudioDescription description;
  description.name = "Cargo";
  description.selfItems = selfItems;
  // Both entries count, so the unknown key 7 is looked up as well and must not keep the component
  // waiting.
  description.selfItemCount = 2;
  description.otherItems = otherItems;
  description.otherItemCount = 1;
  struct Case {
    bool self;
    bool selfLoaded, otherLoaded, locationValid;
    bool ready;
  };
  // In the first row item 2 is not loaded and in the third item 1 is not, yet both are ready,
  // since only the list of the owner's side is checked.
  const Case cases[] = {
      {true, true, false, true, true},                                       // the other list is not needed
      {true, false, true, true, false},                                      // item 1 still loading
      {false, false, true, true, true},  {false, true, false, true, false},  // item 2 still loading
      {false, true, true, false, false},                                     // the location is not valid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.self << c.selfLoaded << c.otherLoaded << c.locationValid);
    ship_.self = c.self;
    items_.units[0].loaded = c.selfLoaded;
    items_.units[1].loaded = c.otherLoaded;
    location_.valid = c.locationValid;
    // A new component per case, because the side is read when the audio object is created.
    auto component = NewComponent();
    component->CreateAudioObject(&description, 0, nullptr);
    EXPECT_EQ(component->IsReady(), c.ready);
  }
  location_.valid = true;
}

TEST_F(AudioComponentTest, WithoutANameThereIsNoObjectAndReadinessIsTheLocations) {
  AudioDescription description;  // no name
  auto component = NewComponent();
  component->CreateAudioObject(&description, 0, "V");
  // This tells a component that will never have an object from one whose object is still to come.
  EXPECT_TRUE(component->HasNoAudioObject());
  EXPECT_EQ(component->GetAudioObject(), nullptr);
  // An event needs an object to play on, so the request gives null, and callers have to expect
  // that.
  EXPECT_EQ(component->CreateEvent(oStringA("ShipMetal"), AudioEvent::kLatched), nullptr);
  // With no object there are no items to wait for, which leaves the location as the only thing
  // that can hold readiness back.
  EXPECT_TRUE(component->IsReady());
  location_.valid = false;
  EXPECT_FALSE(component->IsReady());
  location_.valid = true;
}

TEST_F(AudioComponentTest, MembersFollowTheirLocationInTheUpdatePassAndLeaveWithTheirObject) {
  AudioDescription description;
  description.name = "Hull";
  auto component = NewComponent();
  component->CreateAudioObject(&description, AudioObject::kAlwaysActive, nullptr);
  // Joining the update pass is a step of its own, taken here once the object exists.
  component->SubscribeUpdate();
  location_.transform.Row(3) = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  // A step of zero seconds still runs the pass and copies the position.
  service_->Update(0.0f);
  // This reference keeps the object alive after the component lets go of it below, so its position
  // can still be read.
  AudioObject* object = component->GetAudioObject();
  EXPECT_EQ(object->Position().y(), 2.0f);
  component->ReleaseAudioObject();
  location_.transform.Row(3) = oVector4(5.0f, 5.0f, 5.0f, 1.0f);
  service_->Update(0.0f);
  // The location has moved to 5, and the object keeps the 2 from its last pass as a member.
  EXPECT_EQ(object->Position().y(), 2.0f) << "no longer a member";
  object->Release();
}

TEST(AudioEventNamesTest, SuffixesFollowTheFlags) {
  struct Case {
    const char* base;
    const char* suffix;
    bool self;
    uint32_t flags;
    const char* start;
    const char* stop;
  };
  // Flag 0x04 gives the start a "b" and the stop an "e", and 0x02 adds "s" or "o" for the owner's
  // side; both together make "bs" and "es". Without 0x04 start and stop share one name. The row
  // with 0x12 loses its suffix, and an empty suffix leaves no trailing underscore.
  const Case cases[] = {
      {"ShipMetal", "Collision", true, 0x06, "ShipMetal_bs_Collision", "ShipMetal_es_Collision"},
      {"transmission", "X", false, 0x04, "transmission_b_X", "transmission_e_X"},
      {"hit", "X", false, 0x02, "hit_o_X", "hit_o_X"},
      {"hit", "X", true, 0x12, "hit_s", "hit_s"},
      {"hit", "X", false, 0x00, "hit_X", "hit_X"},
      {"hit", "", false, 0x04, "hit_b", "hit_e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // The event has no audio object, so its names can be checked without a running service, and
    // Play has to return 0 instead of posting.
    AudioEvent* event = new AudioEvent(nullptr, oStringA(c.base), oStringA(c.suffix), c.self, c.flags);
    event->AddRef();
    EXPECT_STREQ(event->FullName().Text(), c.start);
    EXPECT_STREQ(event->StopName().Text(), c.stop);
    EXPECT_EQ(event->Play(), 0u) << "no object";
    event->Release();
  }
}

TEST_F(AudioComponentTest, LatchedEventsPostOnceUntilStoppedUnlessTheyRetrigger) {
  AudioDescription description;
  description.name = "X";
  auto component = NewComponent();
  component->CreateAudioObject(&description, 0, nullptr);
  struct Case {
    uint32_t flags;
    size_t starts;  // after three plays
    size_t stops;   // after the stop
  };
  // A latched event ignores further plays until it is stopped. With retrigger each play posts, yet
  // one stop still covers all three.
  const Case cases[] = {
      {AudioEvent::kLatched, 1, 1},
      {AudioEvent::kLatched | AudioEvent::kRetrigger, 3, 1},
      {0, 3, 0},  // never triggered: the stop posts nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ssnd::log::Clear();
    AudioEvent* event = component->CreateEvent(oStringA("beep"), c.flags);
    ASSERT_NE(event, nullptr);
    // The names are copied, because the counts below go on using them after the event has been
    // released.
    const std::string start = event->FullName().Text();
    const std::string stop = event->StopName().Text();
    auto posts = [](const std::string& name) { return ssnd::log::CountOf(Line("PostEvent", {H(name.c_str())})); };
    for (int i = 0; i < 3; ++i) event->Play();
    EXPECT_EQ(posts(start), c.starts);
    // Stops are measured as a difference: an event without flags uses the same name for start and
    // stop, so its three plays are already in this count.
    size_t before = posts(stop);
    event->PostStop();
    EXPECT_EQ(posts(stop) - before, c.stops);
    if (c.flags & AudioEvent::kLatched) {
      // The stop has opened the latch, so this play posts once more. It also leaves the event
      // triggered for the release below.
      event->Play();
      EXPECT_EQ(posts(start), c.starts + 1) << "posts again";
      EXPECT_TRUE(event->IsTriggered());
    }
    before = posts(stop);
    // For the event without flags nothing is posted here either, as it never counts as triggered.
    event->Release();  // a triggered event posts its stop as it goes
    EXPECT_EQ(posts(stop) - before, c.stops);
  }
}

}  // namespace
