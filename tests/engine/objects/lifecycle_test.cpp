// The life of game objects: creation from prototypes, hook order, readiness
// phases, the go-live flag, lookups, pools and keys, kills (also from inside
// a hook) and teardown.
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <vector>

#include <atomic>
#include <thread>

#include "engine/objects/interface_part.h"
#include "engine/objects/object_array.h"
#include "object_fixture.h"
#include "src/core/app/profile_browser.h"
#include "src/core/text/symbol.h"

namespace {

using namespace object_test;
using Strings = std::vector<std::string>;

// Each step clears Events() before it acts, so an expected list is the whole sequence of that
// step, entries being a component's name and a hook or phase. A hook that is moved, dropped or run
// twice therefore breaks an exact list.
TEST_F(ObjectWorld, HooksRunInTheirOrderFromCreationToTeardown) {
  // The probe pool belongs to the fixture, so the test compares against the count found here and
  // not against fixed numbers. Creation must add two, one for A and one for B, and teardown must
  // come back to this count.
  const uint32_t pooledBefore = probeType_.Pool()->LiveCount();
  GameObjectHandle handle = Create(Prototype("Pair", {MakeProbe("A"), MakeProbe("B")}));
  ASSERT_TRUE(handle.IsSet());
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kConstructing);
  EXPECT_TRUE(handle.GetGoLiveFlag());
  // Creation finishes one component before it starts the next: A is constructed and gets hook 9
  // before B's constructor runs. From here on the hooks go in rounds over all components.
  EXPECT_EQ(Events(), (Strings{"A:ctor", "A:9", "B:ctor", "B:9"}));
  EXPECT_EQ(probeType_.Pool()->LiveCount(), pooledBefore + 2);
  EXPECT_STREQ(handle.GetDebugName().Text(),
               oStringA::FromFormat("Pair_0x%016llx", static_cast<unsigned long long>(handle.GetId())).Text());
  GameObject* object = GameObject::FromHandle(handle);

  Events().clear();
  object->GoLive();
  // GoLive runs hook 10 on every component before hook 11 on the first. No readiness phase appears
  // in the list, because the phases are polled by the pass and not by this call.
  EXPECT_EQ(Events(), (Strings{"A:10", "B:10", "A:11", "B:11"}));
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kAwaitingReadyToGoLive);
  Events().clear();
  system_->RunPass(0.016f);
  // One pass does everything here because both probes pass their phases at the first try. The
  // phases go component by component, p1 and p2 of A and then of B, while hooks 12 and 13 are
  // rounds: 13 starts only when every component has had 12.
  EXPECT_EQ(Events(), (Strings{"A:p1", "A:p2", "B:p1", "B:p2", "A:12", "B:12", "A:13", "B:13"}));
  EXPECT_TRUE(handle.IsLive());
  EXPECT_TRUE(object->IsActive());
  EXPECT_TRUE(object->IsSecondaryOn());
  for (ComponentBase* component : object->Components()) EXPECT_TRUE(component->MainThreadSynced());

  Events().clear();
  // The kill only changes the state; the object and its components stay until the next pass. That
  // is what lets a kill come from inside a hook.
  handle.KillObject(0);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kDying);
  EXPECT_TRUE(Events().empty()) << "teardown is the pass's";
  system_->RunPass(0.016f);
  // The directions differ by step: 14 and the destructors run from the last component to the
  // first, while 15, the phases and the clearing of hook 9 run from first to last. Every component
  // is still constructed while 14, 15 and the phases run.
  EXPECT_EQ(Events(), (Strings{"B:14", "A:14", "A:15", "B:15", "A:p3", "A:p4", "B:p3", "B:p4", "A:9-clear", "B:9-clear",
                               "B:dtor", "A:dtor"}));
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kNoObject);
  // The handle outlives the object. After the teardown it still answers, with the kNoObject state
  // and null for the object and its interfaces, so holders can ask it without knowing that the
  // object has gone.
  EXPECT_EQ(handle.GetObject(), nullptr);
  EXPECT_EQ(handle.LookupInterface(InterfaceIdFor<IGameObject>()), nullptr);
  EXPECT_EQ(probeType_.Pool()->LiveCount(), pooledBefore);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

TEST_F(ObjectWorld, PhasesArePolledInPairsAndCachedOnceTrue) {
  // A's phase 1 fails twice: the record stays 5 and becomes ready in the
  // pass where it passes; A's phase 1 runs three times, B's once.
  GameObjectHandle handle = Create(Prototype("Waits", {MakeProbe("A", 2), MakeProbe("B")}));
  GameObject::FromHandle(handle)->GoLive();
  system_->RunPass(0.016f);
  system_->RunPass(0.016f);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kAwaitingReadyToGoLive);
  system_->RunPass(0.016f);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kLive);
  // Events are not cleared before this point, so the lists cover all three passes. Pass one polls
  // A:p1 (fails), A:p2, B:p1 and B:p2; passes two and three poll only A:p1. A:p2 ran although A:p1
  // had just failed, and its result was kept on its own.
  EXPECT_EQ(EventsOf(":p1"), (Strings{"A:p1", "B:p1", "A:p1", "A:p1"}));
  EXPECT_EQ(EventsOf(":p2"), (Strings{"A:p2", "B:p2"}));

  // Teardown: phases 3 and 4 of every component in the same pass.
  Events().clear();
  handle.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(EventsOf(":p3"), (Strings{"A:p3", "B:p3"}));
  EXPECT_EQ(EventsOf(":p4"), (Strings{"A:p4", "B:p4"}));
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kNoObject);
}

// Phase 1 waits for phase 2 to have run once; phase 2 waits for a flag
// phase 1 sets. A strict barrier between the phases would never finish.
class Interlocked : public ComponentBase {
 public:
  Interlocked(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  bool ReadinessPhase1(ReadinessReporter& r) override {
    // The flag is set before the result is decided, so phase 2 finds it in the same pass even
    // though phase 1 reports not ready. In polling order: pass one gives p1 false and p2 true,
    // pass two gives p1 true.
    flag_ = true;
    return phase2Ran_ ? true : r.AddReasonText("phase 2 has not run");
  }
  bool ReadinessPhase2(ReadinessReporter& r) override {
    phase2Ran_ = true;
    return flag_ ? true : r.AddReasonText("no flag");
  }
  // The docking shutdown: phase 3 passes when the marker is 3, else sets 2;
  // phase 4 needs the marker at 2 and sets 3.
  bool ReadinessPhase3(ReadinessReporter& r) override {
    // Counts how often phase 3 is polled. The counter is static because the test reads it after
    // the component has been destroyed.
    ++teardownCalls;
    if (marker_ == 3) return true;
    marker_ = 2;
    return r.AddReasonText("marker");
  }
  bool ReadinessPhase4(ReadinessReporter& r) override {
    // Traced from marker 0: in pass one phase 3 sets 2 and fails, then phase 4 sees 2, sets 3 and
    // passes; in pass two phase 3 sees 3 and passes. This relies on a passed phase not being
    // polled again, since phase 4 would fail on 3.
    if (marker_ != 2) return r.AddReasonText("marker not 2");
    marker_ = 3;
    return true;
  }
  static int teardownCalls;

 private:
  bool flag_ = false;
  bool phase2Ran_ = false;
  int marker_ = 0;
};
int Interlocked::teardownCalls = 0;

TEST_F(ObjectWorld, InterlockedPhasesFinish) {
  // A ComponentType registers its class under the given name for as long as it lives, which is how
  // AddComponent's plain string leads to this class. The object has to be torn down before the
  // type leaves the scope.
  ComponentType<Interlocked> type("Interlocked", 2);
  ObjectPrototype& prototype = Prototype("Docking", {});
  ASSERT_TRUE(prototype.AddComponent("Interlocked"));
  GameObjectHandle handle = Create(prototype);
  GameObject::FromHandle(handle)->GoLive();
  EXPECT_LE(PassUntil([&] { return handle.IsLive(); }), 3);
  EXPECT_TRUE(handle.IsLive());
  Interlocked::teardownCalls = 0;
  handle.KillObject(0);
  // Exactly two passes: the first moves the marker from 0 to 3, the second lets phase 3 see it.
  // One pass would mean phase 3 was skipped or polled twice, more would mean that phase 4 no
  // longer follows phase 3 within a pass.
  EXPECT_EQ(PassUntil([&] { return handle.GetState() == NetObjectRecord::kNoObject; }), 2);
  EXPECT_EQ(Interlocked::teardownCalls, 2);
}

TEST_F(ObjectWorld, GoLiveFlagHoldsAReadyObject) {
  // The last argument withholds the go-live flag. The object still goes through GoLive and its
  // readiness phases, but stops at kReadyToGoLive, and neither a system pass nor a context update
  // moves it on.
  GameObjectHandle handle =
      factory_->CreateFromPrototype(Prototype("Held", {MakeProbe("A")}), true, GameObjectHandle(), false);
  EXPECT_FALSE(handle.GetGoLiveFlag());
  GameObject::FromHandle(handle)->GoLive();
  system_->RunPass(0.016f);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kReadyToGoLive);
  EXPECT_TRUE(EventsOf(":12").empty());
  context_->Update(0.016f);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kReadyToGoLive);
  // Raising the flag on an object that is already ready takes it live within this call: hooks 12
  // and 13 have run when it returns, with no further pass. Callers must expect activation code to
  // run under them here.
  handle.SetGoLiveFlag(true);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kLive);
  EXPECT_EQ(EventsOf(":12"), Strings{"A:12"});
  EXPECT_EQ(EventsOf(":13"), Strings{"A:13"});
}

struct IService {
  static constexpr const char* kInterfaceName = "IService";
  const char* where;
};

// Registers an IService named by its data; looks one up in its constructor.
class Provider : public ComponentBase {
 public:
  Provider(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The service keeps the data pointer itself and not a copy of the text, so the bytes must stay
    // valid and end in a zero for as long as the service is used.
    service_.where = static_cast<const char*>(data);
    // This lookup runs before the component has registered its own service, so it can't find
    // itself. In Child2 the component offers \"own\" but sees \"parent-new\" here, which shows
    // that the parent link is in place before components are constructed.
    auto* found = LookupInterface<IService>();
    seenInConstructor = found != nullptr ? found->where : "null";
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The clearing flag is passed straight through, so the same method both announces the service
    // and takes it back, and the two can't name different interfaces or addresses.
    RegisterInterface<IService>(registry, &service_, clearing);
  }
  std::string seenInConstructor;

 private:
  IService service_;
};

class Overrides final : public ComponentBase, public IInterfaceOverrides {
 public:
  Overrides(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The class has two bases, and the IInterfaceOverrides part need not start at the address of
    // the component. The cast hands over the address of that part, which is the one a reader of
    // the interface will use.
    RegisterInterface<IInterfaceOverrides>(registry, static_cast<IInterfaceOverrides*>(this), clearing);
  }
  void* FindOverride(InterfaceId id) const override {
    // Null for any other id means no override, so the lookup goes on to the ordinary places. The
    // const_cast is needed because the method is const while the result is a plain void pointer.
    return id == InterfaceIdFor<IService>() ? const_cast<IService*>(&service_) : nullptr;
  }

 private:
  IService service_{"override"};
};

// Records the data each instance was made with.
class DataSeer : public ComponentBase {
 public:
  DataSeer(GameObject* owner, const void* data) : ComponentBase(owner, data) { seen.push_back(data); }
  // Static, so the test can read what the constructors received without reaching into the
  // components. It holds bare pointers and survives from one run to the next, which is why the
  // test clears it first.
  static inline std::vector<const void*> seen;
};

TEST_F(ObjectWorld, AComponentWithoutDataGetsNoDataPointer) {
  // An entry without bytes is followed by one with: the first must not be
  // handed a pointer it would read the second's bytes through.
  static ComponentType<DataSeer> seerType("DataSeer", 4);  // outlives the objects made here
  DataSeer::seen.clear();
  ObjectPrototype prototype("Seers");
  const uint64_t value = 0x1122334455667788ull;
  ASSERT_TRUE(prototype.AddComponent("DataSeer"));
  ASSERT_TRUE(prototype.AddComponent("DataSeer", &value, sizeof(value)));
  ASSERT_TRUE(Create(prototype, GameObjectHandle()).IsSet());
  ASSERT_EQ(DataSeer::seen.size(), 2u);
  EXPECT_EQ(DataSeer::seen[0], nullptr);
  ASSERT_NE(DataSeer::seen[1], nullptr);
  uint64_t copy = 0;
  // The data arrives as untyped bytes, so the value is copied out and not read through a uint64_t
  // pointer, which would assume an alignment that the data pointer does not promise.
  std::memcpy(&copy, DataSeer::seen[1], sizeof(copy));
  EXPECT_EQ(copy, value);
}

// Builds one object for each place a service can come from and checks which wins: an override
// first, then the object's own registrations, then its ancestors, and the global registry last.
TEST_F(ObjectWorld, LookupsGoOverrideOwnAncestorsGlobal) {
  ComponentType<Provider> providerType("Provider", 4);
  ComponentType<Overrides> overridesType("Overrides", 2);
  IService global{"global"};
  auto build = [&](const char* name, std::vector<const char*> provides, bool withOverride, GameObjectHandle parent) {
    // Each prototype is held through a unique_ptr, so its address stays the same when the vector
    // grows. The objects built from earlier prototypes can go on using them while later calls add
    // more.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* where : provides) {
      // The length is strlen plus one so that the ending zero is stored as well; Provider reads
      // the data as a C string and would otherwise run past its end.
      EXPECT_TRUE(prototypes_.back()->AddComponent("Provider", where, static_cast<uint32_t>(strlen(where) + 1)));
    }
    if (withOverride) {
      EXPECT_TRUE(prototypes_.back()->AddComponent("Overrides"));
    }
    return Create(*prototypes_.back(), parent);
  };
  auto lookup = [](const GameObjectHandle& handle) {
    // ProvideInterface is the wide query that climbs the ancestors and falls back to the global
    // registry. The object's LookupInterface answers from its own registrations alone, as the
    // check on the child below shows.
    auto* found = GameObject::FromHandle(handle)->ProvideInterface<IService>();
    return std::string(found != nullptr ? found->where : "null");
  };

  GameObjectHandle bare = build("Bare", {}, false, GameObjectHandle());
  EXPECT_EQ(lookup(bare), "null");
  global_.Register(InterfaceIdFor<IService>(), &global);
  EXPECT_EQ(lookup(bare), "global");
  GameObjectHandle parent = build("Parent", {"parent-old", "parent-new"}, false, GameObjectHandle());
  EXPECT_EQ(lookup(parent), "parent-new") << "the newest registration wins";
  GameObjectHandle child = build("Child", {}, false, parent);
  EXPECT_EQ(lookup(child), "parent-new");
  // A child's component finds the parent's service in its constructor.
  GameObjectHandle child2 = build("Child2", {"own"}, false, parent);
  // Child2 was built with a single component, so index 0 is the Provider and the downcast is
  // valid. With more components the index would have to follow the order of the AddComponent
  // calls.
  auto* provider = static_cast<Provider*>(GameObject::FromHandle(child2)->Components()[0]);
  EXPECT_EQ(provider->seenInConstructor, "parent-new");
  EXPECT_EQ(lookup(child2), "own");
  GameObjectHandle overridden = build("Overridden", {"own"}, true, parent);
  // This object has its own provider, a providing parent and the global service all at once, so
  // the result shows that the override is asked before any of them, even though its component was
  // added last.
  EXPECT_EQ(lookup(overridden), "override");
  // The object's own query stays its own.
  EXPECT_EQ(GameObject::FromHandle(child)->LookupInterface(InterfaceIdFor<IService>()), nullptr);

  // Handle forms: guarded from state 5, live only at 8.
  GameObject* object = GameObject::FromHandle(child2);
  // One service through three gates. While the object is being constructed only the plain form
  // answers; after GoLive the guarded form answers too; the live form stays null until the pass
  // has taken the object live.
  EXPECT_EQ(child2.GetInterface<IService>(), nullptr);
  EXPECT_NE(child2.GetInterfacePlain<IService>(), nullptr);
  object->GoLive();
  EXPECT_NE(child2.GetInterface<IService>(), nullptr);
  EXPECT_EQ(child2.GetLiveInterface<IService>(), nullptr);
  system_->RunPass(0.016f);
  EXPECT_NE(child2.GetLiveInterface<IService>(), nullptr);
  // The types go with the test: their components first.
  for (const GameObjectHandle& h : {bare, parent, child, child2, overridden}) h.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

// Objects another machine announces are built through the prototype's
// replication factory on a record the letter set up. A subsidiary's record
// names its parent: its object hangs under the parent's object before its
// components are made (they find the parent's services in their
// constructors); a top-level record's object hangs nowhere.
TEST_F(ObjectWorld, AnObjectBuiltForASubsidiaryRecordHangsUnderItsParentsObject) {
  ComponentType<Provider> providerType("Provider", 4);
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Hub"));
  // The sizes count the ending zero: 4 for \"hub\" and 6 for \"spoke\". Provider reads these bytes
  // as C strings in its constructor.
  ASSERT_TRUE(prototypes_.back()->AddComponent("Provider", "hub", 4));
  const ObjectPrototype& hub = *prototypes_.back();
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Spoke"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("Provider", "spoke", 6));
  const ObjectPrototype& spoke = *prototypes_.back();
  const GameObjectHandle parent = factory_->CreateFromPrototype(hub, false, GameObjectHandle());
  ASSERT_TRUE(parent.IsSet());

  struct Case {
    const char* name;
    bool subsidiary;
    const char* seenInConstructor;
  };
  // Both cases run the same code and differ only in the parent set on the record. The service seen
  // in the constructor tells them apart: \"hub\" from the parent, or null, since nothing is
  // registered globally.
  for (const Case& c : {Case{"subsidiary", true, "hub"}, Case{"top-level", false, "null"}}) {
    SCOPED_TRACE(c.name);
    IDProvider& ids = context_->GetIdProvider();
    ASSERT_TRUE(ids.CanAllocate());
    const GameObjectHandle record = context_->FindOrCreateRecord(ids.AllocateId(), false);
    // The parent goes onto the record before the factory runs. Set afterwards, it would come too
    // late for the component's constructor, which looks up the parent's service.
    if (c.subsidiary) record.SetParent(parent);
    // The factory builds on the record it is given and makes no new one, so the same handle leads
    // to the object afterwards.
    oNetObject* made = factory_->NetFactoryFor(spoke)->Create(record);
    ASSERT_NE(made, nullptr);
    GameObject* object = GameObject::FromHandle(record);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Parent(), c.subsidiary ? GameObject::FromHandle(parent) : nullptr);
    EXPECT_EQ(static_cast<Provider*>(object->Components()[0])->seenInConstructor, c.seenInConstructor);
    record.KillObject(0);
  }
  parent.KillObject(0);
  // The pass has to finish every kill before the test ends, because providerType is a local and
  // its components must be gone before it is.
  system_->RunPass(0.016f);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

TEST_F(ObjectWorld, PoolsLimitCreationAndKeysFindFactories) {
  struct Key {
    const char* name;
    uint32_t key;
  } keys[] = {{"WaitSomeRealTime", 0x89497541u},
              {"WaitForRootGameObjectToGoLive", 0x011645DFu},
              {"InputManager", 0x7A6B4C10u},
              {"ShipPhysicsComponent", 0x37D34E8Fu},
              {"ShipControl", 0x6BEBD8DAu}};
  // The keys are spelled out as numbers, so a change to the hash shows up here even if registering
  // and looking up still agree with each other.
  for (const Key& k : keys) EXPECT_EQ(ClassKeyOf(k.name), k.key) << k.name;

  {
    // Blocks of two, at most one block: the third is null until one goes.
    ComponentType<Probe> limited("LimitedProbe", 2, 1);
    ASSERT_TRUE(limited.IsRegistered());
    // Registered as LimitedProbe and found as limitedprobe, so the key does not depend on the case
    // of the letters.
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, ClassKeyOf("limitedprobe")),
              static_cast<ClassDescriptor*>(&limited));
    ProbeData data = MakeProbe("L");
    ComponentBase* a = limited.Create(nullptr, &data);
    ComponentBase* b = limited.Create(nullptr, &data);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(limited.Create(nullptr, &data), nullptr);
    EXPECT_EQ(a->GetClassTypeId(), ComponentType<Probe>::TypeIdOfClass());
    EXPECT_EQ(a->GetObjectSize(), sizeof(Probe));
    // Destroying a component gives its place back to the pool, which is what makes the next Create
    // succeed. These components have no owner object, so the test must destroy b and c itself
    // before their type goes.
    a->Destroy();
    ComponentBase* c = limited.Create(nullptr, &data);
    EXPECT_NE(c, nullptr);
    b->Destroy();
    c->Destroy();
    // A constant key of the type's own.
    ComponentType<Probe> constant("PlanetColoursComponent", 1, FixedPool::kUnlimitedBlocks, 0xCA91D2F9u);
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, 0xCA91D2F9u), static_cast<ClassDescriptor*>(&constant));
  }
  // The inner scope has ended, so the type is gone and its name no longer finds anything. The
  // registry must not keep a pointer to a descriptor that has been destroyed.
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, ClassKeyOf("LimitedProbe")), nullptr);

  // An unknown class and a component whose pool is empty are skipped with a
  // line naming the prototype; the object still goes live.
  LogLines log;
  ComponentType<Probe> tiny("TinyProbe", 1, 1);
  ProbeData data = MakeProbe("T");
  // Takes the only place in TinyProbe's pool, so the prototype's own TinyProbe can't be made
  // later. It belongs to no object and is destroyed by hand at the end.
  ComponentBase* hog = tiny.Create(nullptr, &data);
  ObjectPrototype& prototype = Prototype("Partial", {MakeProbe("A")});
  // Adding an unknown class succeeds, because the name is only resolved when an object is created.
  // The failure shows up there as a log line and not as a refused prototype.
  ASSERT_TRUE(prototype.AddComponent("NoSuchComponent"));
  ASSERT_TRUE(prototype.AddComponent("TinyProbe", &data, sizeof(data)));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  // Three entries were added and only A was made. The skipped ones leave no null slots in the
  // list, so code that walks the components needs no check for them.
  EXPECT_EQ(object->Components().size(), 1u);
  EXPECT_EQ(log.CountContaining("Prototype Partial: unknown component class NoSuchComponent"), 1u);
  EXPECT_EQ(log.CountContaining("Prototype Partial: component TinyProbe could not be created"), 1u);
  object->GoLive();
  system_->RunPass(0.016f);
  EXPECT_TRUE(handle.IsLive());
  hog->Destroy();
}

TEST_F(ObjectWorld, ObjectsComeFromTheirPool) {
  // 64-bit figure of the object and of its pool element.
  EXPECT_EQ(sizeof(GameObject), 704u);
  EXPECT_EQ(system_->ObjectPool().ElementSize(), FixedPool::StoredElementSize(sizeof(GameObject)));
  GameObjectHandle handle = Create(Prototype("One", {}));
  EXPECT_EQ(system_->ObjectCount(), 1u);
  EXPECT_TRUE(system_->ObjectPool().Contains(handle.GetObject()));
}

TEST_F(ObjectWorld, IdsAreLocalOrFromBlocksAndWithIdOnlyOnEmptyRecords) {
  LogLines log;
  ObjectPrototype& prototype = Prototype("Ided", {});
  // The second argument chooses a local id. The first local id is 0x0000000100000000, while the
  // first one taken from a block is 0x0000000200000000, so the two kinds do not collide here.
  GameObjectHandle local = factory_->CreateFromPrototype(prototype, true, GameObjectHandle());
  EXPECT_EQ(local.GetId(), 0x0000000100000000ull);
  GameObjectHandle shared = factory_->CreateFromPrototype(prototype, false, GameObjectHandle());
  EXPECT_EQ(shared.GetId(), 0x0000000200000000ull);
  EXPECT_TRUE(shared.HasLocalAuthority());

  GameObjectHandle made = factory_->CreateObjectWithId(prototype, 0x0000000500000001ull, GameObjectHandle());
  EXPECT_EQ(made.GetId(), 0x0000000500000001ull);
  // The record already has an object, so the second call returns an empty handle and leaves the
  // first object in place. The log line names both the refused prototype and the object that holds
  // the id.
  EXPECT_FALSE(factory_->CreateObjectWithId(prototype, 0x0000000500000001ull, GameObjectHandle()).IsSet());
  EXPECT_EQ(log.CountContaining("Cannot create Ided on Ided_0x0000000500000001"), 1u);

  // No block source and no block at hand: an empty handle and a line.
  oNetObjectContext offline;
  // This system's context was given no source of ids. Creation with a shared id fails with an
  // empty handle, while the local form on the last line still works, since local ids need no
  // block.
  GameObjectSystem offlineSystem(offline);
  ObjectFactory offlineFactory(offlineSystem);
  EXPECT_FALSE(offlineFactory.CreateFromPrototype(prototype, false, GameObjectHandle()).IsSet());
  EXPECT_EQ(log.CountContaining("Cannot create Ided: no object id can be allocated"), 1u);
  EXPECT_TRUE(offlineFactory.CreateFromPrototype(prototype, true, GameObjectHandle()).IsSet());
}

// Kills its own object from its activation hook.
class SelfKiller : public Probe {
 public:
  using Probe::Probe;
  void OnActivated() override {
    // The base hook runs first so that K:12 is recorded before the kill. The line after the kill
    // still uses this component, which is valid only because a kill frees nothing until a later
    // pass.
    Probe::OnActivated();
    GetOwnerHandle().KillObject(7);
    Record("after-kill");
  }
};

TEST_F(ObjectWorld, AKillFromAHookWaitsForTheNextPass) {
  ComponentType<SelfKiller> type("SelfKiller", 2);
  ObjectPrototype& prototype = Prototype("Doomed", {MakeProbe("A")});
  ProbeData killer = MakeProbe("K");
  ASSERT_TRUE(prototype.AddComponent("SelfKiller", &killer, sizeof(killer)));
  ProbeData last = MakeProbe("Z");
  // Z stands after the killer in component order. Its missing Z:12 proves that activation stopped
  // at the kill, and its Z:dtor proves that a component that was never activated is destroyed all
  // the same.
  ASSERT_TRUE(prototype.AddComponent("Probe", &last, sizeof(last)));
  GameObjectHandle handle = Create(prototype);
  GameObject::FromHandle(handle)->GoLive();
  system_->RunPass(0.016f);
  // The kill stopped the activation after the killer; nothing was freed.
  EXPECT_EQ(EventsOf(":12"), (Strings{"A:12", "K:12"}));
  EXPECT_EQ(Events().back(), "K:after-kill");
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kDying);
  EXPECT_NE(handle.GetObject(), nullptr);
  system_->RunPass(0.016f);
  EXPECT_EQ(handle.GetState(), NetObjectRecord::kNoObject);
  EXPECT_EQ(EventsOf(":dtor"), (Strings{"Z:dtor", "K:dtor", "A:dtor"}));
}

TEST_F(ObjectWorld, ChildrenDieFirstAndCyclesAreRefused) {
  LogLines log;
  GameObjectHandle parent = Create(Prototype("Parent", {MakeProbe("P")}));
  GameObjectHandle child = Create(Prototype("Child", {MakeProbe("C")}), parent);
  GameObjectHandle grandchild = Create(Prototype("Grandchild", {MakeProbe("G")}), child);
  GameObject* p = GameObject::FromHandle(parent);
  GameObject* g = GameObject::FromHandle(grandchild);
  EXPECT_EQ(g->GetRoot(), p);
  // Three parents are refused: the object itself, its own descendant (the chain would run parent,
  // child, grandchild and back to parent) and an object of another system. Each refusal logs one
  // line, hence the count of three, and leaves the tree as it was.
  EXPECT_FALSE(p->SetParent(p));
  EXPECT_FALSE(p->SetParent(g));
  oNetObjectContext otherContext;
  GameObjectSystem otherSystem(otherContext);
  ObjectFactory otherFactory(otherSystem);
  GameObjectHandle stranger = otherFactory.CreateFromPrototype(Prototype("Stranger", {}), true, GameObjectHandle());
  EXPECT_FALSE(GameObject::FromHandle(stranger)->SetParent(p));
  EXPECT_EQ(log.CountContaining("SetParent of "), 3u);
  EXPECT_EQ(p->Parent(), nullptr);
  EXPECT_EQ(g->GetRoot(), p);

  for (const GameObjectHandle& h : {parent, child, grandchild}) GameObject::FromHandle(h)->GoLive();
  system_->RunPass(0.016f);
  Events().clear();
  // Killing the parent marks the whole subtree as dying within the call. The next pass then works
  // from the deepest object upwards, so a child can still rely on its parent while it deactivates
  // and is destroyed.
  parent.KillObject(0);
  EXPECT_EQ(child.GetState(), NetObjectRecord::kDying);
  EXPECT_EQ(grandchild.GetState(), NetObjectRecord::kDying);
  system_->RunPass(0.016f);
  EXPECT_EQ(EventsOf(":14"), (Strings{"G:14", "C:14", "P:14"}));
  EXPECT_EQ(EventsOf(":dtor"), (Strings{"G:dtor", "C:dtor", "P:dtor"}));
  EXPECT_EQ(parent.GetState(), NetObjectRecord::kNoObject);
}

TEST_F(ObjectWorld, PreKillSubscribersSeeTheHandle) {
  struct Seen {
    std::vector<ObjectId> ids;
  };
  // A class declared inside a function can't use the function's ordinary locals, so the record of
  // calls is static. It is cleared first because a static keeps its contents if the test is run
  // again in the same process.
  static Seen seen;
  seen.ids.clear();
  class Invoker final : public UpdatePassInvoker {
   public:
    void Invoke(ComponentUpdateSystem&, const void* argument) const override {
      const auto* preKill = static_cast<const ObjectPreKill*>(argument);
      seen.ids.push_back(preKill->handle->GetId());
      (*preKill->scratch)[1] = 2;
    }
  };
  static const Invoker invoker;
  SubscriberSlot slot;
  ASSERT_NE(SubscriberSlot::Subscribe(slot, gObjectLogicPreKillHub, invoker), nullptr);
  GameObjectHandle handle = Create(Prototype("Watched", {}));
  handle.KillObject(0);
  // No pass has run yet, so the subscriber was called from inside KillObject, while the handle
  // still gave the object's id.
  EXPECT_EQ(seen.ids, std::vector<ObjectId>{handle.GetId()});
  // The slot is a local that is linked to the hub by Subscribe, so it has to be taken off before
  // the function returns.
  SubscriberSlot::Unsubscribe(slot, gObjectLogicPreKillHub, invoker);
  system_->RunPass(0.016f);
}

struct IBeacon {
  static constexpr const char* kInterfaceName = "IBeacon";
  int strength = 5;
};

// Offers IBeacon through an interface part; the part destroys the component.
class Beacon final : public ComponentBase {
 public:
  Beacon(GameObject* owner, const void* data) : ComponentBase(owner, data), part_(this) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The registered address is that of the part and not of the component. Whoever looks up
    // IBeacon therefore gets a pointer into the part and can reach the owning component through
    // it.
    RegisterInterface<IBeacon>(registry, &part_, clearing);
  }
  InterfacePart<IBeacon>& Part() { return part_; }

 private:
  InterfacePart<IBeacon> part_;
};

class Catalogue final : public IPrototypeSource {
 public:
  explicit Catalogue(const ObjectPrototype* prototype) : prototype_(prototype) {}
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    // Null is the answer for an unknown name. Spawn turns it into an empty handle and one log
    // line, as the \"Nothing\" case shows.
    return name == prototype_->Name() ? prototype_ : nullptr;
  }

 private:
  const ObjectPrototype* prototype_;
};

TEST_F(ObjectWorld, SpawnersFindPrototypesByNameAndPartsReachTheirComponent) {
  ComponentType<Beacon> type("Beacon", 2);
  ObjectPrototype& prototype = Prototype("Buoy", {});
  ASSERT_TRUE(prototype.AddComponent("Beacon"));
  Catalogue catalogue(&prototype);
  ObjectFactory spawner(*system_, &catalogue);
  LogLines log;
  EXPECT_FALSE(spawner.Spawn("Nothing", true, GameObjectHandle()).IsSet());
  EXPECT_EQ(log.CountContaining("Cannot spawn Nothing"), 1u);
  GameObjectHandle buoy = spawner.Spawn("Buoy", true, GameObjectHandle());
  ASSERT_TRUE(buoy.IsSet());
  // The downcast is valid because Beacon registered its InterfacePart under this interface. The
  // plain form of the query is needed, since this object never goes live.
  auto* beacon = static_cast<InterfacePart<IBeacon>*>(buoy.GetInterfacePlain<IBeacon>());
  ASSERT_NE(beacon, nullptr);
  EXPECT_EQ(beacon->GetInterfaceId(), InterfaceIdFor<IBeacon>());
  EXPECT_EQ(beacon->strength, 5);
  EXPECT_EQ(beacon->Component(), GameObject::FromHandle(buoy)->Components()[0]);
  const uint32_t live = type.Pool()->LiveCount();
  buoy.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(type.Pool()->LiveCount(), live - 1);
}

TEST(ObjectArrayTest, RemoveHandleKeepsTheOrder) {
  oNetObjectContext context;
  GameObjectHandle a = context.FindOrCreateRecord(0x200000001ull, false);
  GameObjectHandle b = context.FindOrCreateRecord(0x200000002ull, false);
  std::vector<GameObjectHandle> handles = {a, b, a, GameObjectHandle(), b, a};
  // RemoveHandle moves the kept handles forward and returns the new end, and erase cuts off the
  // rest. Here {a, b, a, empty, b, a} becomes {b, empty, b}: an empty handle is a value like the
  // others and is not taken for a match.
  handles.erase(ObjectArray::RemoveHandle(handles.begin(), handles.end(), a), handles.end());
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(handles[0], b);
  EXPECT_FALSE(handles[1].IsSet());
  EXPECT_EQ(handles[2], b);
}

TEST_F(ObjectWorld, HandlesAreCopiedOnOtherThreadsWhileObjectsDie) {
  std::vector<GameObjectHandle> handles;
  for (int i = 0; i < 32; ++i) handles.push_back(Create(Prototype("Shared", {MakeProbe("S")})));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&handles, &stop, t] {
      std::vector<GameObjectHandle> mine;
      uint32_t i = static_cast<uint32_t>(t);
      while (!stop.load(std::memory_order_relaxed)) {
        // The threads only read the shared vector, and the main thread does not change its size
        // until they have been joined. What they compete for is the records behind the handles,
        // which are copied and released while the objects die.
        mine.push_back(handles[i % handles.size()]);
        // Keeps up to 16 handles alive for a while, so that releases also happen well after the
        // copy and at times when the object may already be gone.
        if (mine.size() > 16) mine.erase(mine.begin());
        GameObjectHandle copy = mine.back();
        copy.Release();
        ++i;
      }
    });
  }
  for (GameObjectHandle& handle : handles) {
    handle.KillObject(0);
    system_->RunPass(0.016f);
    context_->Update(0.016f);
  }
  stop = true;
  // Joining comes before the last checks because each thread's own handles go away with it. After
  // that the vector here holds the remaining references, and clearing it lets the update drop
  // every record.
  for (std::thread& thread : threads) thread.join();
  for (const GameObjectHandle& handle : handles) EXPECT_EQ(handle.GetState(), NetObjectRecord::kNoObject);
  EXPECT_EQ(system_->ObjectCount(), 0u);
  handles.clear();
  context_->Update(0.016f);
  EXPECT_EQ(context_->RecordCount(), 0u);
}

}  // namespace

namespace {

using namespace object_test;

// Registers replicated members in hook 10 (one address twice), marks one
// outside gathering (refused) and one while the object gathers as
// authority.
class Replicated final : public ComponentBase {
 public:
  Replicated(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterVariables(MessageDispatcher& dispatcher) override {
    // The same address is added twice on purpose and counts twice: three entries of 32 bits make
    // the 96 fixed bits that the test expects, with heading_ at index 2.
    dispatcher.AddVariable(&speed_);
    dispatcher.AddVariable(&speed_);
    dispatcher.AddVariable(&heading_);
  }
  // markedOutside_ starts true and markedInside_ false, the opposite of what the hooks should
  // store, so a hook that never ran can't pass for a correct result.
  void OnActivated() override { markedOutside_ = GetNetObjectService()->MarkChanged(&heading_); }
  void GatherChangesAsAuthority() override {
    ++gathered_;
    // The value is set before the mark, so the new state carries 7 and not the old value.
    heading_ = 7;
    markedInside_ = GetNetObjectService()->MarkChanged(&heading_);
  }
  float speed_ = 0.0f;
  uint32_t heading_ = 0;
  bool markedOutside_ = true;
  bool markedInside_ = false;
  int gathered_ = 0;
};

TEST_F(ObjectWorld, VariablesAreRecordedByTheObjectsDispatcher) {
  ComponentType<Replicated> type("Replicated", 2);
  ObjectPrototype& prototype = Prototype("Mover", {});
  ASSERT_TRUE(prototype.AddComponent("Replicated"));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  auto* component = static_cast<Replicated*>(object->Components()[0]);
  // The owner services resolve once the object completed its registry.
  EXPECT_EQ(component->GetNetObjectService(), &object->Dispatcher());
  ASSERT_NE(component->GetGameObjectService(), nullptr);
  GameObjectHandle viaService;
  component->GetGameObjectService()->GetHandle(viaService);
  EXPECT_EQ(viaService, handle);
  object->GoLive();
  // Both registrations of one address take part in the layout.
  ASSERT_EQ(object->Dispatcher().Variables().size(), 3u);
  EXPECT_EQ(object->FixedBits(), 96u);
  system_->RunPass(0.016f);
  ASSERT_TRUE(handle.IsLive());
  EXPECT_FALSE(component->markedOutside_);
  // Offline the object is its own authority: it gathers as authority, and
  // the marked member's value and change bit land in the new state.
  object->StartChangeState();
  EXPECT_EQ(component->gathered_, 1);
  EXPECT_TRUE(component->markedInside_);
  const ChangeState* state = object->CurrentState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->sequence, 1u);
  // Bit 2 is heading_, the third registration after the two of speed_. The whole word is compared,
  // so a change bit set for speed_ would fail as well.
  EXPECT_EQ(state->mask.Words()[0], 1u << 2);
  const ReplicatedVariable* heading = object->FindVariable(&component->heading_);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(BitReader::ReadBits(state->fixed.Words(), heading->Slot(), 32), 7u);
  EXPECT_FALSE(object->Dispatcher().MarkChanged(&component->speed_ + 1));
  handle.KillObject(0);
  system_->RunPass(0.016f);
}

// A fixed-size value type of another layer: 40 bits, each value refused
// when its top byte is 0xFF.
class FortyBits final : public ReplicatedValueType {
 public:
  uint32_t SizeInBits() const override { return 40; }
  void Write(oBitStream& stream, const void* member) const override {
    stream.SetPendingWidth(40).WriteUInt64(*static_cast<const uint64_t*>(member));
  }
  bool Read(oBitStream& stream, void* member) const override {
    const uint64_t value = stream.SetPendingWidth(40).ReadUInt64();
    // The value has 40 bits, so shifting by 32 leaves its top byte. The check comes before the
    // store, which means that a refused value leaves the member untouched.
    if ((value >> 32) == 0xFF) return false;
    *static_cast<uint64_t*>(member) = value;
    return true;
  }
  ReplicatedSnapshot* MakeSnapshot(oBitStream& stream, void* member, uint32_t) const override {
    struct Swap final : ReplicatedSnapshot {
      uint64_t* member;
      uint64_t value;
      // Applying swaps and does not just assign, so after the call the snapshot holds the member's
      // former value. The value was read from the stream when the snapshot was made; the member
      // changes only here.
      void Apply() override { std::swap(*member, value); }
    };
    auto* snapshot = new Swap();
    snapshot->member = static_cast<uint64_t*>(member);
    snapshot->value = stream.SetPendingWidth(40).ReadUInt64();
    return snapshot;
  }
  const char* TypeName() const override { return "FortyBits"; }
};

class OtherLayers final : public ComponentBase {
 public:
  OtherLayers(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterVariables(MessageDispatcher& dispatcher) override {
    // Static, so the type object is still valid after this method returns, for as long as a
    // variable made from it may call it.
    static const FortyBits forty;
    fortyIndex_ = dispatcher.AddVariable(forty, &forty_);
    tagsIndex_ = dispatcher.AddVariable(oStringA("T_StringContainer"), &tags_, sizeof(tags_));
    // By kind name, a known address gives back its first index and no second entry. This differs
    // from the plain AddVariable used in Replicated, where one address added twice makes two
    // entries.
    again_ = dispatcher.AddVariable(oStringA("T_StringContainer"), &tags_, sizeof(tags_));
    unknownIndex_ = dispatcher.AddVariable(oStringA("T_NoSuchKind"), &unknown_, sizeof(unknown_));
  }
  uint64_t forty_ = 0x1234567890ull;
  std::vector<oSymbol> tags_;
  uint32_t unknown_ = 0;
  // All start at 99, a value that no registration here returns, so an index that was never
  // assigned can't be mistaken for 0, 1 or 2.
  uint32_t fortyIndex_ = 99, tagsIndex_ = 99, again_ = 99, unknownIndex_ = 99;
};

TEST_F(ObjectWorld, OtherLayersTypesAndKindsBecomeTheObjectsVariables) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  struct ReleaseSymbols {
    // Releases the symbol table even when an ASSERT leaves the test early. Declared before the
    // component type and the handles, it is destroyed after them, so the table outlasts the
    // symbols they use.
    ~ReleaseSymbols() { oSymbolTable::ReleaseGlobal(); }
  } releaseSymbols;
  ComponentType<OtherLayers> type("OtherLayers", 2);
  ObjectPrototype& prototype = Prototype("Layered", {});
  ASSERT_TRUE(prototype.AddComponent("OtherLayers"));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  auto* component = static_cast<OtherLayers*>(object->Components()[0]);
  object->GoLive();
  // The typed member and the tag list reach the object; an address held
  // already answers its index; an unknown kind is recorded only.
  EXPECT_EQ(component->fortyIndex_, 0u);
  EXPECT_EQ(component->tagsIndex_, 1u);
  EXPECT_EQ(component->again_, 1u);
  EXPECT_EQ(component->unknownIndex_, 2u);
  // The dispatcher holds three entries but the object only two variables, because the unknown kind
  // has nothing that could write or read it. Only the 40-bit member counts as fixed size; the tag
  // list is not part of FixedBits.
  ASSERT_EQ(object->Dispatcher().Variables().size(), 3u);
  EXPECT_EQ(object->Dispatcher().IndexOf(&component->unknown_), 2);
  ASSERT_EQ(object->Variables().size(), 2u);
  EXPECT_EQ(object->FixedBits(), 40u);
  ReplicatedVariable* forty = object->FindVariable(&component->forty_);
  ReplicatedVariable* tags = object->FindVariable(&component->tags_);
  ASSERT_NE(forty, nullptr);
  ASSERT_NE(tags, nullptr);
  EXPECT_STREQ(tags->TypeName(), "T_StringContainer");
  EXPECT_EQ(object->FindVariable(&component->unknown_), nullptr);

  // The tag list: a compact count and each symbol's text, read whole or
  // not at all.
  component->tags_ = {oSymbol(oStringA("miner")), oSymbol(oStringA("")), oSymbol(oStringA("trader"))};
  uint32_t words[64] = {};
  oBitStream out(words, sizeof(words) * 8);
  tags->Write(out);
  forty->Write(out);
  const uint32_t written = out.Position();
  const std::vector<oSymbol> sent = component->tags_;
  component->tags_.clear();
  component->forty_ = 0;
  // The reading stream ends exactly at the written bits, so a reader that takes too much fails,
  // and the later check on the position catches one that takes too little. Values must be read in
  // the order they were written, tags first.
  oBitStream in(words, written);
  ReplRef<PendingValue> pendingTags = tags->ReadPending(in);
  ReplRef<PendingValue> pendingForty = forty->ReadPending(in);
  ASSERT_TRUE(pendingTags);
  ASSERT_TRUE(pendingForty);
  EXPECT_EQ(in.Position(), written);
  // ReadPending decodes without touching the component; the members change only with Apply. This
  // split lets a message be read to its end and dropped as a whole if a later part is bad.
  EXPECT_TRUE(component->tags_.empty());
  pendingTags->Apply();
  pendingForty->Apply();
  EXPECT_EQ(component->tags_, sent);
  EXPECT_EQ(component->forty_, 0x1234567890ull);

  // A count the bits left cannot hold, and a typed value cut short.
  uint32_t claim[4] = {};
  oBitStream overlong(claim, sizeof(claim) * 8);
  overlong.ApplyFlag(oBitStream::kCompact);
  overlong.WriteUInt32(1000);
  // The stream claims 1000 entries but has only 64 bits after the count, less than one bit for
  // each. The reader has to refuse on the count alone and not trust it.
  oBitStream claimIn(claim, overlong.Position() + 64);
  EXPECT_FALSE(tags->ReadPending(claimIn));
  // One bit short of the 40 that the value needs.
  oBitStream shortIn(words, 39);
  EXPECT_FALSE(forty->ReadPending(shortIn));
  EXPECT_EQ(component->tags_, sent);

  component->tags_.clear();
  handle.KillObject(0);
  system_->RunPass(0.016f);
}

// The profiler's view: its node and its node list as the two profile kinds.
class ProfileMembers final : public ComponentBase {
 public:
  ProfileMembers(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterVariables(MessageDispatcher& dispatcher) override {
    dispatcher.AddVariable(oStringA("ProfileNodeData"), &view_.current, sizeof(view_.current));
    dispatcher.AddVariable(oStringA("oArray<ProfileNodeData>"), &view_.nodes, sizeof(view_.nodes));
  }
  ProfileView view_;
};

TEST_F(ObjectWorld, TheProfileKindsReadBackWholeOrNotAtAll) {
  ComponentType<ProfileMembers> type("ProfileMembers", 2);
  ObjectPrototype& prototype = Prototype("Profiled", {});
  ASSERT_TRUE(prototype.AddComponent("ProfileMembers"));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  auto* component = static_cast<ProfileMembers*>(object->Components()[0]);
  object->GoLive();
  ReplicatedVariable* node = object->FindVariable(&component->view_.current);
  ReplicatedVariable* nodes = object->FindVariable(&component->view_.nodes);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(nodes, nullptr);
  EXPECT_STREQ(node->TypeName(), "ProfileNodeData");
  EXPECT_STREQ(nodes->TypeName(), "oArray<ProfileNodeData>");

  ProfileView& view = component->view_;
  view.current = {oStringA("Frame"), 1, 16000};
  view.nodes.Append({oStringA("Render"), 3, 9000});
  view.nodes.Append({oStringA(""), 0, 0});
  // Chosen for their size: 70000 does not fit in 16 bits and 4000000000 is beyond a signed 32-bit
  // number, so a field that is narrowed or read as signed fails the comparison. The entry above
  // covers the empty name and zeros.
  view.nodes.Append({oStringA("Physics"), 70000, 4000000000u});
  const ProfileView sent = view;
  // Taken while the list is full and compared twice: it must differ after the list has been
  // emptied and match again once the pending values are applied. Snapshots are thus compared by
  // content.
  const ReplRef<ValueSnapshot> before = nodes->Snapshot();
  uint32_t words[64] = {};
  oBitStream out(words, sizeof(words) * 8);
  node->Write(out);
  nodes->Write(out);
  const uint32_t written = out.Position();
  view.current = ProfileNodeData();
  view.nodes = oArray<ProfileNodeData>();
  EXPECT_FALSE(before->Equals(*nodes->Snapshot()));
  oBitStream in(words, written);
  ReplRef<PendingValue> pendingNode = node->ReadPending(in);
  ReplRef<PendingValue> pendingNodes = nodes->ReadPending(in);
  ASSERT_TRUE(pendingNode);
  ASSERT_TRUE(pendingNodes);
  EXPECT_EQ(in.Position(), written);
  pendingNode->Apply();
  pendingNodes->Apply();
  EXPECT_EQ(view.current, sent.current);
  ASSERT_EQ(view.nodes.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(view.nodes[i], sent.nodes[i]) << i;
  EXPECT_TRUE(before->Equals(*nodes->Snapshot()));

  // Cut short anywhere, a node or a list is refused and the members keep
  // their values; so is a count or a name length the bits left cannot hold.
  for (uint32_t bits : {0u, 31u, 40u, written - 1}) {
    SCOPED_TRACE(bits);
    oBitStream cut(words, bits);
    ReplRef<PendingValue> a = node->ReadPending(cut);
    // The list is read only if the node was, because after a failed read the stream does not stand
    // at the start of the list.
    ReplRef<PendingValue> b = a ? nodes->ReadPending(cut) : ReplRef<PendingValue>();
    EXPECT_FALSE(a && b);
  }
  uint32_t claim[4] = {};
  oBitStream overlong(claim, sizeof(claim) * 8);
  overlong.ApplyFlag(oBitStream::kCompact);
  overlong.WriteUInt32(1000);
  oBitStream claimIn(claim, overlong.Position() + 64);
  EXPECT_FALSE(nodes->ReadPending(claimIn));
  uint32_t longName[4] = {0xFFFFFFFFu, 0, 0, 0};
  oBitStream nameIn(longName, 128);
  EXPECT_FALSE(node->ReadPending(nameIn));
  EXPECT_EQ(view.current, sent.current);
  EXPECT_EQ(view.nodes.Count(), 3u);

  handle.KillObject(0);
  system_->RunPass(0.016f);
}

TEST_F(ObjectWorld, ASystemGoingDownDismantlesTheObjectsLeft) {
  const uint32_t before = probeType_.Pool()->LiveCount();
  GameObjectHandle live = Create(Prototype("Left", {MakeProbe("A"), MakeProbe("B")}));
  GameObject::FromHandle(live)->GoLive();
  system_->RunPass(0.016f);
  // Its phase 1 fails 100 times, so this object is still waiting when the system goes. It must be
  // dismantled as well, but having never been activated it gets no hook 14, which is why no W:14
  // is expected.
  GameObjectHandle waiting = Create(Prototype("Waiting", {MakeProbe("W", 100)}));
  GameObject::FromHandle(waiting)->GoLive();
  Events().clear();
  system_.reset();
  EXPECT_EQ(probeType_.Pool()->LiveCount(), before);
  EXPECT_EQ(EventsOf(":14"), (Strings{"B:14", "A:14"}));
  EXPECT_EQ(live.GetState(), NetObjectRecord::kNoObject);
  EXPECT_EQ(waiting.GetObject(), nullptr);
}

TEST_F(ObjectWorld, ASystemGoingDownTakesChildrenBeforeTheirParents) {
  // Several trees, so that no order of the system's own keeping passes by
  // chance; a second child shows siblings go in their order.
  const std::vector<std::string> families = {"1", "2", "3", "4"};
  for (const std::string& f : families) {
    const GameObjectHandle parent = Create(Prototype(("P" + f).c_str(), {MakeProbe(("P" + f).c_str())}));
    const GameObjectHandle child = Create(Prototype(("C" + f).c_str(), {MakeProbe(("C" + f).c_str())}), parent);
    const GameObjectHandle grandchild = Create(Prototype(("G" + f).c_str(), {MakeProbe(("G" + f).c_str())}), child);
    const GameObjectHandle second = Create(Prototype(("S" + f).c_str(), {MakeProbe(("S" + f).c_str())}), parent);
    for (const GameObjectHandle& h : {parent, child, grandchild, second}) GameObject::FromHandle(h)->GoLive();
  }
  system_->RunPass(0.016f);
  Events().clear();
  system_.reset();
  // Each family is checked by itself, since the order between separate trees is left open. Within
  // a family the order is fixed: grandchild, child, second child, parent.
  for (const std::string& f : families) {
    Strings ofFamily;
    for (const std::string& e : Events()) {
      const bool hook = e.ends_with(":14") || e.ends_with(":dtor");
      // Names are one letter and the family number, so the comparison starts at position 1 and
      // includes the colon. For family 1 it looks for \"1:\" in \"G1:14\".
      if (hook && e.compare(1, f.size() + 1, f + ":") == 0) ofFamily.push_back(e);
    }
    // The whole family deactivates before any of it goes.
    EXPECT_EQ(ofFamily, (Strings{"G" + f + ":14", "C" + f + ":14", "S" + f + ":14", "P" + f + ":14", "G" + f + ":dtor",
                                 "C" + f + ":dtor", "S" + f + ":dtor", "P" + f + ":dtor"}))
        << "family " << f;
  }
}

// A child's service that an ancestor's component borrows while it is
// active and gives back when it deactivates (as a tool in the root's
// machine holds the galaxy's requests): the child must not go with a loan
// out.
int gLoansOut = 0;
std::vector<int> gLoansAtLenderDtor;
class Lender final : public ComponentBase {
 public:
  Lender(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Stores the number of open loans at the moment the lender is destroyed. The test expects a
  // single 0; a 1 would mean that the child was destroyed before its parent's borrower had been
  // stopped.
  ~Lender() override { gLoansAtLenderDtor.push_back(gLoansOut); }
};
class Borrower final : public ComponentBase {
 public:
  Borrower(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void OnActivated() override { ++gLoansOut; }
  void OnDeactivated() override { --gLoansOut; }
};

TEST_F(ObjectWorld, TearingDownWhatIsLeftStopsEveryObjectBeforeAnyGoes) {
  ComponentType<Lender> lenderType("Lender", 2);
  ComponentType<Borrower> borrowerType("Borrower", 2);
  gLoansOut = 0;
  gLoansAtLenderDtor.clear();
  ObjectPrototype& rootPrototype = Prototype("Root", {});
  // The borrower sits in the root and the lender in the child. Children go first, so stopping and
  // destroying one object at a time would destroy the lender with the loan still out; only
  // stopping all of them first gives 0.
  ASSERT_TRUE(rootPrototype.AddComponent("Borrower", nullptr, 0));
  ObjectPrototype& childPrototype = Prototype("Galaxy", {});
  ASSERT_TRUE(childPrototype.AddComponent("Lender", nullptr, 0));
  const GameObjectHandle root = Create(rootPrototype);
  const GameObjectHandle child = Create(childPrototype, root);
  GameObject::FromHandle(root)->GoLive();
  GameObject::FromHandle(child)->GoLive();
  system_->RunPass(0.016f);
  ASSERT_EQ(gLoansOut, 1);
  // A kill that never finished (its phases given no time) and a live tree
  // beside it: both go at once.
  const GameObjectHandle other = Create(Prototype("Other", {MakeProbe("O", 0, 0, 100)}));
  GameObject::FromHandle(other)->GoLive();
  system_->RunPass(0.016f);
  other.KillObject(0);
  system_->RunPass(0.016f);
  ASSERT_EQ(system_->ObjectCount(), 3u);

  system_->TearDownAll();
  EXPECT_EQ(gLoansAtLenderDtor, std::vector<int>{0});
  EXPECT_EQ(gLoansOut, 0);
  EXPECT_EQ(system_->ObjectCount(), 0u);
  for (const GameObjectHandle& h : {root, child, other}) EXPECT_EQ(h.GetState(), NetObjectRecord::kNoObject);
  EXPECT_EQ(EventsOf(":dtor"), (Strings{"O:dtor"}));
  // Nothing is left for the system's own going.
  Events().clear();
  system_.reset();
  EXPECT_TRUE(Events().empty());
}

// A component whose stop runs the test's hook (a kill, an object made).
std::function<void()> gOnStop;
class StopHook final : public ComponentBase {
 public:
  StopHook(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void OnDeactivated() override {
    // Objects with this component may also be stopped while no test has set a hook, and calling an
    // empty std::function throws.
    if (gOnStop) gOnStop();
  }
};

TEST_F(ObjectWorld, WhatATeardownKillsOrMakesGoesTooAndNoListKeepsAFreedObject) {
  ComponentType<StopHook> hookType("StopHook", 2);
  ObjectPrototype& hooked = Prototype("Hooked", {});
  ASSERT_TRUE(hooked.AddComponent("StopHook", nullptr, 0));
  ObjectPrototype& plain = Prototype("Plain", {});
  const GameObjectHandle stopper = Create(hooked);
  const GameObjectHandle victim = Create(plain);
  GameObject::FromHandle(stopper)->GoLive();
  GameObject::FromHandle(victim)->GoLive();
  system_->RunPass(0.016f);
  ASSERT_TRUE(GameObject::FromHandle(stopper)->IsActive());
  bool made = false;
  gOnStop = [&] {
    // The victim is itself part of the teardown under way, so this kill hits an object that the
    // system may already have on a list. It must neither be torn down twice nor be left on a list
    // after it is freed.
    victim.KillObject(0);
    // Makes one object only, however often the hook runs, so the teardown has a fixed amount of
    // extra work to find.
    if (!made) {
      made = true;
      Create(plain);
    }
  };
  system_->TearDownAll();
  // The hook refers to locals of this test, so it is emptied before they go out of scope and
  // before any later stop could call it.
  gOnStop = nullptr;
  EXPECT_TRUE(made);
  EXPECT_EQ(system_->ObjectCount(), 0u) << "the object made while the others stopped went too";
  // New objects take the freed ones' places: the passes after must leave
  // them alone rather than finish a kill of what stood there before.
  std::vector<GameObjectHandle> fresh;
  // Three objects were freed (the stopper, the victim and the one made in the hook), so four new
  // ones are enough to take up all of their places in the pool.
  for (int i = 0; i < 4; ++i) {
    fresh.push_back(Create(plain));
    GameObject::FromHandle(fresh.back())->GoLive();
  }
  system_->RunPass(0.016f);
  system_->RunPass(0.016f);
  EXPECT_EQ(system_->ObjectCount(), 4u);
  for (const GameObjectHandle& h : fresh) EXPECT_NE(h.GetState(), NetObjectRecord::kNoObject);
}

}  // namespace
