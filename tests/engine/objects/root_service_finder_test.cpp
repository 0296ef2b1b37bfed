// What an object without a parent finds past itself: the application's
// registry first, then the game root's own services, then those of the
// root's children in their order; nothing deeper, and nothing without a
// registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"
#include "engine/objects/root_service_finder.h"
#include "tests/engine/objects/object_fixture.h"

namespace root_finder_test {

// The service the objects offer, named by the tag in its data.
class FinderService {
 public:
  // InterfaceIdFor<FinderService>() needs this name; registering and looking up must go through
  // the same type to meet.
  static constexpr const char* kInterfaceName = "FinderService";
  explicit FinderService(const char* tag) : tag_(tag) {}
  const std::string& Tag() const { return tag_; }

 private:
  // Holds its own copy of the characters, so the tag stays valid however long the pointer given to
  // the constructor does.
  std::string tag_;
};

// Component and service in one object: creating it in a game object is enough for that object to
// offer the service.
class ServiceOffer final : public ComponentBase, public FinderService {
 public:
  // The data pointer is cast unchecked, so this type must be added with a ProbeData block, as Make
  // does.
  ServiceOffer(GameObject* owner, const void* data)
      : ComponentBase(owner, data), FinderService(static_cast<const object_test::ProbeData*>(data)->tag) {}
  // Handles both directions, passing clearing on so that the same call serves for offering the
  // service and for withdrawing it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<FinderService>(registry, this, clearing);
  }
};

// Asks for the service past its own object.
class ServiceSeeker final : public ComponentBase {
 public:
  using ComponentBase::ComponentBase;
  const FinderService* Found() const { return LookupInterface<FinderService>(); }
};

class Roots final : public IRootObjectProvider {
 public:
  // The handle is read at the time of the call, so a test may register the provider first and set
  // root afterwards.
  GameObjectHandle GetRootObject() const override { return root; }
  oNetObjectContext* GetNetContext() const override { return nullptr; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  GameObjectHandle root;
};

class RootServiceFinderTest : public object_test::ObjectWorld {
 protected:
  // A null tag means the object offers nothing. The seeker is added last in either case, because
  // FoundBy takes the last component.
  GameObjectHandle Make(const char* name, const char* tag, const GameObjectHandle& parent = GameObjectHandle()) {
    ObjectPrototype& prototype = Prototype(name, {});
    if (tag != nullptr) {
      object_test::ProbeData data = object_test::MakeProbe(tag);
      EXPECT_TRUE(prototype.AddComponent("ServiceOffer", &data, sizeof data));
    }
    const char byte = 0;
    EXPECT_TRUE(prototype.AddComponent("ServiceSeeker", &byte, 1));
    return Create(prototype, parent);
  }
  std::string FoundBy(const GameObjectHandle& object) {
    auto* seeker = static_cast<ServiceSeeker*>(GameObject::FromHandle(object)->Components().back());
    const FinderService* found = seeker->Found();
    // A missing service becomes a text of its own, so failures print what was found instead of a
    // null pointer.
    return found != nullptr ? found->Tag() : "(none)";
  }

  // The names must match the strings Make passes to AddComponent.
  ComponentType<ServiceOffer> offerType_{"ServiceOffer", 8};
  ComponentType<ServiceSeeker> seekerType_{"ServiceSeeker", 8};
};

TEST_F(RootServiceFinderTest, AnObjectWithoutAParentFindsTheRegistryTheRootThenTheRootsChildren) {
  struct Case {
    const char* name;
    bool inRegistry;
    const char* rootTag;
    const char* firstChildTag;
    const char* secondChildTag;
    const char* grandchildTag;
    const char* expected;
  };
  // Null tags switch an offer off without removing the object. In the third row First still exists
  // but offers nothing, so the search must move on to Second.
  const Case cases[] = {
      {"the registry before the root", true, "root", "first", nullptr, nullptr, "registry"},
      {"the root before its children", false, "root", "first", "second", nullptr, "root"},
      {"the first child that offers it", false, nullptr, nullptr, "second", nullptr, "second"},
      {"children in their order", false, nullptr, "first", "second", nullptr, "first"},
      {"no deeper than the children", false, nullptr, nullptr, nullptr, "grandchild", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRegistry registry;
    FinderService inRegistry("registry");
    if (c.inRegistry) registry.Register(InterfaceIdFor<FinderService>(), &inRegistry);
    Roots roots;
    // The cast registers the address of the interface part, which is what a lookup by this id is
    // going to use.
    registry.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&roots));
    RootServiceFinder finder(&registry);
    system_->SetGlobalFinder(&finder);

    // Creation order matters: the root must exist before its children, and First before Second,
    // because the expected result follows the order of the children.
    roots.root = Make("Root", c.rootTag);
    const GameObjectHandle first = Make("First", c.firstChildTag, roots.root);
    Make("Second", c.secondChildTag, roots.root);
    Make("Grandchild", c.grandchildTag, first);
    // Has no parent and offers nothing itself, so whatever it finds came through the finder.
    const GameObjectHandle outside = Make("Outside", nullptr);
    EXPECT_EQ(FoundBy(outside), c.expected);

    for (const GameObjectHandle& object : {outside, roots.root}) object.KillObject(0);
    // Waits for the count to reach zero, which includes the root's children although only the root
    // was killed, so that no object of this case remains for the next one.
    PassUntil([&] { return system_->ObjectCount() == 0; });
    // The finder is a local of this round, so the system must stop pointing at it before the round
    // ends.
    system_->SetGlobalFinder(&global_);
  }
}

TEST_F(RootServiceFinderTest, WithoutARegistryOrARootNothingIsFound) {
  RootServiceFinder none;
  system_->SetGlobalFinder(&none);
  EXPECT_EQ(FoundBy(Make("Outside", nullptr)), "(none)");

  ServiceRegistry registry;
  Roots roots;  // names no root
  registry.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&roots));
  RootServiceFinder rootless(&registry);
  system_->SetGlobalFinder(&rootless);
  // A child does offer the service here, but the provider's handle was left at its default, so the
  // finder has no root from which to reach it.
  Make("Child", "child", Make("Root", nullptr));
  EXPECT_EQ(FoundBy(Make("Outside", nullptr)), "(none)");
  // Restores the fixture's finder before the local ones are destroyed.
  system_->SetGlobalFinder(&global_);
}

}  // namespace root_finder_test
