/*
 * Brings the animation layer up and down behind a start counter: nested start-ups only raise the
 * count, and the teardown runs when the last one is matched. Start-up goes from jobs, symbols,
 * node pools and track maps to the scheduler, the motion-track names, the block cache and the
 * resource types. Shutdown deletes the resource types first and gives up the symbol table and the
 * job system last. The objects made here hang from file-scope pointers that go back to null, so
 * the module can be started again.
 */
#include "engine/animation/anim_module.h"

#include <new>

#include "engine/animation/anim_hierarchy_resource.h"
#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/animation/anim_playback.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/animation/anim_resource_parts.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/animation/anim_set_resource.h"
#include "engine/animation/anim_track_map.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

// Start-ups not yet matched by a shutdown; a failed start-up puts it back to zero.
int32_t gStartCount = 0;
// Set only when the caller passed no scheduler, so shutdown never deletes a caller's own.
omAnimScheduler_Async* gDefaultScheduler = nullptr;
omAnimBlockCache* gBlockCache = nullptr;
oSymbol* gMotionTrackNames = nullptr;  // four
omAnimMappingResourceType* gMappingType = nullptr;
omAnimationResourceType* gAnimationType = nullptr;
omAnimSetResourceType* gSetType = nullptr;
omAnimHierResourceType* gHierType = nullptr;

constexpr const char* kPhaseNames[kAnimPhaseCount] = {
    "BeginAnimChanges",   "CalculateAnimation", "SourceAdvance", "PrePhysicsAdvance",
    "SynchronisePhysics", "PostPhysicsAdvance", "SwapBuffers",   "SupplyOverriddenBoneDef"};

}  // namespace

const char* omAnimPhaseName(uint32_t phase) { return phase < kAnimPhaseCount ? kPhaseNames[phase] : nullptr; }

bool omAnimStartUp(omAnimScheduler* scheduler) {
  // The first call sees 0 and does the work; a second sees 1 and returns true without looking at
  // its scheduler argument.
  if (gStartCount++ != 0) return true;
  if (!JobSystem::Acquire()) {
    gStartCount = 0;
    return false;
  }
  if (oSymbolTable::Acquire() == nullptr || !omAnimNodePools::Create()) {
    omAnimNodePools::Destroy();
    oSymbolTable::ReleaseGlobal();
    JobSystem::Release();
    gStartCount = 0;
    return false;
  }
  TrackMapsStartUp();
  if (scheduler == nullptr) {
    gDefaultScheduler = new omAnimScheduler_Async();
    scheduler = gDefaultScheduler;
  }
  omAnimSetCurrentScheduler(scheduler);
  gMotionTrackNames = new oSymbol[4]{oSymbol(oStringA("X Motion Track")), oSymbol(oStringA("Y Motion Track")),
                                     oSymbol(oStringA("Z Motion Track")), oSymbol(oStringA("RotY Motion Track"))};
  omAnimMotionTrackNames names;
  names.x = gMotionTrackNames[0].Handle();
  names.y = gMotionTrackNames[1].Handle();
  names.z = gMotionTrackNames[2].Handle();
  names.rotY = gMotionTrackNames[3].Handle();
  omAnimSetMotionTrackNames(names);
  gBlockCache = new omAnimBlockCache();
  omAnimBlockCache::SetLayer(gBlockCache);
  gMappingType = new omAnimMappingResourceType();
  gAnimationType = new omAnimationResourceType();
  gSetType = new omAnimSetResourceType();
  gHierType = new omAnimHierResourceType();
  return true;
}

void omAnimShutDown() {
  // The zero test guards the decrement: a shutdown without a start returns at once instead of
  // taking the count to -1.
  if (gStartCount == 0 || --gStartCount != 0) return;
  delete gHierType;
  gHierType = nullptr;
  delete gSetType;
  gSetType = nullptr;
  delete gAnimationType;
  gAnimationType = nullptr;
  delete gMappingType;
  gMappingType = nullptr;
  // The registered handles are cleared before the symbols they were taken from are deleted.
  omAnimSetMotionTrackNames(omAnimMotionTrackNames{});
  delete[] gMotionTrackNames;
  gMotionTrackNames = nullptr;
  omAnimNodePools::Destroy();
  // Cleared before the delete, so that the current scheduler never points at a destroyed object.
  omAnimSetCurrentScheduler(nullptr);
  delete gDefaultScheduler;
  gDefaultScheduler = nullptr;
  omAnimBlockCache::SetLayer(nullptr);
  delete gBlockCache;
  gBlockCache = nullptr;
  TrackMapsShutDown();
  // Static registries would otherwise hand their storage back at exit,
  // after the heap it came from is gone.
  AnimSetReleaseRegistry();
  anim_parts::ReleaseRegistries();
  oSymbolTable::ReleaseGlobal();
  JobSystem::Release();
}
