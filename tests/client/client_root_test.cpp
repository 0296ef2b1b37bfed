// The client's root game object from a configured base overlay: built once
// its reference binds, live with the client's services in front, and taken
// down before the overlays at shutdown (bounded when it never finishes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/client_application.h"
#include "client/client_resources.h"
#include "client/client_root.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_record.h"
#include "engine/streaming/resource_streaming_component.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/camera_stack.h"
#include "src/core/app/command_line.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/resource/resource_system.h"
#include "src/core/window/headless_display.h"
#include "tests/support/client_folder.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace client_root_test {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// The list that component destructors write to, shared with the shutdown trace so that both kinds
// of event land in one order. It points at a vector local to the running test and is null while
// nothing is recorded, so each writer checks it first.
std::vector<std::string>* gEvents = nullptr;

// A root component that says when it goes; with data 1 its teardown never
// finishes.
class TraceProbe final : public ComponentBase {
 public:
  // The data is the U32 that RootSource stores for this component. Null data counts as not stuck,
  // so the pointer is tested before it is read.
  TraceProbe(GameObject* owner, const void* data)
      : ComponentBase(owner, data), stuck_(data != nullptr && *static_cast<const uint32_t*>(data) == 1) {}
  ~TraceProbe() override {
    if (gEvents != nullptr) gEvents->push_back("components destroyed");
  }
  // While stuck, this hands back the reporter's answer along with a reason, and that reason is
  // what the shutdown log can list as still waiting. Otherwise the phase is finished at the first
  // poll.
  bool ReadinessPhase4(ReadinessReporter& reporter) override {
    return stuck_ ? reporter.AddReasonText("TraceProbe never lets go") : true;
  }

 private:
  bool stuck_;
};

// A service of the root's tree; says when it has gone.
struct IRootTreeService {
  static constexpr const char* kInterfaceName = "IRootTreeService";
  int answer = 42;
};
// Set by the holder's destructor and never cleared there, so a test that reads it has to reset it
// before it starts the client.
bool gServiceGone = false;

class ServiceHolder final : public ComponentBase {
 public:
  ServiceHolder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ServiceHolder() override { gServiceGone = true; }
  // One function serves both directions: the clearing flag is passed on, so the same interface and
  // pointer are used to register and to withdraw. The pointer leads into this component and is
  // good only as long as the component lives.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRootTreeService>(registry, &service_, clearing);
  }

 private:
  IRootTreeService service_;
};

// An object made outside the root's tree that finds the service when made
// and never gets ready (a replicated record whose data never comes).
class Straggler final : public ComponentBase {
 public:
  // The lookup happens once, during construction, and the raw pointer is kept without ownership.
  // The service must therefore already be registered when the object is made, and nothing here
  // notices when it goes.
  Straggler(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    service_ = LookupInterface<IRootTreeService>();
  }
  ~Straggler() override {
    if (gEvents != nullptr) gEvents->push_back("straggler destroyed");
  }
  bool ReadinessPhase2(ReadinessReporter& reporter) override {
    // It would call the service here: polled after the service went, it
    // would read freed memory.
    if (gServiceGone && gEvents != nullptr) gEvents->push_back("straggler polled after the service went");
    // The answer never depends on the frame count, so the object stays short of live however long
    // the test runs, and it is still waiting when the shutdown begins.
    return reporter.AddReasonText("Straggler waits for data that never comes");
  }
  // Reads through the kept pointer, so call it only while the holder exists. The value 42 shows
  // that the pointer leads to a real IRootTreeService and is not merely non-null.
  bool FoundService() const { return service_ != nullptr && service_->answer == 42; }

 private:
  IRootTreeService* service_ = nullptr;
};

// The context is the test's event vector. Steps outside the kept set are dropped, which lets the
// tests compare the whole list exactly even when the application reports further steps. A new step
// that matters to the order has to be added to the set.
void TraceShutdown(void* context, const char* step) {
  static const std::set<std::string> kept = {"SetClosing",      "KillRoot",      "RootGone",
                                             "UnmountOverlays", "ShutDownWorld", "ShutDownModules"};
  if (kept.count(step) != 0) static_cast<std::vector<std::string>*>(context)->push_back(step);
}

// Each test writes its own overlay and configuration with Configure, then calls Start, then runs
// frames. Tests that watch the shutdown call FinishRun and ShutDown themselves and clear
// initialised_; for the others TearDown shuts the application down.
class ClientRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    test_support::PointUserFoldersInto(folder_);
    CommandLine::Parse("");
  }
  void TearDown() override {
    // Cleared before the shutdown below, because that shutdown destroys components whose
    // destructors write to the list, and the vector was a local of the test body that has already
    // ended.
    gEvents = nullptr;
    // The flag is false when Init failed or when the test has already shut down, so ShutDown is
    // not called a second time.
    if (app_ != nullptr && initialised_) app_->ShutDown();
    app_.reset();
  }
  // Writes the overlay "Root" from source and a configuration naming it.
  void Configure(const std::string& source, const char* baseOverlay = "Root") {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    // The files are named "Root" whatever baseOverlay says. Passing another name therefore gives a
    // configuration that points at an overlay which was not written, as the "Missing" case needs.
    ASSERT_TRUE(out.WriteFiles(folder_ + "Root"));
    WriteWholeFile(folder_ + "AppConfig.xml",
                   std::string("<AppConfig><Network><LogFile>roottest</LogFile><VerboseLogging>2</VerboseLogging>"
                               "</Network><Threads><NumWorkerThreads>2</NumWorkerThreads></Threads>"
                               "<Resources><ArenaMB>64</ArenaMB><BaseOverlay>") +
                       baseOverlay + "</BaseOverlay></Resources></AppConfig>");
  }
  void Start() {
    app_ = std::make_unique<ClientApplication>();
    app_->SetBaseFolder(oStringA(folder_.c_str()));
    app_->SetProcessorCount(4);
    ASSERT_EQ(app_->Init(), 0);
    // Set only after Init has returned 0, so TearDown does not shut down an application that
    // failed to initialise.
    initialised_ = true;
    app_->StartRun();
  }
  // Frames until the root is live (a hang guard of 600 frames).
  bool FramesUntilLive() {
    // At 1/60 s a frame the guard allows 10 s of client time. Liveness is tested before each
    // frame, so a root that is already live costs no frame.
    for (int i = 0; i < 600 && !app_->GetRootObject().IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
    return app_->GetRootObject().IsLive();
  }
  std::string Log() { return ReadWholeFile(folder_ + "Logs/roottest.log"); }

  test_support::TempFolder temp_{"client_root_test_"};
  // Built from temp_, so it has to stay declared after it. The closing slash lets the helpers
  // append file names directly.
  const std::string folder_ = temp_.Path() + "/";
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
  // The names have to match the class attributes in the pack sources below. These members are
  // declared after app_ and so would be destroyed before it; TearDown resets app_ explicitly,
  // which keeps the types alive until the application has gone.
  ComponentType<TraceProbe> probeType_{"TraceProbe", 2};
  ComponentType<ServiceHolder> holderType_{"ServiceHolder", 2};
  ComponentType<Straggler> stragglerType_{"Straggler", 2};
};

// The stuck value becomes the probe's stored U32: 0 lets the teardown finish, 1 holds it up. The
// probe is listed first, and the first test relies on that when it takes Components()[0]. The
// state machine gives the object tree log a machine 'Main' in state 'Wait' to show.
std::string RootSource(int stuck) {
  return "<ObjectPack><StateMachine name=\"Idle\"><State name=\"Wait\">"
         "<Activity class=\"WaitForRootGameObjectToGoLive\"/></State></StateMachine>"
         "<Prototype name=\"RootGameObject\"><Component class=\"TraceProbe\"><U32>" +
         std::to_string(stuck) +
         "</U32></Component><Component class=\"StateMachineHost\"><U32>1</U32><Block><Text>Main</Text>"
         "<Text>Idle</Text><Null/><Text>Wait</Text><Null/></Block></Component></Prototype></ObjectPack>";
}

TEST_F(ClientRootTest, RootGoesLiveWithTheClientsServicesFirstAndGoesBeforeTheOverlays) {
  Configure(RootSource(0));
  Start();
  ASSERT_TRUE(FramesUntilLive()) << Log();
  GameObjectHandle root = app_->GetRootObject();
  GameObject* object = GameObject::FromHandle(root);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Name(), oStringA("RootGameObject"));
  EXPECT_EQ(object->Parent(), nullptr);
  // The handle has just led to an object, so it is not null; what this leaves is that the root is
  // local only.
  EXPECT_TRUE(root.IsNullOrLocalOnly());
  // The services are asked for through a component of the root and not through the application,
  // which is the way game code inside the tree would reach them.
  ComponentBase* probe = object->Components()[0];
  EXPECT_EQ(probe->LookupInterface(InterfaceIdOf<IApplication>()), static_cast<IApplication*>(app_.get()));
  EXPECT_EQ(probe->LookupInterface(InterfaceIdOf<ApplicationClock>()), &app_->GetClock());
  auto* provider = probe->LookupInterface<IRootObjectProvider>();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->GetRootObject(), root);
  EXPECT_EQ(provider->GetCoreResourceNode(), app_->Resources()->CoreNode());
  EXPECT_NE(provider->GetNetContext(), nullptr);
  app_->UpdateFrame(1.0 / 60.0);
  const std::string log = Log();
  EXPECT_EQ(log.find("\"RootGameObject\" not found"), std::string::npos);
  // The later searches start from this position, so they can match only text from the live tree
  // dump onwards and not an earlier mention of the root.
  const size_t tree = log.find("Object tree (live):");
  ASSERT_NE(tree, std::string::npos) << log;
  EXPECT_NE(log.find("RootGameObject 0000000", tree), std::string::npos) << log;
  EXPECT_NE(log.find("machine 'Main' in 'Wait'", tree), std::string::npos) << log;

  std::vector<std::string> events;
  gEvents = &events;
  // The hook goes in once the root is live, so no start-up step enters the list. The probe's
  // destructor writes to the same vector.
  app_->SetTraceHook(&TraceShutdown, &events);
  app_->FinishRun();
  // No handle may outlive the world's context.
  root.Reset();
  app_->ShutDown();
  initialised_ = false;
  // The list mixes two sources: the step names come from the trace hook and "components destroyed"
  // from the probe. Its place between KillRoot and RootGone shows that RootGone is reported after
  // the components have really been destroyed, and before the overlays holding their data are
  // unmounted.
  EXPECT_EQ(events, (std::vector<std::string>{"SetClosing", "KillRoot", "components destroyed", "RootGone",
                                              "UnmountOverlays", "ShutDownWorld", "ShutDownModules"}));
  EXPECT_NE(Log().find("KillObject RootGameObject"), std::string::npos);
  EXPECT_EQ(Log().find("Root game object still there"), std::string::npos);
}

TEST_F(ClientRootTest, ARootThatNeverFinishesItsTeardownIsGivenUpAfterTheBound) {
  Configure(RootSource(1));
  Start();
  ASSERT_TRUE(FramesUntilLive()) << Log();
  // Half a second keeps the test short. The same figure appears in the log line searched for
  // below, so the two have to change together.
  app_->Root()->SetShutdownBound(0.5);
  std::vector<std::string> events;
  gEvents = &events;
  app_->SetTraceHook(&TraceShutdown, &events);
  app_->FinishRun();
  app_->ShutDown();
  initialised_ = false;
  // What the bound left goes at once, before the overlays its data lives
  // in.
  EXPECT_EQ(events, (std::vector<std::string>{"SetClosing", "KillRoot", "components destroyed", "RootGone",
                                              "UnmountOverlays", "ShutDownWorld", "ShutDownModules"}));
  const std::string log = Log();
  // The search for the root's name starts here, so it has to be listed among the things still
  // waiting; the name alone occurs elsewhere in the log.
  const size_t line = log.find("Root game object still there after 0.5 s; waiting:");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("RootGameObject: ", line), std::string::npos) << log;
}

TEST_F(ClientRootTest, AnObjectOutsideTheRootsTreeGoesWithTheRootAndIsNotPolledAfterItsServices) {
  Configure(
      "<ObjectPack><StateMachine name=\"Idle\"><State name=\"Wait\">"
      "<Activity class=\"WaitForRootGameObjectToGoLive\"/></State></StateMachine>"
      "<Prototype name=\"RootGameObject\"><Component class=\"ServiceHolder\"/>"
      "<Component class=\"StateMachineHost\"><U32>1</U32><Block><Text>Main</Text>"
      "<Text>Idle</Text><Null/><Text>Wait</Text><Null/></Block></Component></Prototype>"
      "<Prototype name=\"Straggler\"><Component class=\"Straggler\"/></Prototype></ObjectPack>");
  // The flag outlives a single test, so it is cleared before the holder is built. A value left
  // over from an earlier run would make the first poll of the straggler look like a fault.
  gServiceGone = false;
  Start();
  ASSERT_TRUE(FramesUntilLive()) << Log();
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  ASSERT_FALSE(root->Components().empty());
  // Any component can look up the spawner; the first one here is the ServiceHolder, as the
  // prototype lists it first.
  auto* spawner = root->Components()[0]->LookupInterface<IPrototypeSpawner>();
  ASSERT_NE(spawner, nullptr);
  // The empty handle stands in the parent's place, so the new object has no parent and the
  // teardown of the root's children alone would not reach it.
  GameObjectHandle straggler = spawner->CreateObject("Straggler", true, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(straggler);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Parent(), nullptr);
  // The cast holds because the "Straggler" prototype has exactly one component. Finding the
  // service now matters: without it the later check on polling would prove nothing.
  ASSERT_TRUE(static_cast<Straggler*>(made->Components()[0])->FoundService());
  // A few frames: it waits and goes on waiting.
  for (int i = 0; i < 5; ++i) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_NE(straggler.GetState(), NetObjectRecord::kLive);
  // The handle is dropped before the shutdown, under the same rule as the root's handle in the
  // first test.
  straggler.Reset();

  std::vector<std::string> events;
  gEvents = &events;
  app_->SetTraceHook(&TraceShutdown, &events);
  app_->FinishRun();
  app_->ShutDown();
  initialised_ = false;
  EXPECT_TRUE(gServiceGone);
  // The straggler writes this event itself if it is polled once the holder has been destroyed, so
  // a count of zero means that polling stopped in time. The check before it makes sure that the
  // service did go.
  EXPECT_EQ(std::count(events.begin(), events.end(), "straggler polled after the service went"), 0)
      << ::testing::PrintToString(events);
  const auto destroyed = std::find(events.begin(), events.end(), "straggler destroyed");
  ASSERT_NE(destroyed, events.end()) << Log();
  // It goes with the root's tree, not with the world after it.
  EXPECT_LT(destroyed - events.begin(), std::find(events.begin(), events.end(), "ShutDownWorld") - events.begin());
}

// A root with the stand-in cameras beside it: the camera manager, the stack
// service and the "MainView" stack, whose bottom layer shakes its camera.
std::string CamerasRootSource() {
  // Adds a second prototype, "StandInCameras", which the test does not create itself: it waits for
  // it to turn up among the root's children. Its state machine starts in "On" and shakes the
  // "MainView" stack, so the camera moves without any input. The root still lists TraceProbe
  // first.
  return "<ObjectPack><StateMachine name=\"Idle\"><State name=\"Wait\">"
         "<Activity class=\"WaitForRootGameObjectToGoLive\"/></State></StateMachine>"
         "<StateMachine name=\"Shaking\"><State name=\"On\"><Activity class=\"SimpleCameraShake\">"
         "<Text>MainView</Text><U32>0</U32><U32>0</U32>"
         "<F32>1.0</F32><F32>0.7</F32><F32>0.4</F32><F32>2.0</F32><F32>1.5</F32><F32>1.0</F32>"
         "<F32>0.5</F32><F32>0.4</F32><F32>0.3</F32><F32>3.0</F32><F32>2.0</F32><F32>1.0</F32>"
         "</Activity></State></StateMachine>"
         "<Prototype name=\"RootGameObject\"><Component class=\"TraceProbe\"><U32>0</U32></Component>"
         "<Component class=\"StateMachineHost\"><U32>1</U32><Block><Text>Main</Text>"
         "<Text>Idle</Text><Null/><Text>Wait</Text><Null/></Block></Component></Prototype>"
         "<Prototype name=\"StandInCameras\"><Component key=\"0x8401D47A\"/>"
         "<Component key=\"0x79790AE9\"><U32>0</U32><U32>0</U32><Text>MainView</Text></Component>"
         "<Component key=\"0xB42E6888\"><U32>0</U32><U32>0</U32><Block><U8>0</U8></Block><U32>1</U32>"
         "<Text>MainView</Text><F32>60.0</F32><F32>1.0</F32><F32>50000.0</F32><U32>0</U32></Component>"
         "<Component class=\"StateMachineHost\"><U32>1</U32><Block><Text>Cameras</Text><Text>Shaking</Text>"
         "<Null/><Text>On</Text><Null/></Block></Component></Prototype></ObjectPack>";
}

// The named views every object finds are the stand-in cameras' stacks: a
// view is the top camera of the stack of its name as the camera hub last
// wrote it, and there is none before the cameras come, for a name no stack
// has, or once the root went.
TEST_F(ClientRootTest, TheNamedViewsAreTheTopCamerasOfTheStandInCamerasStacks) {
  Configure(CamerasRootSource());
  Start();
  const IViewService* views = static_cast<const IViewService*>(app_->Root());
  // The registry has to hand out this very interface pointer. The cast to IViewService comes first
  // because the address of a base within an object can differ from that of the object.
  ASSERT_EQ(app_->Registry().FindNewest(InterfaceIdFor<IViewService>()), static_cast<const void*>(views));
  // Every lane is 7, a value the tests use as a mark: if a failed query leaves it in place, the
  // query did not write its output.
  oMatrix44 untouched;
  for (int row = 0; row < 4; ++row) untouched.Row(row) = oVector4(7.0f, 7.0f, 7.0f, 7.0f);
  oMatrix44 out = untouched;
  EXPECT_FALSE(views->GetViewTransform("MainView", &out)) << "a view before the cameras exist";
  ASSERT_TRUE(FramesUntilLive()) << Log();

  // The cameras' stack, found as the cameras' own readers find it.
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(root, nullptr);
  const ICameraStack* stack = nullptr;
  // The cameras may come after the root is live, so they get up to 120 more frames, 2 s of client
  // time. A child counts only when it offers the stack service and is live itself.
  for (int i = 0; i < 120 && stack == nullptr; ++i) {
    app_->UpdateFrame(1.0 / 60.0);
    for (GameObject* child : root->Children()) {
      auto* service = static_cast<ICameraStackService*>(child->LookupInterface(InterfaceIdFor<ICameraStackService>()));
      if (service != nullptr && child->Handle().IsLive()) stack = service->FindStack("MainView");
    }
  }
  ASSERT_NE(stack, nullptr) << Log();
  // Objects of the tree find the same views.
  EXPECT_EQ(root->Components()[0]->LookupInterface<IViewService>(), views);

  // Each frame the view follows the shaking camera.
  std::vector<float> xs;
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    app_->UpdateFrame(1.0 / 60.0);
    // Put back on each pass, so a query that succeeds without writing cannot pass on the matrix of
    // the frame before.
    out = untouched;
    ASSERT_TRUE(views->GetViewTransform("MainView", &out));
    // Compared byte for byte, since the view should be a copy of the stack's transform and not a
    // value computed again with rounding.
    EXPECT_EQ(std::memcmp(&out, stack->TopCameraTransform(), sizeof out), 0) << "not the stack's top camera";
    xs.push_back(out.translation.x());
    // The whole camera is the stack's top camera with the same transform.
    ViewCameraRecord camera;
    ASSERT_TRUE(views->GetViewCamera("MainView", &camera));
    const CameraSettings* top = stack->TopCamera();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::memcmp(&camera.transform, &out, sizeof out), 0);
    EXPECT_EQ(camera.fieldOfView, top->fieldOfView);
    EXPECT_EQ(camera.nearDistance, top->nearDistance);
    EXPECT_EQ(camera.farDistance, top->farDistance);
    EXPECT_EQ(camera.depthMode, top->firstFlag != 0 ? 1 : 0);
  }
  // Five frames are sampled and the first is compared with the last. Without movement, the checks
  // above would also pass for a view that was copied once and never updated.
  EXPECT_NE(xs.front(), xs.back()) << "the view did not follow the camera";

  // Only the exact name is found. The other rows cover a name differing in case alone, a name with
  // no stack, an empty name and a null pointer, and each has to fail without touching the output.
  struct Row {
    const char* name;
    bool found;
  } rows[] = {{"MainView", true}, {"mainview", false}, {"GalaxyMapView", false}, {"", false}, {nullptr, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name != nullptr ? row.name : "(null)");
    out = untouched;
    EXPECT_EQ(views->GetViewTransform(row.name, &out), row.found);
    if (!row.found) {
      EXPECT_EQ(out.translation.x(), 7.0f) << "a missing view wrote its output";
    }
    ViewCameraRecord camera;
    camera.nearDistance = 7.0f;
    EXPECT_EQ(views->GetViewCamera(row.name, &camera), row.found);
    if (!row.found) {
      EXPECT_EQ(camera.nearDistance, 7.0f) << "a missing view wrote its camera";
    }
  }
  // "MainView" exists at this point, so the false result comes from the null output alone.
  EXPECT_FALSE(views->GetViewTransform("MainView", nullptr));
  EXPECT_FALSE(views->GetViewCamera("MainView", nullptr));

  // Asked once the root went, in the shutdown.
  struct AfterRoot {
    const IViewService* views;
    oMatrix44 out;
    int asked = 0;
    bool found = false;
  } after{views, untouched};
  app_->SetTraceHook(
      [](void* context, const char* step) {
        auto* probe = static_cast<AfterRoot*>(context);
        if (std::string(step) != "RootGone") return;
        ++probe->asked;
        probe->found = probe->views->GetViewTransform("MainView", &probe->out);
      },
      &after);
  app_->FinishRun();
  app_->ShutDown();
  initialised_ = false;
  ASSERT_EQ(after.asked, 1);
  EXPECT_FALSE(after.found) << "a view after the root went";
  EXPECT_EQ(after.out.translation.x(), 7.0f);
}

// Both rows write the same valid pack, so the root's prototype is on disk each time and only the
// configured name keeps it from being loaded. An empty name gives no resources line to check,
// while a name without files has to be reported.
TEST_F(ClientRootTest, WithoutAUsableBaseOverlayTheClientRunsWithNoWorld) {
  struct Row {
    const char* overlay;
    const char* resourcesLine;
  } rows[] = {{"", nullptr}, {"Missing", "Resources: base overlay \"Missing\" failed to load"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.overlay);
    Configure(RootSource(0), row.overlay);
    // Both rows log to the same file. Removing it keeps the second row from passing on text that
    // the first one wrote.
    std::remove((folder_ + "Logs/roottest.log").c_str());
    Start();
    for (int i = 0; i < 5; ++i) app_->UpdateFrame(1.0 / 60.0);
    EXPECT_FALSE(app_->GetRootObject().IsSet());
    app_->FinishRun();
    app_->ShutDown();
    initialised_ = false;
    // The application is destroyed before the log is read, and app_ is then free for the next
    // row's Start.
    app_.reset();
    const std::string log = Log();
    EXPECT_NE(log.find("\"RootGameObject\" not found: running with no world"), std::string::npos) << log;
    if (row.resourcesLine != nullptr) {
      EXPECT_NE(log.find(row.resourcesLine), std::string::npos) << log;
    }
  }
}

// A root with the two streaming components, the streaming one over a stored
// record of two budget entries ("Textures" with two GPU tiers, "Models"
// with none) whose entry count is given.
std::string StreamingRootSource(int entryCount) {
  // The block holds two entries whatever entryCount says, which lets a caller store a count that
  // does not fit. Each GPU tier is a pair, the video memory it needs and the budget it gives, both
  // in MB: for "Textures", 0 gives 48 and 2048 gives 640. The Null after "Models" means that it
  // has no tier list.
  return "<ObjectPack><Prototype name=\"RootGameObject\"><Component key=\"0xFBAC4CE3\"/>"
         "<Component key=\"0xAA63172C\"><Block><Text>Textures</Text><U32>96</U32><U32>2</U32>"
         "<Block><U32>0</U32><U32>48</U32><U32>2048</U32><U32>640</U32></Block>"
         "<Text>Models</Text><U32>32</U32><U32>0</U32><Null/></Block><U32>" +
         std::to_string(entryCount) + "</U32><F32>0.25</F32><Text>Textures</Text></Component></Prototype></ObjectPack>";
}

TEST_F(ClientRootTest, RootCarriesTheStreamingComponentsFromTheirStoredRecord) {
  Configure(StreamingRootSource(2));
  Start();
  ASSERT_TRUE(FramesUntilLive()) << Log();
  GameObject* object = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(object, nullptr);
  auto* streaming = object->ProvideInterface<IResourceStreaming>();
  ASSERT_NE(streaming, nullptr);
  ASSERT_NE(object->ProvideInterface<IMemoryAccounting>(), nullptr);
  auto* component = static_cast<ResourceStreamingComponent*>(streaming);
  EXPECT_EQ(component->MainGroup(), oSymbol(oStringA("Textures")));
  StreamingManager* textures = component->FindManager(oSymbol(oStringA("Textures")));
  StreamingManager* models = component->FindManager(oSymbol(oStringA("Models")));
  ASSERT_NE(textures, nullptr);
  ASSERT_NE(models, nullptr);
  // No adapter yet: the 0 MB tier; 6 GiB of video memory reaches the 2048 MB one.
  EXPECT_EQ(textures->Budget().cpu, 96ull << 20);
  EXPECT_EQ(textures->Budget().gpu, 48ull << 20);
  EXPECT_EQ(models->Budget().cpu, 32ull << 20);
  // With no tiers to choose from, "Models" falls back to the component's default GPU budget, while
  // its CPU budget still comes from the record.
  EXPECT_EQ(models->Budget().gpu, ResourceStreamingComponent::kDefaultGpuBudget);
  // 6 GiB is 6144 MB, which is above the 2048 MB tier, so the 640 MB budget replaces the 48 MB
  // one. The manager found earlier sees the change, so it need not be looked up again.
  component->ApplyVideoMemory(6ull << 30);
  EXPECT_EQ(textures->Budget().gpu, 640ull << 20);
}

TEST_F(ClientRootTest, AStoredStreamingRecordThatLeavesItsBlockIsIgnored) {
  // 1000 entries of 16 bytes run far past the root's block.
  Configure(StreamingRootSource(1000));
  // The count claims 16000 bytes where two entries take 32. The root has to go live all the same.
  Start();
  ASSERT_TRUE(FramesUntilLive()) << Log();
  GameObject* object = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_NE(object, nullptr);
  auto* streaming = object->ProvideInterface<IResourceStreaming>();
  ASSERT_NE(streaming, nullptr);
  auto* component = static_cast<ResourceStreamingComponent*>(streaming);
  // The record is refused as a whole: the two entries that are really there are not kept, and the
  // main group named after the count is dropped too. The component itself still exists and
  // answers.
  EXPECT_EQ(component->ManagerCount(), 0u);
  EXPECT_EQ(component->MainGroup(), oSymbol(oStringA("")));
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_NE(Log().find("ResourceStreamingComponent: the configuration is ignored: its 1000 budget entries leave "
                       "their block"),
            std::string::npos)
      << Log();
}

// With a device made on a display, the root's GPU budgets follow the selected
// adapter's dedicated video memory (the stand-in adapter reports 1 GiB),
// which reaches the 1024 MB tier; without one they keep the 0 MB tier.
TEST_F(ClientRootTest, WithADeviceTheStreamingBudgetsFollowTheAdaptersVideoMemory) {
  const std::string source =
      "<ObjectPack><Prototype name=\"RootGameObject\"><Component key=\"0xFBAC4CE3\"/>"
      "<Component key=\"0xAA63172C\"><Block><Text>Textures</Text><U32>96</U32><U32>2</U32>"
      "<Block><U32>0</U32><U32>48</U32><U32>1024</U32><U32>512</U32></Block></Block><U32>1</U32>"
      "<F32>0.25</F32><Text>Textures</Text></Component></Prototype></ObjectPack>";
  // The application is given pointers to the display data, so the modes and the monitor are static
  // and outlast both passes of the loop.
  static const DisplayMode kModes[] = {{1024, 768}};
  static const MonitorConfig kMonitor = {{0, 1024, 0, 768}, true, kModes, 1};
  for (const bool withDisplay : {false, true}) {
    SCOPED_TRACE(withDisplay ? "display" : "no display");
    Configure(source);
    DisplayConfiguration display;
    display.monitors = &kMonitor;
    display.monitorCount = 1;
    // Opened before Init, and closed only after the application is destroyed at the end of the
    // pass. The pass without a display needs neither call.
    if (withDisplay) MainThreadRequests::Open();  // this thread serves the window layer
    app_ = std::make_unique<ClientApplication>();
    app_->SetBaseFolder(oStringA(folder_.c_str()));
    app_->SetProcessorCount(4);
    if (withDisplay) app_->SetDisplayConfiguration(&display);
    ASSERT_EQ(app_->Init(), 0);
    initialised_ = true;
    app_->StartRun();
    ASSERT_TRUE(FramesUntilLive()) << Log();
    // The device has to exist in exactly the pass with a display; otherwise the budget check below
    // would be testing the wrong case.
    EXPECT_EQ(app_->Graphics() != nullptr && app_->Graphics()->Device() != nullptr, withDisplay);
    GameObject* object = GameObject::FromHandle(app_->GetRootObject());
    ASSERT_NE(object, nullptr);
    auto* component = static_cast<ResourceStreamingComponent*>(object->ProvideInterface<IResourceStreaming>());
    ASSERT_NE(component, nullptr);
    StreamingManager* textures = component->FindManager(oSymbol(oStringA("Textures")));
    ASSERT_NE(textures, nullptr);
    // 1 GiB is exactly 1024 MB, so the tier counts as reached when the memory equals its limit,
    // and the budget is 512 MB. Without a device the tier at 0 gives 48 MB.
    const uint64_t wanted = withDisplay ? 512ull << 20 : 48ull << 20;
    // The adapter's memory may reach the budgets some frames after the root is live, so this
    // polls. If the wanted figure is already there, as with the 48 MB tier, no frame is run.
    for (int i = 0; i < 600 && textures->Budget().gpu != wanted; ++i) app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(textures->Budget().gpu, wanted);
    app_->FinishRun();
    app_->ShutDown();
    initialised_ = false;
    app_.reset();
    if (withDisplay) MainThreadRequests::Close();
  }
}

}  // namespace client_root_test
