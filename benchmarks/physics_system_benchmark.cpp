// The physics system component's cost beyond the world step: one frame of
// PhysicsSystem::Update (flush of empty queues, the stretched step, the
// counting) over 2,000 sleeping bodies, called directly and through its
// update list as a job, against the same world stepped alone with
// AdvanceStretched.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "game/physics/physics_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"

namespace {

constexpr int kBodies = 2000;
constexpr float kFrame = 1.0f / 60.0f;

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// 2,000 unit spheres 3 m apart on a grid, asleep.
struct SleepingBodies {
  explicit SleepingBodies(oPhysics::World* world) : world_(world) {
    auto* sphere = new oPhysics::SphereShape(0.5f);
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.5f);
    for (int i = 0; i < kBodies; ++i) {
      bodies.push_back(std::make_unique<oPhysics::RigidBody>(
          At(static_cast<float>(i % 20) * 3.0f, static_cast<float>((i / 20) % 10) * 3.0f,
             static_cast<float>(i / 200) * 3.0f),
          mass));
      bodies.back()->SetShape(sphere, oMatrix44::Identity());
      pointers.push_back(bodies.back().get());
    }
    sphere->Release();
    world_->AddBodies(pointers.data(), kBodies);
    for (oPhysics::Body* b : pointers) b->SetAwake(false);
  }
  ~SleepingBodies() { world_->RemoveBodies(pointers.data(), kBodies); }

  oPhysics::World* world_;
  std::vector<std::unique_ptr<oPhysics::RigidBody>> bodies;
  std::vector<oPhysics::Body*> pointers;
};

struct Services {
  Services() {
    JobSystem::Acquire(4);
    oPhysics::World::Initialise();
  }
  ~Services() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
};

void BM_PhysicsSystemUpdate(benchmark::State& state) {
  Services services;
  auto system = std::make_unique<PhysicsSystem>(nullptr, nullptr);
  {
    SleepingBodies bodies(system->GetWorld());
    for (auto _ : state) system->Update(kFrame);
    state.counters["substeps"] = system->Substeps();
  }
  system.reset();
}
BENCHMARK(BM_PhysicsSystemUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame through the update list of a hub run on a job thread, so
// that the update is posted as a job of the system's queue and waited for:
// the timed loop itself runs in a job (real time).
struct PassLoop {
  benchmark::State* state;
  SubscriberHub* hub;
};

class PassLoopJob final : public JobDescriptor {
 public:
  PassLoopJob() : JobDescriptor("PassLoop", 0) {}
  void Run(void* payload) override {
    const auto* loop = static_cast<const PassLoop*>(payload);
    float dt = kFrame;
    for (auto _ : *loop->state) loop->hub->Run(&dt);
  }
};

void BM_PhysicsSystemUpdatePassAsJob(benchmark::State& state) {
  Services services;
  auto system = std::make_unique<PhysicsSystem>(nullptr, nullptr);
  SubscriberHub hub;
  system->updateSlot_.hub.pointer = &hub;
  system->updateSlot_.hub.id = ServiceRef::kResolved;
  system->OnActivated();
  {
    SleepingBodies bodies(system->GetWorld());
    PassLoopJob job;
    JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("PassLoop", 256, 0xFFFFFFFFu, 0);
    const PassLoop loop{&state, &hub};
    void* record = queue != nullptr ? queue->Reserve(&job, sizeof(loop), 0) : nullptr;
    if (record == nullptr) {
      state.SkipWithError("no queue for the loop");
    } else {
      std::memcpy(record, &loop, sizeof(loop));
      queue->PublishSized(sizeof(loop));
      queue->WaitForFence(queue->CloseBatch(), 0);
    }
    if (queue != nullptr) JobSystem::Instance()->DestroyQueue(queue, 0);
    state.counters["updates"] = system->GetUpdateCount();
  }
  system->OnDeactivated();
  system.reset();
}
BENCHMARK(BM_PhysicsSystemUpdatePassAsJob)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WorldStepAlone(benchmark::State& state) {
  Services services;
  auto system = std::make_unique<PhysicsSystem>(nullptr, nullptr);  // the same world set-up
  {
    SleepingBodies bodies(system->GetWorld());
    oPhysics::World* world = system->GetWorld();
    for (auto _ : state) world->AdvanceStretched(kFrame, 1.0f / 60.0f, 4);
  }
  system.reset();
}
BENCHMARK(BM_WorldStepAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
