/*
 * Loads the galaxy's route definitions and turns them into chains of system requests, one step a
 * frame. The readiness checks run the setup: the first reads the file into definitions, the second
 * creates the search planner and joins the update pass. The pass is a small state machine that
 * takes a definition, and for a searched one resolves its systems and then polls the planner.
 * Finished chains collect in the route list, which the interface hands out by reference.
 */
#include "game/galaxymap/visible_routes_component.h"

#include <cstring>
#include <unordered_set>

#include "engine/objects/interface_wait.h"
#include "galaxy/sectors/route_search.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/galaxy_system.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

const UpdatePass<VisibleRoutesComponent, &VisibleRoutesComponent::slot_, float, &VisibleRoutesComponent::Update>
    VisibleRoutesComponent::kPass;

VisibleRoutesComponent::VisibleRoutesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The pass is left first so no update can reach a half-destroyed object. The planner was built on
// the holder's queue, so it goes before the holder is released.
VisibleRoutesComponent::~VisibleRoutesComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  planner_.reset();
  if (queueHolder_ != nullptr) queueHolder_->Release();
}

void VisibleRoutesComponent::OnAttached() {
  float words[4] = {};
  if (Data() != nullptr && DataBytes() >= sizeof(words)) std::memcpy(words, Data(), sizeof(words));
  jumpRangeB_ = words[2];
  jumpRangeA_ = words[3];
  OpenFile();
}

// May be called repeatedly: it does nothing once the file is open, and returns quietly while the
// galaxy interface or its name is not there yet. The first readiness check calls it again for that
// reason.
void VisibleRoutesComponent::OpenFile() {
  if (file_.IsOpen()) return;
  const auto* galaxy = LookupInterface<IGalaxy>();
  if (galaxy == nullptr || galaxy->GetGalaxyName() == nullptr || galaxy->GetGalaxyName()[0] == '\0') return;
  file_.Open(oStringA::FromFormat("%s%s/%s", GalaxySystem::kGalaxiesFolder, galaxy->GetGalaxyName(), kFileName));
}

// The old definitions are cleared first because the reader appends. Null data means the item was
// not found and gives an empty list without an error. The loaded flag is set even when reading
// fails, so a bad file yields no routes rather than an endless wait.
void VisibleRoutesComponent::OnItemsArrived(const uint8_t* data, size_t size) {
  definitions_.clear();
  loadError_.clear();
  if (data != nullptr && !visible_routes::ReadDatabase(data, size, definitions_, &loadError_)) definitions_.clear();
  loaded_ = true;
}

bool VisibleRoutesComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (loaded_) return true;
  OpenFile();
  if (!file_.IsOpen()) {
    const auto* galaxy = LookupInterface<IGalaxy>();
    if (galaxy == nullptr) return AppendInterfaceWait<IGalaxy>(reporter, *this, ServiceRef(InterfaceIdFor<IGalaxy>()));
    return file_.AppendWait(reporter);
  }
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  BoundResource bound;
  // The definitions hold their own copies of the names, so nothing points into the bound data
  // after this call.
  if (FindBoundResource(ResourceRef(oStringA(kItemName), file_.Node()), &bound)) {
    OnItemsArrived(static_cast<const uint8_t*>(bound.data), bound.size);
  } else {
    OnItemsArrived(nullptr, 0);
  }
  return true;
}

bool VisibleRoutesComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr || !access->IsReady()) {
    return AppendInterfaceWait<SystemAccess>(reporter, *this, ServiceRef(InterfaceIdFor<SystemAccess>()));
  }
  const auto* region = LookupInterface<IGalacticRegion>();
  if (region == nullptr || !region->IsNamingReady()) {
    return AppendInterfaceWait<IGalacticRegion>(reporter, *this, ServiceRef(InterfaceIdFor<IGalacticRegion>()));
  }
  // The holder is kept across deactivation and released only in the destructor, so a later start
  // reuses it instead of asking for a second queue.
  if (queueHolder_ == nullptr) {
    auto* queues = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
    if (queues != nullptr) queueHolder_ = queues->GetQueue(oStringA());
  }
  // Without a queue the searches run inside Start.
  planner_ = std::make_unique<RouteSearch>(*access, queueHolder_ != nullptr ? queueHolder_->Queue() : nullptr);
  state_ = kTakeNext;
  next_ = 0;
  failed_ = 0;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  return true;
}

bool VisibleRoutesComponent::ReadinessPhase3(ReadinessReporter&) {
  file_.Close();
  definitions_.clear();
  return true;
}

void VisibleRoutesComponent::OnDeactivated() {
  planner_.reset();
  routes_.clear();
  scratch_.clear();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

bool VisibleRoutesComponent::InPass() const {
  const uint32_t state = slot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

// Writes through all four pointers without a check, so none may be null. The failure count covers
// searches that ran and missed their goal; definitions dropped for too few systems or a starless
// one are not in it.
void VisibleRoutesComponent::GetStats(uint32_t* routes, uint32_t* failedSearches, float* jumpRangeB,
                                      float* jumpRangeA) const {
  *routes = static_cast<uint32_t>(routes_.size());
  *failedSearches = failed_;
  *jumpRangeB = jumpRangeB_;
  *jumpRangeA = jumpRangeA_;
}

void VisibleRoutesComponent::AppendRoute(const std::vector<SystemRequestRef>& systems) { routes_.push_back(systems); }

// Runs at most one state step per call. While a needed service is absent it returns false, which
// keeps the component in the pass to try again next frame.
bool VisibleRoutesComponent::Update(float) {
  if (state_ == kDone) return true;
  auto* region = LookupInterface<IGalacticRegion>();
  auto* access = LookupInterface<SystemAccess>();
  if (!loaded_ || region == nullptr || !region->IsReady() || access == nullptr || planner_ == nullptr) return false;
  switch (state_) {
    case kTakeNext: {
      scratch_.clear();
      if (next_ >= definitions_.size()) {
        state_ = kDone;
        break;
      }
      // The index moves on before the definition is handled, so a dropped or failed one is never
      // tried twice.
      const VisibleRouteDefinition& definition = definitions_[next_++];
      for (const std::string& name : definition.names) {
        const SystemAddress address = region->FindSystemByName(name.c_str());
        // Unknown names are skipped, not fatal: three names with one unknown still give a chain of
        // two, while two names with one unknown leave a single system and the definition is
        // dropped below.
        if (address.IsNull()) continue;
        SystemRequestRef request = access->GetSystem(address);
        if (request && request->State() != SystemRequest::kNoStar) scratch_.push_back(std::move(request));
      }
      if (scratch_.size() <= 1) break;  // dropped: the next frame takes the next one
      if (!definition.direct) {
        state_ = kResolve;
      } else {
        AppendRoute(scratch_);
      }
      break;
    }
    case kResolve: {
      bool resolved = true;
      bool empty = false;
      for (const SystemRequestRef& request : scratch_) {
        // Resolve stands before the && so that every request is asked each frame; the other way
        // round, the first pending one would keep the rest from being started.
        resolved = request.Resolve() && resolved;
        empty = empty || request->State() == SystemRequest::kNoStar;
      }
      if (empty) {
        // A listed system that holds no star after all: the definition
        // gives no route (waiting would never end).
        state_ = kTakeNext;
        break;
      }
      if (!resolved) break;
      const std::unordered_set<const SystemRequest*> none;
      planner_->Start(scratch_, kKindMaskLow, kKindMaskHigh, none, jumpRangeA_, jumpRangeB_, false);
      state_ = kSearching;
      break;
    }
    case kSearching: {
      const RouteQuery& query = planner_->Query();
      if (!query.Done()) break;
      // A finished search counts as a success only when its route ends at the last listed system;
      // an empty route or one that stops elsewhere is a failure.
      if (!query.route.empty() && query.route.back() == scratch_.back()) {
        AppendRoute(query.route);
      } else {
        ++failed_;
      }
      // The query belongs to the planner, so its route is copied out above before the reset.
      planner_->Reset();
      state_ = kTakeNext;
      break;
    }
    default:
      break;
  }
  return state_ == kDone;
}
