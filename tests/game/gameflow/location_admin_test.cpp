// The location container's admin: the place and its star-system hold, the
// container state, objects made by prototype name at once or from the
// queue (only for ids whose record has no object), their parameters,
// placement, unit values and "CreateObjects" sequence; and the passive
// fixed container.
#include "game/gameflow/location_admin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/generic_params_component.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/interfaces/mining.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;
using location_test::PlaceAt;

// Uses only the low 25 bits, so or-ing in kBodyBits leaves the system part of the address as it
// is.
constexpr uint64_t kSystem = 0x0000001234567ull;
// Sets bits 55 and 57, well above kSystem. An address made of both names a body in kSystem, which
// lets the hold test tell a hold on the system part from one on the whole address.
constexpr uint64_t kBodyBits = uint64_t{5} << 55;

// What a created object is told: its placement, unit values and sequences.
class Made final : public ComponentBase, public IWorldTransform, public IAIUnitValues, public IStateMachineHost {
 public:
  static constexpr const char* kClassName = "LocationTestMade";
  Made(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The clearing flag is passed on unchanged, so one list of interfaces serves both directions.
  // The admin can reach this component through any of the three.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IWorldTransform>(registry, this, clearing);
    RegisterInterface<IAIUnitValues>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  // These three overrides record nothing. A placement made through one of them would therefore
  // show up in a test as a missing "place".
  void PlaceInFrame(const oMatrix44d&, const oMatrix44&) override {}
  void SetVelocity(const oVector4&) override {}
  void SetFromBody(const oVector4&, const oVector4&, const oMatrix44&, float, int32_t) override {}
  // Keeps the arguments beside the mark in the list, because the text alone could not show which
  // frame and location were given.
  void PlaceInFrameDouble(const GameObjectHandle& frame, const BodyFrameLocation& location) override {
    calls.push_back("place");
    frameObject = frame;
    placed = location;
  }
  void SetValueA(uint32_t value) override { calls.push_back("a=" + std::to_string(value)); }
  void SetValueB(uint32_t value) override { calls.push_back("b=" + std::to_string(value)); }
  // Compares the text and not the pointer, since the name arrives as a C string from another
  // place. Any other entry name is answered with false.
  bool HasEntry(const char* name) const override { return std::string(name) == "CreateObjects"; }
  // This call and the others that return false leave no entry in calls. Only RunSequence reports
  // success.
  bool GetMachine(BoundInterface&, const char*) override { return false; }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  // Writes all four names into one text, for example "run CreateObjects ThingMachine Begin->End",
  // so a single comparison covers the entry, the machine and both states.
  bool RunSequence(BoundInterface&, const char* entry, const char* machine, const char* from, const char* to) override {
    calls.push_back(std::string("run ") + entry + " " + machine + " " + from + "->" + to);
    return true;
  }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }

  std::vector<std::string> calls;
  GameObjectHandle frameObject;
  BodyFrameLocation placed;
};

// Parameter bits as a peer sends them: a table written to a stream.
struct Bits {
  // Params() reads its count and words from this field, so the Bits object has to stay alive while
  // its parameters are in use.
  oBitField field;
  ObjectParamBits Params() const { return {field.Count(), field.Words()}; }
};

// A null argument leaves its parameter out of the table altogether. An empty machine name is
// different: the parameter is written, with an empty text, and the sequence test needs both forms.
Bits ParamsWith(const char* machine, const BodyFrameLocation* location) {
  GenericParamTable table;
  if (machine != nullptr) *table.GetOrInsertText("StateMachine") = oStringA(machine);
  // The value is a new object holding its own copy of the location, so the table does not depend
  // on the caller's variable.
  if (location != nullptr) table.Set("Location", ParamValueRef(new BodyFrameLocationValue(*location)));
  Bits bits;
  oBitStream stream(bits.field, 0);
  table.WriteToStream(stream);
  // Sets the field's length to where writing stopped. Params() reports Count() as the number of
  // bits, so it must match what the table really wrote.
  bits.field.Resize(stream.Position());
  return bits;
}

// The component types are members, so they exist before SetUp makes objects from prototypes that
// name them, and they are destroyed only after TearDown has run.
class LocationAdminTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    // This component is named by a number behind a "#". The assertion at the end of SetUp checks
    // that it brought a LocationAdmin.
    Prototype("LocationContainer", {"#55033847"});
    // "Thing" can take parameters and records what it is told. "Bare" has no components, so it
    // shows what happens when every optional interface is absent.
    Prototype("Thing", {"GenericParamsComponent", Made::kClassName});
    Prototype("Bare", {});
    // This container is the first entry in made_, so the tests that count made_ start from 1 and
    // not from 0.
    container_ = Make("LocationContainer");
    admin_ = ComponentOf<LocationAdmin>(container_);
    ASSERT_NE(admin_, nullptr);
  }

  ComponentType<LocationAdmin> adminType_{LocationAdmin::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                          LocationAdmin::kClassKey};
  ComponentType<FixedLocationContainer> fixedType_{FixedLocationContainer::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                   FixedLocationContainer::kClassKey};
  ComponentType<GenericParamsComponent> paramsType_{"GenericParamsComponent", 8};
  ComponentType<Made> madeType_{Made::kClassName, 8};
  GameObjectHandle container_;
  LocationAdmin* admin_ = nullptr;
};

TEST_F(LocationAdminTest, ConstructionAnswersStateFourAndTheInterfacesAreRegistered) {
  GameObject* object = GameObject::FromHandle(container_);
  // The cast selects the interface's own part of the admin. With several base classes its address
  // can differ from admin_, so comparing with the plain pointer could fail.
  EXPECT_EQ(object->LookupInterface(InterfaceIdFor<ISpaceLocationAdmin>()), static_cast<ISpaceLocationAdmin*>(admin_));
  EXPECT_EQ(object->LookupInterface(InterfaceIdFor<ILocationContainer>()), static_cast<ILocationContainer*>(admin_));
  EXPECT_EQ(admin_->GetState(), 4);
  EXPECT_EQ(admin_->GetKindCode(), 0u);
  EXPECT_FALSE(admin_->IsFixed());
  // This container stores the state it is given. The fixed container at the end of the file
  // answers 4 whatever is set.
  admin_->SetState(9);
  EXPECT_EQ(admin_->GetState(), 9);
}

TEST_F(LocationAdminTest, SetLocationRenewsTheHoldOnTheSystemPartAndAnUnsetRecordDropsIt) {
  const BodyFrameLocation first = PlaceAt(kSystem | kBodyBits, 1.0, 2.0, 3.0);
  admin_->SetLocation(first);
  EXPECT_TRUE(admin_->GetLocation().Equals(first));
  EXPECT_TRUE(admin_->GetCurrentLocation().Equals(first));
  // The body bits are not part of the held address.
  EXPECT_EQ(kilnstar_.holds, (std::map<uint64_t, int>{{kSystem, 1}}));

  const BodyFrameLocation second = PlaceAt(kSystem + 1, 0.0, 0.0, 0.0);
  // The expected map has no entry for the first system. A move that took the new hold without
  // giving up the old one would leave two.
  admin_->SetLocation(second);
  EXPECT_EQ(kilnstar_.holds, (std::map<uint64_t, int>{{kSystem + 1, 1}}));

  admin_->SetLocation(BodyFrameLocation());
  EXPECT_FALSE(admin_->HoldsStarSystem());
  EXPECT_TRUE(kilnstar_.holds.empty());
  EXPECT_FALSE(admin_->GetLocation().IsSet());
}

TEST_F(LocationAdminTest, CreateObjectWithIdZeroAlwaysMakesAndGivesTheObjectItsParametersInOrder) {
  const BodyFrameLocation where = PlaceAt(kSystem, 10.0, 20.0, 30.0);
  const Bits bits = ParamsWith("ThingMachine", &where);
  // The last two arguments are the unit values: 7 must arrive as value A and 9 as value B.
  GameObjectHandle made = admin_->CreateObject(0, "Thing", bits.Params(), 7, 9);
  Keep(made);
  ASSERT_TRUE(made.IsSet());
  // The test never starts the object itself, so a state this far on shows that CreateObject has
  // already begun its start.
  EXPECT_GE(made.GetState(), NetObjectRecord::kAwaitingReadyToGoLive);
  Made* component = ComponentOf<Made>(made);
  ASSERT_NE(component, nullptr);
  // The order matters here: placement comes first, then both unit values, and the sequence last,
  // so the sequence runs on an object that is already placed and numbered.
  EXPECT_EQ(component->calls,
            (std::vector<std::string>{"place", "a=7", "b=9", "run CreateObjects ThingMachine Begin->End"}));
  // The location is given relative to the container that made the object, not to some global
  // frame.
  EXPECT_EQ(component->frameObject, container_);
  EXPECT_TRUE(component->placed.Equals(where));
  // The parameters arrived in the object's own table.
  auto* table = static_cast<GenericParamTable*>(
      GameObject::FromHandle(made)->LookupInterface(InterfaceIdFor<GenericParamTable>()));
  ASSERT_NE(table, nullptr);
  const oStringA* machine = PayloadOf<ParamText>(table->Get("StateMachine").Get());
  ASSERT_NE(machine, nullptr);
  EXPECT_STREQ(machine->Text(), "ThingMachine");

  Keep(admin_->CreateObject(0, "Thing", bits.Params(), 0, 0));
  // The container from SetUp and the two objects of this test make 1 + 2 = 3. Id 0 names no
  // record, so the second call is not refused as a repeat.
  EXPECT_EQ(made_.size(), 3u) << "a second object for id 0";
}

TEST_F(LocationAdminTest, WithoutAStateMachineParameterTheObjectStartsWithoutTheSequence) {
  struct Case {
    const char* machine;
  };
  // A missing parameter and an empty text must behave the same. Neither case passes a location, so
  // "place" is absent from the expected calls as well.
  for (const Case& c : {Case{nullptr}, Case{""}}) {
    SCOPED_TRACE(c.machine == nullptr ? "none" : "empty");
    const Bits bits = ParamsWith(c.machine, nullptr);
    GameObjectHandle made = admin_->CreateObject(0, "Thing", bits.Params(), 1, 2);
    Keep(made);
    Made* component = ComponentOf<Made>(made);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->calls, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_GE(made.GetState(), NetObjectRecord::kAwaitingReadyToGoLive);
  }
  // An object without optional interfaces is simply started.
  GameObjectHandle bare = admin_->CreateObject(0, "Bare", ParamsWith("M", nullptr).Params(), 0, 0);
  Keep(bare);
  EXPECT_TRUE(PassesUntil([&] { return bare.IsLive(); }));
}

TEST_F(LocationAdminTest, ANonzeroIdCreatesOnlyWhileItsRecordHasNoObject) {
  // Gives 0x700000044: 7 in the upper 32 bits and 0x44 in the lower. What counts for this test is
  // that it is not zero.
  const uint64_t id = (uint64_t{7} << 32) | 0x44u;
  GameObjectHandle made = admin_->CreateObject(id, "Bare", ObjectParamBits{}, 0, 0);
  Keep(made);
  ASSERT_TRUE(made.IsSet());
  EXPECT_EQ(made.GetId(), id);
  // The record of this id now has an object, so the call returns an unset handle instead of making
  // a second one.
  EXPECT_FALSE(admin_->CreateObject(id, "Bare", ObjectParamBits{}, 0, 0).IsSet());
  // Uses the next id, which has no object yet, so only the unknown prototype name can be the cause
  // of the unset handle.
  EXPECT_FALSE(admin_->CreateObject(id + 1, "NoSuchPrototype", ObjectParamBits{}, 0, 0).IsSet());
}

TEST_F(LocationAdminTest, QueuedObjectsAreMadeOnceAndAnExistingIdIsDroppedWithoutCreating) {
  const uint64_t existing = (uint64_t{7} << 32) | 0x10u;
  const uint64_t fresh = (uint64_t{7} << 32) | 0x11u;
  Keep(admin_->CreateObject(existing, "Bare", ObjectParamBits{}, 0, 0));
  const Bits bits = ParamsWith(nullptr, nullptr);
  // Queued as "Thing" although the existing object is a "Bare". If the queue wrongly replaced it,
  // a Made component would turn up at this id further down.
  admin_->QueueObject(existing, "Thing", bits.Params(), 1, 1);
  admin_->QueueObject(fresh, "Bare", bits.Params(), 1, 1);
  // A second queueing of an id overwrites its entry.
  admin_->QueueObject(fresh, "Thing", bits.Params(), 3, 4);
  // Three calls but two ids, so two entries. An id that already has an object is still queued; it
  // is dropped only when the queue is worked off.
  EXPECT_EQ(admin_->QueuedCount(), 2u);

  admin_->CreateQueuedObjects();
  EXPECT_EQ(admin_->QueuedCount(), 0u);
  // Working off the queue returns no handles, so the new object is looked up through the record of
  // its id.
  GameObjectHandle made = context_.FindOrCreateRecord(fresh, false);
  Keep(made);
  Made* component = ComponentOf<Made>(made);
  ASSERT_NE(component, nullptr) << "made from the overwritten entry";
  EXPECT_EQ(component->calls, (std::vector<std::string>{"a=3", "b=4"}));
  EXPECT_EQ(ComponentOf<Made>(context_.FindOrCreateRecord(existing, false)), nullptr);
  // The queue is empty by now. A second run must neither make the object again nor repeat its two
  // calls.
  admin_->CreateQueuedObjects();
  EXPECT_EQ(component->calls.size(), 2u);
}

TEST_F(LocationAdminTest, TheFixedContainerKeepsEveryPlaceAnswersFourAndCreatesNothing) {
  Prototype("Fixed", {"#750E7825"});
  GameObjectHandle fixed = Make("Fixed");
  auto* container = ComponentOf<FixedLocationContainer>(fixed);
  ASSERT_NE(container, nullptr);
  // The value is ignored: the next line still reads 4.
  container->SetState(3);
  EXPECT_EQ(container->GetState(), 4);
  EXPECT_TRUE(container->IsFixed());
  EXPECT_EQ(container->GetKindCode(), 1u);
  // Both places belong to the same system and both are kept as records. GetLocation answers with
  // the one set last.
  container->SetLocation(PlaceAt(kSystem, 1.0, 1.0, 1.0));
  container->SetLocation(PlaceAt(kSystem, 2.0, 2.0, 2.0));
  EXPECT_EQ(container->Records().size(), 2u);
  EXPECT_TRUE(container->GetLocation().Equals(PlaceAt(kSystem, 2.0, 2.0, 2.0)));
  // Id 0 would always make an object in the other container, so the unset handle here comes from
  // the container and not from the id.
  EXPECT_FALSE(container->CreateObject(0, "Bare", ObjectParamBits{}, 0, 0).IsSet());
  container->QueueObject(0, "Bare", ObjectParamBits{}, 0, 0);
  container->CreateQueuedObjects();
  // Only the container from SetUp and the fixed one are counted; neither the direct call nor the
  // queue added an object.
  EXPECT_EQ(made_.size(), 2u);
}

}  // namespace
