/*
 * Starts the services that kinematic rigs need in dependency order, and stops them in reverse.
 */
#include "tools/systemrender/rig_runtime.h"

#include "engine/animation/anim_module.h"
#include "engine/models/model2_resource.h"
#include "game/kinematics/kinematics_module.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_system.h"

namespace systemrender {

// Each flag becomes true only if the step before it succeeded, so the first failure skips the
// rest. Nothing is undone here; the destructor stops whatever did start.
bool RigRuntime::Start(o3dDevice* device, std::string* error) {
  files_ = oFileSystem::StartUp(true);
  resources_ = files_ && ResourceSystem::Init(64);
  jobs_ = resources_ && JobSystem::Acquire(2);
  anim_ = jobs_ && omAnimStartUp();
  if (anim_ && (ModelTypesDevice() != nullptr || ModelTypesAreHeadless())) {
    models_ = true;
  } else if (anim_) {
    // Without a device the kinds load headless (no render buffers).
    models_ = device != nullptr ? RegisterModelTypes(device) : RegisterHeadlessModelTypes();
    // Ownership is noted only for kinds registered here, so the destructor leaves another part's
    // registration in place.
    ownModels_ = models_;
  }
  if (models_) KinematicsModule::Register();
  // Registration is confirmed by asking the module afterwards.
  kinematics_ = models_ && KinematicsModule::IsRegistered();
  if (!kinematics_) *error = "the model kinds or the kinematics module cannot start";
  return kinematics_;
}

RigRuntime::~RigRuntime() {
  if (kinematics_) KinematicsModule::Unregister();
  if (ownModels_) UnregisterModelTypes();
  if (anim_) omAnimShutDown();
  if (jobs_) JobSystem::Release();
  if (resources_) ResourceSystem::Shutdown();
  if (files_) oFileSystem::ShutDown();
}

}  // namespace systemrender
