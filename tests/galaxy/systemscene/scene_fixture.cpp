#include "scene_fixture.h"

#include "engine/replication/net_object_record.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/systems/frame_maths.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace scene_test {

namespace {

struct LoadedGalaxy final : IGalaxy {
  bool IsLoaded() const override { return true; }
};

class ScriptedGenerator final : public StarSystemGenerator {
 public:
  ScriptedGenerator(StarSystem* system, std::function<void(StarSystem*)> build)
      : system_(system), build_(std::move(build)) {}
  void SetAuthoredData(const void*) override {}
  // One call does all the work whatever time it is given, and marks the wanted level as made. Each
  // call runs the script again and would build a second set of bodies.
  bool GenerateStaged(float) override {
    build_(system_);
    system_->SetGenerated(system_->WantedLevel());
    return true;
  }

 private:
  StarSystem* system_;
  std::function<void(StarSystem*)> build_;
};

// Create copies the script into the generator, so build has to be set before the star system asks
// for one.
struct Generators final : IStarSystemGeneratorFactory {
  std::function<void(StarSystem*)> build;
  StarSystemGenerator* Create(StarSystem* system, SystemRequest*, uint32_t, const uint32_t[2]) override {
    return new ScriptedGenerator(system, build);
  }
};

LoadedGalaxy gLoadedGalaxy;
Generators gGenerators;

// Everything but the distance is zero, which keeps positions easy to work out by hand.
Orbit OrbitAt(double distance) { return Orbit(0.0, 0.0, 0.0, distance, 0.0, 0.0, 0.0, 0.0, 0.0); }

}  // namespace

// Member order matters. Members are destroyed last to first, so requests goes before the names and
// cells it was given, and those go before the world whose data they were built from.
struct SceneWorld::Galaxy {
  standin::StandInWorld world;
  std::unique_ptr<SectorCellCache> cells;
  std::unique_ptr<SystemNames> names;
  std::unique_ptr<SystemRequestCache> requests;
};

SceneWorld::Galaxy* SceneWorld::galaxy_ = nullptr;

void SceneWorld::SetUpTestSuite() {
  // A failed ASSERT only leaves this function. If the arena does not start, galaxy_ stays null and
  // the check at the top of SetUp reports it for each test that runs.
  ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
  galaxy_ = new Galaxy;
  std::string error;
  ASSERT_TRUE(galaxy_->world.Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  GalaxyCellSources sources;
  sources.density = galaxy_->world.density;
  sources.stars = galaxy_->world.stars;
  sources.overrides = &galaxy_->world.overrides;
  galaxy_->cells = std::make_unique<SectorCellCache>(64);
  galaxy_->cells->Bind(sources);
  galaxy_->names = std::make_unique<SystemNames>(galaxy_->world.regions ? &galaxy_->world.regionIndex : nullptr,
                                                 galaxy_->world.stars);
  galaxy_->requests = std::make_unique<SystemRequestCache>(*galaxy_->cells, galaxy_->names.get(), nullptr);
}

void SceneWorld::TearDownTestSuite() {
  // The reverse of the set-up order: the galaxy goes while the arena it was built under is still
  // running.
  delete galaxy_;
  galaxy_ = nullptr;
  ResourceArena::Stop();
}

void SceneWorld::SetUp() {
  ASSERT_NE(galaxy_, nullptr);
  RecordingRenderObject::Log().clear();
  // Two registries are filled: systemOwner_ is handed to the StarSystem in MakeSystem, and global_
  // is where the object system looks.
  systemOwner_.Register(InterfaceIdOf<IGalaxy>(), &gLoadedGalaxy);
  systemOwner_.Register(InterfaceIdOf<IStarSystemGeneratorFactory>(), &gGenerators);
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
  global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
  // lighting_ is registered twice because it implements two interfaces. Its two base subobjects
  // have different addresses, so each key needs the pointer cast to its own interface.
  global_.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting_));
  global_.Register(InterfaceIdFor<ISceneLightingBlock>(), static_cast<ISceneLightingBlock*>(&lighting_));
  global_.Register(InterfaceIdFor<ILocationContainer>(), static_cast<ILocationContainer*>(&container_));
  global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
  global_.Register(InterfaceIdFor<SceneSpeedUpdateHub>(), &speedHub_);
  global_.Register(InterfaceIdFor<SceneMainViewUpdateHub>(), &mainViewHub_);
  global_.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &renderHub_);
  global_.Register(InterfaceIdFor<SceneShiftUpdateHub>(), &shiftHub_);
  context_ = std::make_unique<oNetObjectContext>();
  context_->GetIdProvider().SetBlockSource(&blocks_);
  objects_ = std::make_unique<GameObjectSystem>(*context_);
  objects_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*objects_);
  // Prototypes name their components by class key alone, so both types must exist before MakeScene
  // or MakeChild is called and must outlive the objects made from them.
  sceneType_ = std::make_unique<ComponentType<StarSystemScene>>(
      StarSystemScene::kClassName, 4, FixedPool::kUnlimitedBlocks, StarSystemScene::kClassKey);
  locationType_ = std::make_unique<ComponentType<BodyLocationComponent>>(
      BodyLocationComponent::kClassName, 8, FixedPool::kUnlimitedBlocks, BodyLocationComponent::kClassKey);
  for (uint32_t kind : {1u, 2u, 3u, 7u}) factories_.push_back(std::make_unique<RecordingFactory>(kind));
}

// Objects are killed first and given passes to finish dying, and only then is the machinery under
// them released, users before what they use. googletest calls this even after a failed SetUp;
// handles_ is then empty, so the loop breaks before Pass can touch a null objects_.
void SceneWorld::TearDown() {
  for (GameObjectHandle& handle : handles_) {
    if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
  }
  // The limit keeps an object that never dies from hanging the run; after 200 passes the teardown
  // goes on regardless.
  for (int i = 0; i < 200; ++i) {
    bool alive = false;
    for (GameObjectHandle& handle : handles_) alive = alive || GameObject::FromHandle(handle) != nullptr;
    if (!alive) break;
    Pass();
  }
  handles_.clear();
  factory_.reset();
  objects_.reset();
  context_.reset();
  prototypes_.clear();
  factories_.clear();
  sceneType_.reset();
  locationType_.reset();
  // The fake holds a plain pointer, so it is cleared before the system goes.
  kilnstar_.system = nullptr;
  system_.reset();
}

void SceneWorld::MakeSystem(bool reference) {
  // The script does not run here but inside MakeReadyStep below, and bodies_ is empty until then.
  // Parents come before children because each call takes its parent's pointer. Keep the order of
  // the calls, since tests rely on the ids of the star, P and Q being 0, 1 and 2.
  gGenerators.build = [this](StarSystem* s) {
    Bodies& b = bodies_;
    b.star = body_factory::MakeStar(nullptr, nullptr, s);
    b.star->influenceRadius = 1e14;
    b.star->radius = 7e8f;
    b.p = body_factory::MakePlanet(nullptr, b.star, s);
    b.p->SetOrbit(OrbitAt(1e9));
    // P and Q are 1e9 apart, so their influence spheres of 1e8 do not meet, and the station at 1e7
    // from P lies well inside P's.
    b.p->influenceRadius = 1e8;
    b.p->radius = 6e6;
    b.q = body_factory::MakePlanet(nullptr, b.star, s);
    b.q->SetOrbit(OrbitAt(2e9));
    b.q->influenceRadius = 1e8;
    b.q->radius = 6e7;
    b.station = body_factory::MakeStation(nullptr, b.p, s);
    b.station->SetOrbit(OrbitAt(1e7));
    b.ring = body_factory::MakeRing(kBodyRing, nullptr, b.q, s, 1e8, 2e8, 1e3, Orbit());
    b.pair = body_factory::MakePairCentre(40, b.q, s);
    b.moon = body_factory::MakePlanet(nullptr, b.pair, s);
    b.cluster = body_factory::MakeCluster(nullptr, b.star, s);
  };
  system_ = std::make_unique<StarSystem>(&systemOwner_, galaxy_->requests->GetSystem(kSol), 0);
  // Must precede the step, because the scripted generator copies the wanted level into the made
  // level.
  system_->SetWantedLevel(2);
  ASSERT_TRUE(system_->MakeReadyStep(1.0f));
  ASSERT_EQ(system_->MadeLevel(), 2u);
  kilnstar_.system = system_.get();
  if (reference) system_->SetReference(At(bodies_.star, 0.0, 0.0, 0.0).ToReference());
  container_.current = At(bodies_.p, 0.0, 0.0, 5e6);
}

// The position is relative to the body's own frame, with no rotation. The body must not be null,
// so call MakeSystem first.
BodyFrameLocation SceneWorld::At(const SystemBody* body, double x, double y, double z) const {
  BodyFrameLocation location;
  const double position[3] = {x, y, z};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t address = body->Address().Value();
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

GameObject* SceneWorld::MakeScene(const StarSystemSceneData& data) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SceneLocation"));
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
  // return.
  EXPECT_TRUE(prototypes_.back()->AddComponentByKey(StarSystemScene::kClassKey, &data, sizeof data));
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  // The handle is stored before GoLive so that TearDown kills the object whatever the test does
  // with it.
  handles_.push_back(handle);
  GameObject* object = GameObject::FromHandle(handle);
  if (object != nullptr) object->GoLive();
  return object;
}

// The bytes at data must have the layout that the component of classKey expects. A null parent
// gives an empty handle, and so an object without a parent.
GameObject* SceneWorld::MakeChild(GameObject* parent, uint32_t classKey, const void* data, uint32_t bytes) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Child"));
  EXPECT_TRUE(prototypes_.back()->AddComponentByKey(classKey, data, bytes));
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true,
                                                          parent != nullptr ? parent->Handle() : GameObjectHandle());
  handles_.push_back(handle);
  GameObject* object = GameObject::FromHandle(handle);
  if (object != nullptr) object->GoLive();
  return object;
}

void SceneWorld::Pass(float seconds) { objects_->RunPass(seconds); }

// Run takes the address of the argument. For the render hub the argument is itself a pointer,
// hence the address of context. The view lives on this stack frame, so a context pointer kept by a
// recorder must not be read after the call.
void SceneWorld::Frame(float seconds) {
  if (!shiftHub_.IsIdle()) shiftHub_.Run(&seconds);
  if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
  if (!speedHub_.IsIdle()) speedHub_.Run(&seconds);
  if (!mainViewHub_.IsIdle()) mainViewHub_.Run(&seconds);
  ViewRenderContext view;
  const void* context = &view;
  if (!renderHub_.IsIdle()) renderHub_.Run(&context);
}

StarSystemScene* SceneWorld::SceneOf(GameObject* object) {
  if (object == nullptr) return nullptr;
  for (ComponentBase* c : object->Components()) {
    if (auto* scene = dynamic_cast<StarSystemScene*>(c)) return scene;
  }
  return nullptr;
}

BodyLocationComponent* SceneWorld::LocationOf(GameObject* object) {
  if (object == nullptr) return nullptr;
  for (ComponentBase* c : object->Components()) {
    if (auto* location = dynamic_cast<BodyLocationComponent*>(c)) return location;
  }
  return nullptr;
}

// --- Recording render objects ---------------------------------------------------------------

namespace {
const UpdatePass<RecordingRenderObject, &RecordingRenderObject::advanceSlot, float, &RecordingRenderObject::OnAdvance>
    kAdvancePass;
const UpdatePass<RecordingRenderObject, &RecordingRenderObject::shiftSlot, const ForShiftMatrix&,
                 &RecordingRenderObject::OnShift>
    kObjectShiftPass;
}  // namespace

std::vector<std::string>& RecordingRenderObject::Log() {
  static std::vector<std::string> log;
  return log;
}

// Binding only ties the slots to the owner's hubs; no advance or shift arrives until
// SubscribePrimary.
RecordingRenderObject::RecordingRenderObject(ComponentBase* owner, SystemBody* body)
    : BodyRenderObject(owner, body), kind(body->Kind()) {
  BindRenderSlot(advanceSlot, InterfaceIdFor<KilnstarObjectAdvanceHub>(), owner);
  BindRenderSlot(shiftSlot, InterfaceIdFor<ObjectProcessFORShiftHub>(), owner);
  MarkConstructed();
  Record("create");
}

// A slot still tied to a hub must leave it here, or the hub would later call into freed memory.
RecordingRenderObject::~RecordingRenderObject() {
  MarkDestroyed();
  if (SubscriberHub* hub = advanceSlot.Hub()) SubscriberSlot::Unsubscribe(advanceSlot.slot, *hub, kAdvancePass);
  if (SubscriberHub* hub = shiftSlot.Hub()) SubscriberSlot::Unsubscribe(shiftSlot.slot, *hub, kObjectShiftPass);
  Record("delete");
}

void RecordingRenderObject::Record(const std::string& what) {
  // The shift leaves the top nine bits of the address, the body's id, so creating the object for P
  // logs "1:create".
  Log().push_back(std::to_string(BodyAddress() >> 55) + ":" + what);
}

void RecordingRenderObject::Attach(ComponentBase* hubOwner) {
  RebindRenderSlot(advanceSlot, InterfaceIdFor<KilnstarObjectAdvanceHub>(), kAdvancePass, hubOwner);
  RebindRenderSlot(shiftSlot, InterfaceIdFor<ObjectProcessFORShiftHub>(), kObjectShiftPass, hubOwner);
  SetOwner(hubOwner);
  Record("attach");
}

void RecordingRenderObject::SubscribePrimary() {
  Record("subscribe1");
  SubscriberSlot::SubscribeLocal(advanceSlot, kAdvancePass);
  SubscriberSlot::SubscribeLocal(shiftSlot, kObjectShiftPass);
}

void RecordingRenderObject::UnsubscribePrimary() {
  Record("unsubscribe1");
  SubscriberSlot::UnsubscribeLocal(advanceSlot, kAdvancePass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot, kObjectShiftPass);
}

// Returning true leaves the hub. That happens once the object is released or a test clears
// keepListed, and the call is still counted.
bool RecordingRenderObject::OnAdvance(float) {
  ++advances;
  return (Flags() & body_render_flags::kReleased) != 0 || !keepListed;
}

bool RecordingRenderObject::OnShift(const ForShiftMatrix& shift) {
  shifts.push_back(shift);
  return false;
}

}  // namespace scene_test

namespace scene_test {

// Both origins are carried through their body's frame into one common frame and subtracted there.
// From the centre of P to the centre of Q this gives 1e9 and the direction (1, 0, 0). A missing
// system or body gives NaN. When the points coincide, the result is 0 and direction is left as the
// caller had it, which avoids dividing by zero.
double FakeKilnstar::DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) {
  if (system == nullptr) return std::nan("");
  SystemBodyRef bodyA = system->FindBody(BodyAddress(a.address));
  SystemBodyRef bodyB = system->FindBody(BodyAddress(b.address));
  if (!bodyA || !bodyB) return std::nan("");
  const oVector3d pa = frame_maths::TransformPoint(bodyA->GetFrame(), frame_maths::Origin(a.frame));
  const oVector3d pb = frame_maths::TransformPoint(bodyB->GetFrame(), frame_maths::Origin(b.frame));
  const oVector3d d = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
  const double length = frame_maths::Length(d);
  if (direction != nullptr && length > 0.0) *direction = {d.x / length, d.y / length, d.z / length};
  return length;
}

}  // namespace scene_test
