/*
 * Builds a small object world with no renderer, steps it by a fixed frame time and writes what
 * happens to a text report. Run starts the shared systems, mounts the packs, makes a root object
 * with a rig object under it, waits until both are live, then configures the machine and looks at
 * the rig after each frame. RunFuel and RunDeeds need no packs and share SmallWorld instead.
 * Lifetimes rest on declaration order: helpers undo in their destructors what they started, so
 * whatever is declared later goes first. A failure inside a world sets a flag and falls through,
 * so the objects are still taken down.
 */
#include "tools/rigplay/rig_play.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/animation/anim_module.h"
#include "engine/models/model2_resource.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/item_database.h"
#include "game/kinematics/deeds.h"
#include "game/kinematics/fuel_manager.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/kinematics/kinematic_service.h"
#include "game/kinematics/kinematics_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/symbol.h"
#include "tools/objectworld/scope_items.h"
#include "tools/rigplay/rig_picture.h"
#include "tools/viewkit/recording_display.h"

namespace rigplay {

namespace {

// Each step has this length whatever the real time taken, so 60 steps make one second of play and
// two runs with the same input step alike.
constexpr float kFrameSeconds = 1.0f / 60.0f;
// The limit for waiting on objects, both to go live and to disappear after a kill: 600 frames are
// 10 s of world time. It keeps a stuck object from hanging the tool.
constexpr int kGoLiveFrames = 600;
constexpr int32_t kOverlayLoaded = 2;
// The host files the machine under this name; ConfigureMachine and Machine in Run must use the
// same one or the lookup misses.
constexpr const char* kMachineEntry = "Rig";

// Formats one piece of the report into a fixed buffer. Text past 511 characters is cut there, a
// closing newline included, so keep each call to one short line.
void Append(std::string* out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out->append(line);
}

void* LookUpFactory(uint32_t key) { return FindActivityFactory(key); }

void ProcessQueue() {
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
}

// The resource system with the machine, activity and rig types and the two
// packs in slots 1 and 2 of one node; let go in reverse order.
class PlayResources {
 public:
  // Also runs after a Mount that stopped half way: the flags and null checks limit it to what was
  // really started. Slots count from 1 and the vector from 0, hence slot - 1, and the loop ends at
  // 1 because an unsigned counter cannot go below 0.
  ~PlayResources() {
    for (size_t slot = overlays_.size(); slot >= 1; --slot) {
      if (overlays_[slot - 1] != nullptr) UnmountOverlay(node_, static_cast<int32_t>(slot), &overlays_[slot - 1]);
    }
    if (started_) {
      // The queue gets a turn after the unmounts and before the node is released, while the
      // resource system and the type objects still exist.
      ProcessQueue();
      if (node_ != nullptr) node_->Release();
      ActivityFactoryType::SetLookup(nullptr);
    }
    if (kinematics_) KinematicsModule::Unregister();
    factories_.reset();
    machines_.reset();
    if (started_) ResourceSystem::Shutdown();
    if (fileSystem_) oFileSystem::ShutDown();
  }
  // Starts the systems in the order they build on each other and then loads the packs one after
  // another. On false the object stays partly started, and its destructor clears that up; do not
  // call Mount twice on one object.
  bool Mount(const std::vector<std::string>& packs, std::string* error) {
    fileSystem_ = oFileSystem::StartUp(true);
    if (!fileSystem_ || !ResourceSystem::Init(64)) {
      *error = "the resource system cannot start";
      return false;
    }
    // Set only when both systems are up. If the file system starts but the resource system does
    // not, the destructor shuts down the file system alone.
    started_ = true;
    machines_ = std::make_unique<StateMachineResourceType>();
    factories_ = std::make_unique<ActivityFactoryType>();
    ActivityFactoryType::SetLookup(&LookUpFactory);
    KinematicsModule::Register();
    kinematics_ = KinematicsModule::IsRegistered();
    // Packs sit in slots from 1 upwards, so the node is asked for one more than their number:
    // three packs take slots 1 to 3 of a node made for 4.
    node_ = ResourceSystem::NewOverlayNode(static_cast<uint32_t>(packs.size()) + 1);
    if (!kinematics_ || node_ == nullptr) {
      *error = "the kinematics types or the resource node cannot be made";
      return false;
    }
    // Filled with nulls first, so that a failure at the second pack leaves the later entries for
    // the destructor to skip.
    overlays_.assign(packs.size(), nullptr);
    for (size_t i = 0; i < packs.size(); ++i) {
      oStringA path;
      NormalisePath(path, oStringA(packs[i].c_str()));
      overlays_[i] = MountOverlay(node_, static_cast<int32_t>(i + 1), path.Text());
      // Nothing loads in the background here: the state moves on only as the queue is processed,
      // so the loop pumps it while the state is 1. The cap of 1000 turns makes a pack that never
      // finishes an error, not a hang.
      for (int turn = 0; turn < 1000 && overlays_[i] != nullptr && overlays_[i]->GetLoadState() == 1; ++turn) {
        ProcessQueue();
      }
      // -1 stands for a mount that returned no overlay, so the message can tell that apart from a
      // load that began and ended in another state.
      const int32_t state = overlays_[i] != nullptr ? overlays_[i]->GetLoadState() : -1;
      if (state != kOverlayLoaded) {
        *error = "the pack '" + packs[i] + ".ovl' did not load (state " + std::to_string(state) + ")";
        if (overlays_[i] != nullptr && overlays_[i]->LoadInfo() != nullptr) {
          const oStringA why = overlays_[i]->LoadInfo()->FailureText();
          if (why.Length() != 0) *error += ": " + std::string(why.Text());
        }
        return false;
      }
    }
    return true;
  }
  StateMachineResourceType& Machines() { return *machines_; }
  ResourceOverlayNode* Node() { return node_; }

 private:
  bool fileSystem_ = false;
  bool started_ = false;
  bool kinematics_ = false;
  std::unique_ptr<StateMachineResourceType> machines_;
  std::unique_ptr<ActivityFactoryType> factories_;
  ResourceOverlayNode* node_ = nullptr;
  std::vector<ResourceOverlay*> overlays_;
};

// The job system's one queue, under every name the kinematic service asks
// for.
// The model kinds over a small recording device, so that a model pack's
// models load (their skeletons place the rig's outputs); nothing is drawn.
class PlayModels {
 public:
  // Undoes Start backwards. Each flag covers one step, so this also holds when Start stopped early
  // or was never called, as in a run without a model pack.
  ~PlayModels() {
    if (registered_) UnregisterModelTypes();
    if (animation_) omAnimShutDown();
    display_.Close();
    if (resources_) ResourceSystem::Shutdown();
    if (files_) oFileSystem::ShutDown();
  }
  // The file and resource systems first: the model kinds start on them.
  bool Start(std::string* error) {
    files_ = oFileSystem::StartUp(true);
    // Each flag needs the one before it, and && skips the rest after the first failure. If the
    // animation start fails, for instance, the display is not opened and no model types are
    // registered.
    resources_ = files_ && ResourceSystem::Init(64);
    animation_ = resources_ && omAnimStartUp();
    registered_ = animation_ && display_.Open(64, 64) && RegisterModelTypes(display_.device);
    if (!registered_) *error = "the model kinds cannot be registered";
    return registered_;
  }

 private:
  RecordingDisplay display_;
  bool files_ = false;
  bool resources_ = false;
  bool animation_ = false;
  bool registered_ = false;
};

// Hands out the same queue whatever name is asked for. The provider must outlive the services that
// use it, which is why Run declares it before the world.
class PlayQueues final : public IJobQueueProvider {
 public:
  PlayQueues() {
    started_ = JobSystem::Acquire(1);
    JobQueue* queue =
        started_ ? JobSystem::Instance()->CreateQueueNamed("KinematicService", 1u << 20, ~0u, 0) : nullptr;
    // The object keeps this first reference for itself until the destructor. If the job system or
    // the queue is not available, handle_ stays null and GetQueue returns null.
    if (queue != nullptr) handle_ = new TrackedObject(queue, nullptr);
  }
  ~PlayQueues() override {
    // The handle goes before the job system that made its queue.
    if (handle_ != nullptr) handle_->Release();
    if (started_) JobSystem::Release();
  }
  PlayQueues(const PlayQueues&) = delete;
  PlayQueues& operator=(const PlayQueues&) = delete;
  TrackedObject* GetQueue(const oStringA&) override {
    // The caller gets a reference of its own and must release it; without this AddRef its release
    // would use up the one the provider holds.
    if (handle_ != nullptr) handle_->AddRef();
    return handle_;
  }
  TrackedObject* AcquirePooledQueue(const oStringA&) override { return nullptr; }

 private:
  bool started_ = false;
  TrackedObject* handle_ = nullptr;
};

std::string ReadinessOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return "gone";
  const char* text = object->ReadinessText().Text();
  return text != nullptr ? text : "";
}

// Returns the first component, in the object's own order, that is a C or derives from it; null if
// the handle no longer leads to an object or no component fits. The pointer is borrowed and ends
// with the object.
template <class C>
C* ComponentOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (auto* found = dynamic_cast<C*>(component)) return found;
  }
  return nullptr;
}

// Heading (about y), pitch (about x) and roll (about z) in degrees of a
// row-vector rotation whose rows are the right, up and forward axes.
void Angles(const oMatrix44& m, float out[3]) {
  constexpr float kDegrees = 57.29577951308232f;
  const oVector4 forward = m.rows[2], right = m.rows[0], up = m.rows[1];
  // Forward (0, 0, 1) gives 0 and forward (1, 0, 0) gives atan2(1, 0), that is 90 degrees.
  out[0] = std::atan2(forward.x(), forward.z()) * kDegrees;
  // Rounding in the matrix products can leave a value such as 1.0000001, for which asin gives NaN,
  // so it is clamped first. The minus sign makes a raised nose negative: a forward y of 0.5 is
  // reported as -30.
  const float y = forward.y() > 1.0f ? 1.0f : forward.y() < -1.0f ? -1.0f : forward.y();
  out[1] = -std::asin(y) * kDegrees;
  out[2] = std::atan2(right.y(), up.y()) * kDegrees;
}

// Rounds -0.000 to 0.000 in the report.
float Shown(float value) { return std::fabs(value) < 0.0005f ? 0.0f : value; }

// Writes one block of the report. A rig without a live model gets only the heading and the
// activity lines; a null machine leaves out the activities.
void Sample(std::string* report, float time, const char* machineState, KinematicRig& rig,
            const CodeStateMachine* machine) {
  Append(report, "t=%.3f machine=%s rig=%s\n", time, machineState, KinematicRigStateName(rig.State()));
  const KinematicRigModel* model = rig.GetModel();
  if (model != nullptr) {
    model->Inputs().ForEach([&](const KinematicInput& input) {
      Append(report, "  input %s %.3f\n", input.name.Text(), Shown(input.value));
    });
    const oMatrix44& root = model->RootTransform();
    for (uint32_t i = 0; i < model->PartCount(); ++i) {
      const KinematicRigPart& part = model->Part(i);
      // With row vectors the innermost transform stands on the left: the part's placement first,
      // then the root's. A part at x = 1 under an unrotated root at x = 5 comes out at x = 6;
      // swapping the two goes wrong as soon as the root is rotated.
      const oMatrix44 world = RowProduct(part.world, root);
      float angles[3];
      Angles(world, angles);
      Append(report, "  part %s at (%.3f, %.3f, %.3f) angles (%.1f, %.1f, %.1f)%s\n", part.Name(),
             Shown(world.translation.x()), Shown(world.translation.y()), Shown(world.translation.z()), Shown(angles[0]),
             Shown(angles[1]), Shown(angles[2]), part.visible ? "" : " hidden");
    }
    std::vector<std::pair<oSymbol, const KinematicOutput*>> outputs;
    rig.ListOutputsContaining(nullptr, &outputs);
    for (const auto& [name, output] : outputs) {
      // One step more than for a part: from the output's own place to its part, then to the root.
      // partWorld points at the carrying part's matrix, so the output follows as the part moves.
      const oMatrix44 world = RowProduct(RowProduct(output->local, *output->partWorld), root);
      Append(report, "  output %s at (%.3f, %.3f, %.3f)\n", name.Text(), Shown(world.translation.x()),
             Shown(world.translation.y()), Shown(world.translation.z()));
    }
    std::vector<oPhysics::Body*> bodies;
    rig.CollectBodies(&bodies);
    Append(report, "  bodies %u\n", static_cast<unsigned>(bodies.size()));
  }
  if (machine != nullptr) {
    for (const Activity* activity : machine->CurrentActivities()) {
      Append(report, "  activity %s %s\n", activity->TypeName(), activity->IsBlocking() ? "blocking" : "done");
    }
  }
}

// Every part origin and output of the live model, world placed, into the
// picture.
void Record(RigPicture* picture, float time, KinematicRig& rig) {
  const KinematicRigModel* model = rig.GetModel();
  if (model == nullptr) return;
  const oMatrix44& root = model->RootTransform();
  for (uint32_t i = 0; i < model->PartCount(); ++i) {
    const oVector4 at = RowProduct(model->Part(i).world, root).translation;
    picture->Add(at.x(), at.y(), at.z(), time, RigPicture::Kind::kPart, i);
  }
  // Each output in its carrying part's colour.
  for (uint32_t node = 0; node < model->NodeCount(); ++node) {
    const KinematicOutput* output = model->NodeBinding(node);
    // An output holds only the address of its part's matrix, so the part's index is found by
    // comparing addresses, not values; two parts may well have equal matrices. The index must be
    // the one passed for the part's own points above, or the colours differ.
    uint32_t part = 0;
    while (part < model->PartCount() && &model->Part(part).world != output->partWorld) ++part;
    const oVector4 where = RowProduct(RowProduct(output->local, *output->partWorld), root).translation;
    picture->Add(where.x(), where.y(), where.z(), time, RigPicture::Kind::kOutput, part);
  }
}

}  // namespace

bool Run(const Options& options, std::string* report, std::string* error) {
  if (options.rig.empty() || options.machine.empty()) {
    *error = "a rig and a machine are needed";
    return false;
  }
  // Written as a negated comparison so that NaN is refused as well: every comparison with NaN is
  // false.
  if (!(options.seconds > 0.0f) || !(options.sampleSeconds > 0.0f)) {
    *error = "the play and sample times must be above 0";
    return false;
  }
  // Declared first and so destroyed last, after the arena, the packs and the world. The table is
  // released only if this run acquired it.
  struct Symbols {
    bool held = oSymbolTable::Acquire() != nullptr;
    ~Symbols() {
      if (held) oSymbolTable::ReleaseGlobal();
    }
  } symbols;
  struct Arena {
    // Only a start made here is matched by a stop. With any other result the arena is left as it
    // is at the end.
    bool started = ResourceArena::Start(64) == ResourceArena::StartResult::kStarted;
    ~Arena() {
      if (started) ResourceArena::Stop();
    }
  } arena;
  PlayQueues queues;
  PlayModels models;
  std::vector<std::string> packs = {options.rigsPack, options.machinesPack};
  if (!options.modelsPack.empty()) {
    if (!models.Start(error)) return false;
    // The model pack goes in front, so it takes slot 1 and is loaded before the rig pack whose
    // parts name its models.
    packs.insert(packs.begin(), options.modelsPack);
  }
  PlayResources resources;
  if (!resources.Mount(packs, error)) return false;
  // The item must bear the rig's name, since the descriptor further down makes its key from the
  // same string. The scope is set after Mount because there is no node before that.
  object_world::ScopeItems items;
  items.Add(options.rig.c_str());
  items.SetScope(resources.Node());
  ResourceDefinitionSource definitions(resources.Machines(), resources.Node());

  // The world lives in a block of its own, so that it is gone before the items, definitions, packs
  // and queues it points to. Nothing inside may return early, or the kill loop at its end would be
  // skipped.
  bool ok = true;
  {
    // The prototype below asks for this component by the same text, so change both together.
    ComponentType<StateMachineHost> hostType{"StateMachineHost", 4};
    // Holds plain pointers to objects declared outside the block. Each is cast to its interface
    // first, because in a class with several bases the interface part may lie at another address
    // than the object.
    ServiceRegistry global;
    global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
    global.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                    static_cast<IStateMachineDefinitionSource*>(&definitions));
    global.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(&queues));
    LocalIdBlockSource blocks;
    oNetObjectContext context;
    // The block source is in place before any object is created, and it is declared ahead of the
    // context so that it outlives it.
    context.GetIdProvider().SetBlockSource(&blocks);
    GameObjectSystem objects(context);
    objects.SetGlobalFinder(&global);
    ObjectFactory factory(objects, nullptr);

    ObjectPrototype rootPrototype("RigPlayRoot");
    rootPrototype.AddComponentByKey(KinematicService::kClassKey);
    KinematicRigDescriptor descriptor{};
    descriptor.exchangeItemKey = ItemKeyOfName(options.rig.c_str());
    ObjectPrototype rigPrototype("RigPlayRig");
    rigPrototype.AddComponentByKey(KinematicRig::kClassKey, &descriptor, sizeof descriptor);
    rigPrototype.AddComponent(oStringA("StateMachineHost"));

    // One world step: replication context, objects, frame subscribers, then resources. dt is a
    // fresh local on each call, so a subscriber that writes through the pointer cannot alter the
    // next frame's length.
    auto frame = [&] {
      float dt = kFrameSeconds;
      context.Update(dt);
      objects.RunPass(dt);
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
      ProcessQueue();
    };
    const GameObjectHandle root = factory.CreateFromPrototype(rootPrototype, true, GameObjectHandle());
    // Made under the root, which carries the kinematic service; the root therefore has to be
    // created first.
    const GameObjectHandle rigObject = factory.CreateFromPrototype(rigPrototype, true, root);
    KinematicRig* rig = ComponentOf<KinematicRig>(rigObject);
    StateMachineHost* host = ComponentOf<StateMachineHost>(rigObject);
    if (rig == nullptr || host == nullptr) {
      *error = "the rig's object could not be made";
      ok = false;
    } else {
      GameObject::FromHandle(root)->GoLive();
      GameObject::FromHandle(rigObject)->GoLive();
      // Both are asked to go live before the first step, as they get there only through frames.
      // The loop ends as soon as both are live.
      for (int i = 0; i < kGoLiveFrames && !(root.IsLive() && rigObject.IsLive()); ++i) frame();
      // The rig is checked first because it can report its own state in detail. If neither object
      // is live, the message is therefore about the rig.
      if (!rigObject.IsLive()) {
        ReadinessReporter reporter(true);
        rig->ReportState(reporter);
        *error = "the rig '" + options.rig + "' did not go live: " + std::string(reporter.Text().Text());
        ok = false;
      } else if (!root.IsLive()) {
        *error = "the root did not go live: " + ReadinessOf(root);
        ok = false;
      }
    }
    uint32_t bytes = 0;
    // Looked up here only to learn the name of the first state; the host is given the machine by
    // name. The test for zero states below protects the read of states[0].
    const StateMachineDefinition* definition =
        ok ? definitions.FindDefinition(options.machine.c_str(), nullptr, &bytes) : nullptr;
    if (ok && (definition == nullptr || definition->stateCount == 0)) {
      *error = "the machine '" + options.machine + "' is not in the machine pack";
      ok = false;
    }
    if (ok) {
      const char* first = definition->states.Get()[0].name.Get();
      if (!host->ConfigureMachine(kMachineEntry, options.machine.c_str(), nullptr, first, nullptr)) {
        *error = "the machine '" + options.machine + "' could not be configured";
        ok = false;
      }
    }
    std::unique_ptr<RigPicture> picture = options.png.empty() ? nullptr : std::make_unique<RigPicture>();
    if (ok) {
      // Rounded, not cut, since 1/60 is not exact in binary. The defaults of 12 s and 0.25 s give
      // 720 frames and a sample every 15. A sample time of 0.005 s rounds to 0 frames, and max
      // lifts that to 1 so that the modulo below never divides by 0.
      const int frames = static_cast<int>(std::lround(options.seconds / kFrameSeconds));
      const int every = std::max(1, static_cast<int>(std::lround(options.sampleSeconds / kFrameSeconds)));
      std::string lastMachine;
      KinematicRigState lastRig = rig->State();
      for (int f = 0; f <= frames; ++f) {
        // Pass 0 looks at the rig before any step, so the start pose is in the report and the
        // picture; 720 frames make 721 passes.
        if (f > 0) frame();
        if (picture != nullptr) Record(picture.get(), static_cast<float>(f) * kFrameSeconds, *rig);
        // Fetched again each pass, not kept across a step, since the host owns the machine.
        const CodeStateMachine* machine = host->Machine(kMachineEntry);
        const char* state =
            machine != nullptr && machine->GetCurrentStateName() != nullptr ? machine->GetCurrentStateName() : "-";
        // A change is reported in the frame it shows up, even between samples. With samples every
        // 15 frames, a state that changes at frame 20 gives blocks at 15, 20 and 30. Pass 0 is
        // always reported, as 0 % every is 0.
        if (f % every == 0 || lastMachine != state || lastRig != rig->State()) {
          Sample(report, static_cast<float>(f) * kFrameSeconds, state, *rig, machine);
        }
        // Kept as a std::string, so that the next pass compares the text and not a pointer that
        // may have gone stale.
        lastMachine = state;
        lastRig = rig->State();
      }
      if (picture != nullptr && !picture->Write(options.png, error)) {
        *error = "the picture '" + options.png + "' was not written: " + *error;
        ok = false;
      }
    }
    // The rig goes before its root. A handle may already be dead here, for example when creation
    // failed, so each one is checked.
    for (const GameObjectHandle& handle : {rigObject, root}) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    // A kill does not remove an object at once, so the world keeps stepping until neither handle
    // leads to one, up to the frame limit.
    for (int i = 0;
         i < kGoLiveFrames && (GameObject::FromHandle(rigObject) != nullptr || GameObject::FromHandle(root) != nullptr);
         ++i) {
      frame();
    }
  }
  return ok;
}

namespace {

// A tank module's fuel: 100 of capacity at level 1 and fuel factor 1.
class PlayTank final : public ComponentBase, public IFuelTank {
 public:
  PlayTank(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFuelTank>(registry, this, clearing);
  }
  float GetFuel() const override { return kCapacity * level_; }
  float GetCapacity() const override { return kCapacity; }
  // Amounts are in fuel units and the level is a fraction of the capacity: consuming 10 of 100
  // takes the level from 1.0 to 0.9, and GetFuel then gives 90.
  void ConsumeFuel(float amount) override { level_ -= amount / kCapacity; }
  float GetFuelProperty1() const override { return factor_; }
  void SetFuelProperty1(float value) override { factor_ = value; }
  float GetFuelProperty2() const override { return secondary_; }
  void SetFuelProperty2(float value) override { secondary_ = value; }
  void SetLevel(float value, float) override { level_ = value; }
  float GetLevel() const override { return level_; }
  void SetLevelRaw(float value) override { level_ = value; }
  void AddFuel(float amount, float, float) override { level_ += amount / kCapacity; }
  void AddFuelOfItem(const ItemHandle&, float) override {}
  void SetInfiniteFuel(bool) override {}

 private:
  static constexpr float kCapacity = 100.0f;
  float level_ = 1.0f, factor_ = 1.0f, secondary_ = 1.0f;
};

// A consumer drawing a fixed rate (at most what is available); counts it.
class PlayBurner final : public IFuelBurner {
 public:
  explicit PlayBurner(float perSecond) : perSecond_(perSecond) {}
  float Burn(float dt, float available) override {
    // At 0.6 a second and 1/60 s a frame this is 0.01, so after 15 frames drawn stands at 0.15 if
    // there was enough fuel.
    const float want = perSecond_ * dt;
    const float taken = want < available ? want : available;
    drawn += taken;
    return taken;
  }
  float drawn = 0.0f;

 private:
  float perSecond_;
};

// A draw of one quantity in one frame.
class OnceBurner final : public IFuelBurner {
 public:
  explicit OnceBurner(float quantity) : quantity_(quantity) {}
  float Burn(float, float available) override {
    // Assigned, not added up, and independent of the frame time: drawn is the result of the latest
    // call. The burner does not remember that it has drawn, so it has to be removed after one
    // update.
    drawn = quantity_ < available ? quantity_ : available;
    return drawn;
  }
  float drawn = 0.0f;

 private:
  float quantity_;
};

// The headless object world the fuel and deed runs use.
struct SmallWorld {
  // The identifier source is set before the object system is built on the context, and the finder
  // before any object can ask for a service.
  SmallWorld() {
    context.GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects);
  }
  // Kills what Make created and steps until it is gone, then drops the factory before the object
  // system it refers to. The limit on steps means the destructor comes to an end even if an object
  // stays.
  ~SmallWorld() {
    for (const GameObjectHandle& handle : made) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    for (int i = 0; i < kGoLiveFrames && AnyLeft(); ++i) objects->RunPass(kFrameSeconds);
    factory.reset();
    objects.reset();
  }
  bool AnyLeft() const {
    for (const GameObjectHandle& handle : made) {
      if (GameObject::FromHandle(handle) != nullptr) return true;
    }
    return false;
  }
  // Objects made here belong to the world: the handle is kept so that the destructor can find
  // them. It is returned by value, since a reference into the vector would break when it grows.
  GameObjectHandle Make(ObjectPrototype& prototype) {
    made.push_back(factory->CreateFromPrototype(prototype, true, GameObjectHandle()));
    return made.back();
  }
  // Runs only the object passes, not the resource queue or the frame hub that Run also serves, so
  // it suits objects that need neither. False after 600 passes without success.
  bool GoLive(const GameObjectHandle& handle) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    for (int i = 0; i < kGoLiveFrames && !handle.IsLive(); ++i) objects->RunPass(kFrameSeconds);
    return handle.IsLive();
  }
  ServiceRegistry global;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  std::unique_ptr<GameObjectSystem> objects;
  std::unique_ptr<ObjectFactory> factory;
  std::vector<GameObjectHandle> made;
};

// Counts the deeds a publisher's hub delivers.
struct DeedCounter {
  SubscriberSlot slot;
  uint32_t heard = 0;
  bool Hear(const Deed&) {
    ++heard;
    return false;
  }
};
// Ties the counter's slot to Hear. Subscribing and unsubscribing must both name this same object,
// and at namespace scope it outlives each counter.
const UpdatePass<DeedCounter, &DeedCounter::slot, const Deed&, &DeedCounter::Hear> kCountDeeds;

}  // namespace

bool RunFuel(std::string* report, std::string* error) {
  struct Arena {
    bool started = ResourceArena::Start(64) == ResourceArena::StartResult::kStarted;
    ~Arena() {
      if (started) ResourceArena::Stop();
    }
  } arena;
  bool ok = true;
  {
    // The component types are declared before the world, so they are still there while its
    // destructor takes the objects down.
    ComponentType<PlayTank> tankType{"PlayTank", 2};
    ComponentType<FuelManager> managerType{FuelManager::kClassName, 2};
    SmallWorld world;
    ObjectPrototype tankPrototype("RigPlayTank");
    tankPrototype.AddComponent(oStringA("PlayTank"));
    const float definition[3] = {0.0f, 0.0f, 10.0f};
    ObjectPrototype shipPrototype("RigPlayShip");
    shipPrototype.AddComponent(oStringA(FuelManager::kClassName), definition, sizeof definition);
    const GameObjectHandle tank = world.Make(tankPrototype);
    const GameObjectHandle ship = world.Make(shipPrototype);
    auto* manager = ComponentOf<FuelManager>(ship);
    auto* tankFuel = ComponentOf<PlayTank>(tank);
    if (!world.GoLive(tank) || manager == nullptr || tankFuel == nullptr) {
      *error = "the tank or the fuel manager could not be made";
      ok = false;
    } else {
      // The tank is already live at this point, and the manager is given it before the ship itself
      // is asked to go live.
      manager->SetActiveTank(tank);
      if (!world.GoLive(ship)) {
        *error = "the ship with the fuel manager did not go live";
        ok = false;
      }
    }
    if (ok) {
      // Sets the reservoir half full, which is 5 of 10. The burner takes those 5, the refill moves
      // 10 over from the tank (100 to 90) and 3 more are drawn, leaving 7 of 10 or 0.700. The rate
      // is 8 in 0.5 s, that is 16.
      manager->SetState(1.0f, 1.0f, 1.0f, 0.5f, 1.0f);
      OnceBurner eight(8.0f);
      manager->AddBurner(&eight);
      manager->Update(0.5f);
      // Left in place, it would ask for another 8 at each of the updates below.
      manager->RemoveBurner(&eight);
      Append(report, "worked example: drew %.3f: reservoir %.3f, tank %.3f, rate %.3f\n", eight.drawn,
             manager->GetReservoirFraction(), tankFuel->GetFuel(), manager->GetDrainRate());
      PlayBurner first(0.6f), second(1.2f);
      manager->AddBurner(&first);
      manager->AddBurner(&second);
      // 120 frames are 2 s, with a line every 15. Both burners together take 1.8 / 60 = 0.03 a
      // frame, so the first line shows 7 - 0.45 = 6.55, printed as 0.655. The whole phase draws
      // 3.6, less than the 7 in the reservoir.
      for (int frame = 1; frame <= 120; ++frame) {
        manager->Update(kFrameSeconds);
        if (frame % 15 == 0) {
          Append(report, "t=%.3f reservoir %.3f tank %.3f rate %.3f drawn %.3f %.3f\n",
                 static_cast<float>(frame) * kFrameSeconds, manager->GetReservoirFraction(), tankFuel->GetFuel(),
                 manager->GetDrainRate(), first.drawn, second.drawn);
        }
      }
      // The manager was given the addresses of these local burners, so they are taken out before
      // they go out of scope.
      manager->RemoveBurner(&first);
      manager->RemoveBurner(&second);
    }
  }
  return ok;
}

bool RunDeeds(std::string* report, std::string* error) {
  struct Arena {
    bool started = ResourceArena::Start(64) == ResourceArena::StartResult::kStarted;
    ~Arena() {
      if (started) ResourceArena::Stop();
    }
  } arena;
  // Registered before the world is made and unregistered after its block has ended, so the deed
  // types cover the life of the publisher. No path between the two returns early.
  DeedModule::Register();
  bool ok = true;
  {
    SmallWorld world;
    const DeedPublisherDefinition definition{8, 1};
    ObjectPrototype prototype("RigPlayDeeds");
    prototype.AddComponent(oStringA(DeedPublisherComponent::kClassName), &definition, sizeof definition);
    const GameObjectHandle object = world.Make(prototype);
    auto* publisher = ComponentOf<DeedPublisherComponent>(object);
    if (publisher == nullptr || !world.GoLive(object)) {
      *error = "the deed publisher did not go live";
      ok = false;
    } else {
      DeedCounter counter;
      SubscriberSlot::Subscribe(counter.slot, publisher->HubAll().hub, kCountDeeds);
      const HardpointFiredDeed deed;
      // Counts the deeds accepted; the attempt that ends the loop is the refused one. The limit of
      // 100000 stops the loop if the queue should never refuse.
      uint32_t queued = 0;
      while (queued < 100000 && publisher->QueueDeed(deed)) ++queued;
      Append(report, "queued %u, refused 1 (dropped %u)\n", queued, publisher->DroppedDeeds());
      // Queued deeds reach the listener only here, so heard is still 0 until this call. Equal read
      // and write positions afterwards mean that nothing is left.
      publisher->Pump();
      Append(report, "pumped: heard %u, queue %s\n", counter.heard,
             publisher->Queue() != nullptr && publisher->Queue()->read == publisher->Queue()->write ? "empty"
                                                                                                    : "not empty");
      // Reset so that the second figure counts the ten new deeds alone; it shows that a queue
      // which has been full takes deeds again once pumped.
      counter.heard = 0;
      for (int i = 0; i < 10; ++i) publisher->QueueDeed(deed);
      publisher->Pump();
      Append(report, "queued 10, pumped: heard %u\n", counter.heard);
      // The hub refers to the counter's slot, so the counter leaves it before going out of scope,
      // while the publisher still exists.
      SubscriberSlot::Unsubscribe(counter.slot, publisher->HubAll().hub, kCountDeeds);
    }
  }
  DeedModule::Unregister();
  return ok;
}

}  // namespace rigplay
