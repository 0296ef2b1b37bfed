// Readiness reasons and their texts, interface waits, the readiness text an
// object stores.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/objects/interface_wait.h"
#include "engine/objects/readiness_reporter.h"
#include "object_fixture.h"

namespace {

using namespace object_test;

// Checks how waiting reasons become text and how that text reaches readers. A reporter built with
// true collects reasons and one built with false stays empty, but appending answers false in both,
// so a caller can return the answer as "not ready". The interface tests place a Waiter component
// in a small parent and child world, register plain addresses in the registries and compare which
// object the text names. The object test instead lets system passes run until a waiting object
// stores and logs its joined reasons, then reads that text from other threads while it is
// rewritten.
TEST(ReadinessReporterTest, ReasonsJoinOnlyBetweenReasonsAndEveryAppendAnswersFalse) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so each row has to carry its
    // arguments inside its own lambda.
    bool (*append)(ReadinessReporter&);
    const char* text;
  } cases[] = {
      {"plain", [](ReadinessReporter& r) { return r.AddReasonText("A"); }, "A"},
      {"container of one", [](ReadinessReporter& r) { return r.AppendContainerWait("m_potencyMap", 1); },
       "Waiting for container 'm_potencyMap' with 1 element."},
      {"empty container", [](ReadinessReporter& r) { return r.AppendContainerWait("m_liveObjects", 0); },
       "Waiting for container 'm_liveObjects' with 0 elements."},
      {"container of two", [](ReadinessReporter& r) { return Reason::WaitingForContainer(r, 2, "m_spaceShips"); },
       "Waiting for container 'm_spaceShips' with 2 elements."},
      {"still referenced", [](ReadinessReporter& r) { return r.AddStillReferenced(); },
       "This object is still referenced by some other part of code."},
      {"main thread", [](ReadinessReporter& r) { return ReportText::Append(r, 0); },
       "Waiting to synchronise with thread: Main"},
      {"other thread", [](ReadinessReporter& r) { return ReportText::Append(r, 5); },
       "Waiting to synchronise with thread: Other"},
      {"unknown thread", [](ReadinessReporter& r) { return ReportText::Append(r, 6); },
       "Waiting to synchronise with thread: <unknown>"},
      {"one frame", [](ReadinessReporter& r) { return r.AddReasonText(Reason::OneFrame()); },
       "Waiting for a single frame to give something else time to sort itself out, which probably indicates an "
       "opportunity to improve the code logic."},
      {"phase members",
       [](ReadinessReporter& r) { return r.AddReason(Reason::PhaseMembers(3, "ObjectProcessFORShift")); },
       "Waiting for 3 members of phase ObjectProcessFORShift"},
      {"item data", [](ReadinessReporter& r) { return r.AppendItemDataWait("Hull", "ShipHull_01"); },
       "Waiting for ItemData Hull (ShipHull_01)"},
      {"formatted", [](ReadinessReporter& r) { return r.AppendFormat("%u of %s", 4u, "x"); }, "4 of x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadinessReporter collecting(true);
    EXPECT_FALSE(c.append(collecting));
    EXPECT_STREQ(collecting.Text().Text(), c.text);
    // The second append shows where the separator goes: the text is exactly "A" after one reason
    // and "A\n---\nB" after two, with nothing before the first or after the last.
    EXPECT_FALSE(collecting.AddReasonText("B"));
    EXPECT_EQ(std::string(collecting.Text().Text()), std::string(c.text) + "\n---\nB");
    // A quiet reporter must give the same answer as a collecting one, or turning the text off
    // would change whether something counts as ready.
    ReadinessReporter quiet(false);
    EXPECT_FALSE(c.append(quiet));
    EXPECT_TRUE(quiet.Text().IsEmpty());
  }
  // strlen leaves out the terminator, so these pin the exact wording by its length; a changed word
  // has to change the number too.
  EXPECT_EQ(strlen("This object is still referenced by some other part of code."), 59u);
  EXPECT_EQ(strlen(Reason::OneFrame()), 141u);
}

// Stands in for a real interface: kInterfaceName supplies the name seen in the texts, and the test
// tells instances apart by address, so value is not read.
struct IGalaxy {
  static constexpr const char* kInterfaceName = "IGalaxy";
  int value = 0;
};

class Waiter : public ComponentBase {
 public:
  Waiter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Returns the answer and the text together. The reporter is local, so repeated calls start from
  // an empty text and no separator appears between table rows.
  ReadinessResult Wait(const InterfaceRef<IGalaxy>& ref) {
    ReadinessReporter reporter(true);
    ReadinessResult result;
    // Passing *this makes this component's object the place where the search for the offering
    // object begins.
    result.ready = AppendInterfaceWait<IGalaxy>(reporter, *this, ref);
    result.reason = reporter.Text();
    return result;
  }
};

class InterfaceWaitTest : public ObjectWorld {
 protected:
  // Makes the name "Waiter" known to prototypes; AddComponent("Waiter") in the tests relies on
  // this member existing first.
  ComponentType<Waiter> waiterType_{"Waiter", 2};
};

TEST_F(InterfaceWaitTest, TheWaitNamesTheObjectThatOffersTheInterface) {
  ObjectPrototype& rootPrototype = Prototype("Root", {});
  ASSERT_TRUE(rootPrototype.AddComponent("Waiter"));
  GameObjectHandle root = Create(rootPrototype);
  GameObject* object = GameObject::FromHandle(root);
  ASSERT_NE(object, nullptr);
  // Index 0 is the Waiter because the prototype was made with no probes and had one component
  // added. The cast is unchecked, so adding another component before it would break this.
  auto* waiter = static_cast<Waiter*>(object->Components()[0]);
  ObjectPrototype& childPrototype = Prototype("Child", {});
  ASSERT_TRUE(childPrototype.AddComponent("Waiter"));
  // Passing root as the parent is what gives the child rows a way upwards.
  GameObject* child = GameObject::FromHandle(Create(childPrototype, root));
  auto* childWaiter = static_cast<Waiter*>(child->Components()[0]);

  // Two instances, so that the address in a reference tells whether it points at the root object's
  // implementation or at the global one.
  IGalaxy galaxy;
  IGalaxy global;
  global_.Register(InterfaceIdFor<IGalaxy>(), &global);
  InterfaceRef<IGalaxy> unresolved;
  InterfaceRef<IGalaxy> boundToNull;
  boundToNull.ref = ServiceRef();
  // The reference is filled by hand with the same address that the root object registers below.
  // The child registers no IGalaxy itself, so from there the match is found one level up.
  InterfaceRef<IGalaxy> onRoot;
  onRoot.ref.id = ServiceRef::kResolved;
  onRoot.ref.pointer = &galaxy;
  object->Registry().Register(InterfaceIdFor<IGalaxy>(), &galaxy);
  // No object offers this address; it is registered in the global registry alone. The text then
  // falls back to naming the topmost object above the waiter, which is Root for the child.
  InterfaceRef<IGalaxy> onGlobal;
  onGlobal.ref.id = ServiceRef::kResolved;
  onGlobal.ref.pointer = &global;

  struct Case {
    const char* name;
    Waiter* waiter;
    const InterfaceRef<IGalaxy>* ref;
    const char* text;
  } cases[] = {
      {"unresolved", waiter, &unresolved, "Waiting for interface IGalaxy that isn't bound"},
      {"resolved to null", waiter, &boundToNull, "Waiting for interface IGalaxy that isn't bound"},
      {"offered by the object", waiter, &onRoot, "Waiting for interface IGalaxy on game object Root"},
      {"found upwards from a child", childWaiter, &onRoot, "Waiting for interface IGalaxy on game object Root"},
      {"global: the root above", childWaiter, &onGlobal, "Waiting for interface IGalaxy on game object Root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadinessResult result = c.waiter->Wait(*c.ref);
    EXPECT_FALSE(result.ready);
    EXPECT_STREQ(result.reason.Text(), c.text);
  }

  // Through a handle: named by its description once the object is going
  // live and offers the interface.
  ReadinessReporter reporter(true);
  // This form takes a handle and no reference. The object has already registered the interface,
  // yet the answer is "isn't bound" until GoLive has been called, so registration alone is not
  // enough.
  AppendInterfaceWait<IGalaxy>(reporter, root);
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IGalaxy that isn't bound");
  object->GoLive();
  // Without clearing, the next reason would be joined to the first by the separator and the exact
  // comparison would fail.
  reporter.Clear();
  AppendInterfaceWait<IGalaxy>(reporter, root);
  EXPECT_STREQ(reporter.Text().Text(),
               "Waiting for interface IGalaxy on game object Root 0x0000000100000000 State=AwaitingReadyToGoLive");
  // A default handle refers to no object and still yields a usable text instead of failing.
  EXPECT_STREQ(WaitTextHandle<IGalaxy>(GameObjectHandle()).Text(), "Waiting for interface IGalaxy that isn't bound");
  // Name and id have to map both ways, since texts are made from the name while registries are
  // searched by id.
  EXPECT_STREQ(InterfaceNames::NameOf(InterfaceIdFor<IGalaxy>()), "IGalaxy");
  EXPECT_EQ(InterfaceNames::IdOf("IGalaxy"), InterfaceIdFor<IGalaxy>());
  reporter.Clear();
  // The service wait names the object alone, with neither the interface nor the state that the
  // handle form above adds.
  reporter.AppendServiceWait(root);
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for object Root");
}

TEST_F(ObjectWorld, AWaitingObjectStoresItsReasonsEveryReportPeriod) {
  // Has to exist before the passes run so that the report line is captured.
  LogLines log;
  // Two components each waiting in phase 1 for a long time.
  GameObjectHandle handle = Create(Prototype("Slow", {MakeProbe("A", 100), MakeProbe("B", 100)}));
  GameObject* object = GameObject::FromHandle(handle);
  object->GoLive();
  // Going live stores nothing by itself; the text appears once enough pass time has built up.
  EXPECT_TRUE(object->ReadinessText().IsEmpty());
  // Two passes of one second add up to 2.0, still short of the 2.9 second period, so the text
  // stays empty. The third brings the sum to 3.0 and triggers the report.
  system_->RunPass(1.0f);
  system_->RunPass(1.0f);
  EXPECT_TRUE(object->ReadinessText().IsEmpty());
  system_->RunPass(1.0f);  // past 2.9 s
  EXPECT_STREQ(object->ReadinessText().Text(), "A waits in phase 1\n---\nB waits in phase 1");
  EXPECT_EQ(log.CountContaining("Slow is not ready:\nA waits in phase 1\n---\nB waits in phase 1"), 1u);
  // With the period raised to 10 seconds, the five further passes add 5 seconds and no second
  // report comes due, so the count below stays at one.
  system_->SetReportPeriod(10.0f);
  for (int i = 0; i < 5; ++i) system_->RunPass(1.0f);
  EXPECT_EQ(log.CountContaining("Slow is not ready"), 1u);

  // Readers on other threads always get a whole text.
  object->StoreReadinessText("short");
  // Both are atomic because the reader threads use them while this thread is still writing texts.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Takes the text into a local first, so that the comparison works on one reading and not
        // on two that could differ.
        oStringA text = object->ReadinessText();
        std::string s = text.Text();
        // The two possible texts have 5 and 200 characters, so the length of one combined with the
        // contents of the other would match neither and be counted.
        if (s != "short" && s != std::string(200, 'x')) torn.fetch_add(1);
      }
    });
  }
  // Even rounds store the long text and odd rounds the short one, so each store changes the
  // length.
  for (int i = 0; i < 2000; ++i)
    object->StoreReadinessText(i % 2 ? oStringA("short") : oStringA(std::string(200, 'x').c_str()));
  // Must come before the joins, since the readers loop until they see it. The joins in turn must
  // finish before the captured locals go out of scope and before torn is read.
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// These tags carry nothing but a name. Registering an address under a tag's id offers it under the
// interface name that the reporter's own methods look for.
struct RigTag {
  static constexpr const char* kInterfaceName = "IKinematicRig";
};
struct ItemsTag {
  static constexpr const char* kInterfaceName = "IItemDatabase";
};
struct RenderingTag {
  static constexpr const char* kInterfaceName = "IRenderingService";
};

TEST_F(InterfaceWaitTest, TheNamedWaitsTestTheirWordAndSearchWhereTheySay) {
  ObjectPrototype& rootPrototype = Prototype("Root", {});
  GameObjectHandle root = Create(rootPrototype);
  GameObject* object = GameObject::FromHandle(root);
  ObjectPrototype& childPrototype = Prototype("Child", {});
  ASSERT_TRUE(childPrototype.AddComponent("Waiter"));
  GameObject* child = GameObject::FromHandle(Create(childPrototype, root));
  ASSERT_NE(child, nullptr);
  // The waiter sits in the child, so a search that begins at its own object and one that begins at
  // the root can give different results.
  const Waiter& waiter = *static_cast<Waiter*>(child->Components()[0]);
  // Only the addresses matter. stranger is registered nowhere and plays an implementation that no
  // object offers.
  int rig = 0, items = 0, rendering = 0, stranger = 0;
  object->Registry().Register(InterfaceIdFor<RigTag>(), &rig);
  object->Registry().Register(InterfaceIdFor<ItemsTag>(), &items);
  child->Registry().Register(InterfaceIdFor<RenderingTag>(), &rendering);
  // Sets the id word and the pointer independently, so rows can combine values that contradict
  // each other and show which of the two a wait looks at.
  auto ref = [](InterfaceId id, void* pointer) {
    ServiceRef r(id);
    r.pointer = pointer;
    return r;
  };
  using Append = bool (ReadinessReporter::*)(const ComponentBase&, const ServiceRef&);
  struct Case {
    const char* name;
    Append append;
    // The rows show three different tests. The rig wait needs a pointer that some object offers.
    // The items wait goes by a nonzero id word and finds Root even with a null pointer. The
    // resolved rendering wait needs kResolved, so id 9 with a good pointer still reads as not
    // bound.
    ServiceRef ref;
    const char* text;
  } cases[] = {
      {"rig bound", &ReadinessReporter::AppendIKinematicRigWait4, ref(5, &rig),
       "Waiting for interface IKinematicRig on game object Root"},
      {"rig without implementation", &ReadinessReporter::AppendIKinematicRigWait4, ref(ServiceRef::kResolved, nullptr),
       "Waiting for interface IKinematicRig that isn't bound"},
      {"rig nobody offers", &ReadinessReporter::AppendIKinematicRigWait4, ref(5, &stranger),
       "Waiting for interface IKinematicRig that isn't bound"},
      {"items by id, from the root", &ReadinessReporter::AppendIItemDatabaseWait, ref(7, nullptr),
       "Waiting for interface IItemDatabase on game object Root"},
      {"items with id word 0", &ReadinessReporter::AppendIItemDatabaseWait, ref(0, &items),
       "Waiting for interface IItemDatabase that isn't bound"},
      {"rendering from the root misses the child's", &ReadinessReporter::AppendRenderingServiceRefWait,
       ref(7, &rendering), "Waiting for interface IRenderingService that isn't bound"},
      {"rendering resolved", &ReadinessReporter::AppendRenderingInterfaceWait, ref(ServiceRef::kResolved, &rendering),
       "Waiting for interface IRenderingService on game object Child"},
      {"rendering not resolved", &ReadinessReporter::AppendRenderingInterfaceWait, ref(9, &rendering),
       "Waiting for interface IRenderingService that isn't bound"},
      {"an interface no type named", &ReadinessReporter::AppendILocationManagerWait, ref(7, &items),
       "Waiting for interface ILocationManager that isn't bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadinessReporter reporter(true);
    EXPECT_FALSE((reporter.*c.append)(waiter, c.ref));
    EXPECT_STREQ(reporter.Text().Text(), c.text);
    // A second reason follows the separator.
    EXPECT_FALSE((reporter.*c.append)(waiter, c.ref));
    // The same reason appended twice appears twice; the reporter does not merge duplicates.
    EXPECT_EQ(std::string(reporter.Text().Text()), std::string(c.text) + "\n---\n" + c.text);
    ReadinessReporter quiet(false);
    EXPECT_FALSE((quiet.*c.append)(waiter, c.ref));
    EXPECT_TRUE(quiet.Text().IsEmpty());
  }
}

}  // namespace
