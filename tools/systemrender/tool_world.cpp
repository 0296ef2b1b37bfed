/*
 * Runs the engine's resource system for the lifetime of one object, for tools without the full
 * application. Mount brings up the file system, the resource system, the resource types and one
 * overlay node, then loads the overlays one at a time. The destructor takes down what was reached,
 * going by flags and null checks, so a Mount that fails halfway does no cleanup of its own.
 * ObjectLogTap stands apart: a static observer gathers log lines in it until Flush prints them.
 */
#include "tools/systemrender/tool_world.h"

#include <cstdarg>
#include <cstdio>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/replication/object_log.h"
#include "game/gameflow/game_flow_activities.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"

namespace systemrender {

namespace {

constexpr int32_t kOverlayLoaded = 2;

void* LookUpActivityFactory(uint32_t key) { return FindActivityFactory(key); }

void ProcessResourceQueue() {
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
}

}  // namespace

OverlayResources::OverlayResources() = default;

OverlayResources::~OverlayResources() {
  // Slots are numbered from 1, so overlays_[slot - 1] belongs to slot. Counting down to 1 unmounts
  // the last one first and keeps size_t from wrapping.
  for (size_t slot = overlays_.size(); slot >= 1; --slot) {
    if (overlays_[slot - 1] != nullptr) UnmountOverlay(node_, static_cast<int32_t>(slot), &overlays_[slot - 1]);
  }
  if (started_) {
    ProcessResourceQueue();
    // A node from the start-up object is given up through Stop; Release is for a node that Mount
    // asked for itself.
    if (startup_ != nullptr) {
      startup_->Stop();
    } else if (node_ != nullptr) {
      node_->Release();
    }
    node_ = nullptr;
    ActivityFactoryType::SetLookup(nullptr);
  }
  // extraAdded_ is set only when add returned true; an empty remove is skipped, since calling one
  // throws.
  if (extraAdded_ && extra_.remove) extra_.remove();
  // source_ was built on *prototypes_, so it goes first.
  source_.reset();
  activityTypes_.reset();
  factories_.reset();
  machines_.reset();
  prototypes_.reset();
  if (started_) ResourceSystem::Shutdown();
  if (fileSystem_) oFileSystem::ShutDown();
}

bool OverlayResources::Mount(const std::vector<std::string>& overlays, std::string* error, ExtraTypes extra) {
  fileSystem_ = oFileSystem::StartUp(true);
  if (!fileSystem_ || !ResourceSystem::Init(64)) {
    *error = "the resource system cannot start";
    return false;
  }
  started_ = true;
  prototypes_ = std::make_unique<PrototypeResourceType>();
  machines_ = std::make_unique<StateMachineResourceType>();
  factories_ = std::make_unique<ActivityFactoryType>();
  ActivityFactoryType::SetLookup(&LookUpActivityFactory);
  activityTypes_ = std::make_unique<GameFlowActivityTypes>();
  extra_ = std::move(extra);
  if (extra_.add) {
    extraAdded_ = extra_.add();
    if (!extraAdded_) {
      *error = "the tool's resource types cannot be registered";
      return false;
    }
  }
  if (startupNode_) {
    // The start-up's node without its base overlay: the overlays are
    // mounted below as for a node of the tool's own.
    startup_ = std::make_unique<ResourceStartup>();
    if (startup_->Start(nullptr)) node_ = startup_->Node();
  } else {
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  if (node_ == nullptr) {
    *error = "no resource node can be made";
    return false;
  }
  // Filled with nulls up front, so the destructor skips the slots a failed Mount did not reach.
  overlays_.assign(overlays.size(), nullptr);
  for (size_t i = 0; i < overlays.size(); ++i) {
    oStringA path;
    NormalisePath(path, oStringA(overlays[i].c_str()));
    overlays_[i] = MountOverlay(node_, static_cast<int32_t>(i + 1), path.Text());
    // The queue runs before the state is read, so each overlay has to be loaded before the next is
    // mounted.
    ProcessResourceQueue();
    const int32_t state = overlays_[i] != nullptr ? overlays_[i]->GetLoadState() : -1;
    if (state != kOverlayLoaded) {
      *error = "the overlay '" + overlays[i] + ".ovl' did not load (state " + std::to_string(state) + ")";
      return false;
    }
  }
  source_ = std::make_unique<ResourcePrototypeSource>(*prototypes_, node_);
  return true;
}

IPrototypeSource* OverlayResources::Source() { return source_.get(); }

ObjectLogTap::ObjectLogTap(std::string prefix) : prefix_(std::move(prefix)) {
  SetObjectLogObserver(&ObjectLogTap::Observe, this);
}

ObjectLogTap::~ObjectLogTap() { SetObjectLogObserver(nullptr, nullptr); }

void ObjectLogTap::Flush(std::string* out) {
  for (const std::string& line : lines_) dump_text::Append(out, "%s%s\n", prefix_.c_str(), line.c_str());
  lines_.clear();
}

void ObjectLogTap::Observe(uint32_t, const oStringA& line, void* user) {
  // Building a std::string from null is undefined, so a line without text is kept as an empty one.
  static_cast<ObjectLogTap*>(user)->lines_.push_back(line.Text() != nullptr ? line.Text() : "");
}

BodyFrameLocation PlaceAbove(const SystemBody& body, double radii) {
  BodyFrameLocation location;
  // radii counts from the frame's origin: 1.5 with a radius of 6000 gives z = 9000.
  const double position[3] = {0.0, 0.0, radii * static_cast<double>(body.GetRadius())};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t address = body.Address().Value();
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

}  // namespace systemrender
