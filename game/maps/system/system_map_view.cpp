/*
 * Builds and runs the objects that stand for a star system's bodies on the map. The view component
 * finds the shown system and drives SystemMapBodies, which owns the objects by body address in
 * liveObjects_, with removed ones waiting in dying_. Phase 1 calls Build and phase 2 calls Attach,
 * and they lean on each other: Attach sets systemReady_, Build then makes the objects, and only
 * after that can Attach succeed, so both have to be polled repeatedly. Phase 3 tears the objects
 * down over as many polls as they need, and phase 4 detaches from the system.
 */
#include "game/maps/system/system_map_view.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "game/interfaces/system_map.h"
#include "game/maps/system/system_map_lighting.h"

namespace system_map {

namespace {

// A map layer of the celestial body renderer as a body object of the view:
// its size on the map is the display scale.
class RendererLayerObject final : public IMapBodyObject {
 public:
  // Owns the layer from here on and deletes it in the destructor; the owner is only kept for
  // Attach.
  RendererLayerObject(BodyRenderLayer* layer, ComponentBase* owner, double scale)
      : layer_(layer), owner_(owner), scale_(static_cast<float>(scale)) {}
  ~RendererLayerObject() override { delete layer_; }

  float Radius() const override { return scale_; }
  bool IsReady() override { return layer_->IsVisualReady(); }
  void AfterLayout() override {}
  void OnShow() override { layer_->SetVisible(true); }
  void SetTransform(const oMatrix44& transform) override { layer_->SetTransform(transform); }
  void SetVisible(bool visible) override { layer_->SetVisible(visible); }
  void SetViewName(const char* name) override { layer_->SetViewName(oStringA(name)); }
  // The build phase is tried only in a call where the ready phase reports done, so this is polled
  // until both hold.
  bool IsLoadedAndReady() override { return layer_->RunReadyPhase() && layer_->RunBuildPhase(); }
  void Start() override {
    // Start and Stop pair up through started_: a second Start does not subscribe twice, and a Stop
    // without a Start, which EndTeardown can make, unsubscribes nothing.
    if (started_) return;
    layer_->Attach(owner_);
    layer_->Subscribe();
    started_ = true;
  }
  void Activate() override {}
  void Stop() override {
    if (!started_) return;
    layer_->Unsubscribe();
    started_ = false;
  }
  bool AttachToSystem(StarSystem* system) override { return system != nullptr; }
  bool BeginTeardown() override { return layer_->RunStopPhase(); }
  void RequestDestroy() override { destroy_ = true; }
  uint32_t LifeState() override {
    // The teardown phase advances only through this call and only after RequestDestroy, so whoever
    // waits for the object must keep asking. Zero means not finished or not yet requested.
    if (destroy_ && layer_->RunTeardownPhase()) return kReadyToDelete;
    return 0;
  }
  void EndTeardown() override { Stop(); }

 private:
  BodyRenderLayer* layer_;
  ComponentBase* owner_;
  float scale_;
  bool started_ = false;
  bool destroy_ = false;
};

}  // namespace

IMapBodyFactory* RendererLayerFactories::For(uint32_t kind) {
  // One object serves as the factory for each kind the renderer knows; Create looks the renderer's
  // factory up again from the body's kind.
  return BodyRenderLayerFactory::For(kind) != nullptr ? this : nullptr;
}

std::unique_ptr<IMapBodyObject> RendererLayerFactories::Create(SystemBody& body, ISystemMapBodyHost& host,
                                                               double scale) {
  (void)host;
  BodyRenderLayerFactory* factory = BodyRenderLayerFactory::For(body.Kind());
  BodyRenderLayer* layer = factory != nullptr ? factory->Create(owner_, &body, BodyLayerLocation()) : nullptr;
  if (layer == nullptr) return nullptr;
  return std::make_unique<RendererLayerObject>(layer, owner_, scale);
}

// --- SystemMapBodies ---------------------------------------------------------------

SystemMapBodies::SystemMapBodies(IMapBodyFactories& factories, ISystemMapViewWorld& world)
    : factories_(factories), world_(world) {}

SystemMapBodies::~SystemMapBodies() {
  if (attached_ && System() != nullptr) System()->RemoveListener(this);
}

bool SystemMapBodies::Build(ReadinessReporter& reporter) {
  (void)reporter;
  // Attach sets this flag once the shown system is ready; before that the body table is not read.
  if (!systemReady_) return false;
  if (!bodiesBuilt_) BuildBodies();
  bool ready = true;
  for (auto& [address, entry] : liveObjects_) {
    if (entry.pending || entry.object == nullptr) continue;
    // No early exit: asking is what moves an object's loading on, so each one gets its turn in the
    // same poll.
    if (!entry.object->IsLoadedAndReady()) ready = false;
  }
  return ready;
}

void SystemMapBodies::BuildBodies() {
  const std::vector<SystemBody*> bodies = world_.ShownBodies();
  // Scales are worked out from all shown bodies together, so the list has to be complete before
  // the first object is made.
  const SystemBodyScales scales = SystemBodyScales::For(bodies);
  double largest = 0.0;
  oMatrix44 placement = oMatrix44::Identity();
  placement.translation = oVector4(kInitialBodyX, 0.0f, 0.0f, 1.0f);
  for (SystemBody* body : bodies) {
    const uint64_t address = body->Address().Value();
    // A reserved address counts as present too, so an object that is due through AddBody is not
    // made a second time here.
    if (liveObjects_.count(address) != 0) continue;
    const std::optional<double> scale = scales.ScaleOf(*body);
    if (!scale.has_value()) continue;
    // Taken before the factory is asked, so a body that gets no object still counts towards the
    // largest scale.
    largest = std::max(largest, *scale);
    IMapBodyFactory* factory = factories_.For(body->Kind());
    std::unique_ptr<IMapBodyObject> object = factory != nullptr ? factory->Create(*body, *this, *scale) : nullptr;
    if (object == nullptr) continue;
    object->SetTransform(placement);
    object->SetViewName(kSystemMapViewName);
    liveObjects_[address] = Entry{std::move(object), false};
  }
  maxScale_ = static_cast<float>(largest);
  bodiesBuilt_ = true;
}

bool SystemMapBodies::Attach(ReadinessReporter& reporter) {
  if (!world_.MapPrepared(reporter)) return false;
  if (!world_.ShownSystemReady()) return false;
  // Set before the bodiesBuilt_ test on purpose of order: Build waits for this flag, and returning
  // first would leave both phases waiting for each other.
  systemReady_ = true;
  StarSystem* system = System();
  if (!bodiesBuilt_) return false;
  bool all = true;
  for (auto& [address, entry] : liveObjects_) {
    if (entry.pending || entry.object == nullptr) continue;
    // Objects that already agreed are asked again on each poll until all agree in the same one, so
    // AttachToSystem has to bear repeated calls.
    if (!entry.object->AttachToSystem(system)) all = false;
  }
  if (!all) return false;
  // Keeps the listener registered once, however often the phase is polled after it succeeded.
  if (!attached_) {
    if (system != nullptr) system->AddListener(this);
    attached_ = true;
  }
  return true;
}

// Works in two steps over repeated polls. First each object must finish BeginTeardown and the
// renderer must be idle; only then are objects asked to destroy themselves and erased as they
// report kReadyToDelete. With three objects of which one is still busy, nothing is erased in that
// poll.
bool SystemMapBodies::Shutdown(ReadinessReporter& reporter) {
  bool busy = false;
  for (auto& [address, entry] : liveObjects_) {
    if (entry.object != nullptr && !entry.object->BeginTeardown()) busy = true;
  }
  if (busy || world_.RenderBusy()) return false;
  for (auto it = liveObjects_.begin(); it != liveObjects_.end();) {
    IMapBodyObject* object = it->second.object.get();
    if (object == nullptr) {
      // A reservation whose object never came has nothing to tear down and must not hold up the
      // shutdown.
      it = liveObjects_.erase(it);
      continue;
    }
    object->RequestDestroy();
    if (object->LifeState() == IMapBodyObject::kReadyToDelete) {
      it = liveObjects_.erase(it);
    } else {
      ++it;
    }
  }
  // From now on AddBody marks late arrivals for destruction, and the next poll of this phase
  // collects them.
  destroyRequested_ = true;
  if (liveObjects_.empty()) return true;
  return reporter.AppendMapWait(liveObjects_, "m_liveObjects");
}

void SystemMapBodies::Finish() {
  for (auto& [address, entry] : liveObjects_) {
    if (entry.object != nullptr) entry.object->EndTeardown();
  }
  if (attached_ && System() != nullptr) System()->RemoveListener(this);
  // Finish runs from phase 4 and again from the view's destructor; clearing the flag keeps the
  // listener from being removed twice.
  attached_ = false;
}

void SystemMapBodies::DeleteFinished(std::unordered_map<uint64_t, Entry>& entries) {
  for (auto it = entries.begin(); it != entries.end();) {
    // Asking for LifeState also drives the teardown of renderer layer objects, so an entry may
    // need several passes before it goes.
    if (it->second.object == nullptr || it->second.object->LifeState() == IMapBodyObject::kReadyToDelete) {
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

void SystemMapBodies::Update() {
  if (world_.SystemShared()) DeleteFinished(dying_);
}

void SystemMapBodies::StartAll() {
  for (auto& [address, entry] : liveObjects_) {
    if (!entry.pending && entry.object != nullptr) entry.object->Start();
  }
}

void SystemMapBodies::ActivateAll() {
  for (auto& [address, entry] : liveObjects_) {
    if (!entry.pending && entry.object != nullptr) entry.object->Activate();
  }
}

void SystemMapBodies::StopAll() {
  for (auto& [address, entry] : liveObjects_) {
    if (entry.object != nullptr) entry.object->Stop();
  }
}

bool SystemMapBodies::MaxBodyScale(float* out) const {
  // The value is written even when the result is false; it is final only once the bodies are
  // built.
  if (out != nullptr) *out = maxScale_;
  return bodiesBuilt_;
}

void SystemMapBodies::BodyRemoved(SystemBody* body) {
  if (body != nullptr) RemoveBody(body->Address().Value(), nullptr);
}

// --- The host operations -----------------------------------------------------------

SystemAddress SystemMapBodies::SolAddress() {
  return regions != nullptr ? regions->FindSystemByName("Sol") : SystemAddress();
}

// With another host the object changes owner and keeps running. With null, or this host itself, it
// is stopped and moved to dying_, where Update deletes it once its teardown is done.
void SystemMapBodies::RemoveBody(uint64_t address, ISystemMapBodyHost* newHost) {
  auto it = liveObjects_.find(address);
  if (it == liveObjects_.end()) return;
  std::unique_ptr<IMapBodyObject> object = std::move(it->second.object);
  // The entry goes before the object is handed on, so a lookup made during the new host's AddBody
  // no longer finds the address here.
  liveObjects_.erase(it);
  if (object == nullptr) return;
  if (newHost != nullptr && newHost != this) {
    newHost->AddBody(address, std::move(object));
  } else {
    object->Stop();
    object->RequestDestroy();
    dying_[address] = Entry{std::move(object), false};
  }
}

// Holds the address with a null, pending entry, which the readiness checks skip. An address
// already present keeps its entry, object included.
void SystemMapBodies::ReserveBody(uint64_t address) { liveObjects_.try_emplace(address, Entry{nullptr, true}); }

void SystemMapBodies::AddBody(uint64_t address, std::unique_ptr<IMapBodyObject> object) {
  if (object == nullptr) return;
  // An object arriving after the shutdown began is torn down with the rest.
  if (destroyRequested_) object->RequestDestroy();
  // Replaces a reservation and clears its pending mark, so the object takes part in the following
  // checks and calls.
  liveObjects_[address] = Entry{std::move(object), false};
}

void SystemMapBodies::AddBodyOf(const SystemBody& body, std::unique_ptr<IMapBodyObject> object) {
  AddBody(body.Address().Value(), std::move(object));
}

IMapBodyObject* SystemMapBodies::FindBodyObject(uint64_t address) const {
  auto it = liveObjects_.find(address);
  // Null means either an unknown address or a reservation still without its object.
  return it != liveObjects_.end() ? it->second.object.get() : nullptr;
}

IMapBodyObject* SystemMapBodies::FindBodyObjectOf(const SystemBody& body) const {
  return FindBodyObject(body.Address().Value());
}

double SystemMapBodies::SystemTime() const { return kilnstar != nullptr ? kilnstar->GetSimulationTime() : 0.0; }

oMatrix44d SystemMapBodies::FrameTransform() const {
  StarSystem* system = System();
  // Identity until Attach has seen the system ready, so callers get a usable frame at any time.
  return system != nullptr && systemReady_ ? system->OrientationFrame() : oMatrix44d::Identity();
}

double SystemMapBodies::DirectionToSystem(const StarSystem* other, oVector3d* direction) const {
  const StarSystem* shown = System();
  // Zeroed first, so each early return leaves a defined direction beside the distance of 0.0.
  if (direction != nullptr) *direction = oVector3d{0.0, 0.0, 0.0};
  if (shown == nullptr || other == nullptr || !shown->Request() || !other->Request()) return 0.0;
  const oVector4 here = shown->Request().GetPosition();
  const oVector4 there = other->Request().GetPosition();
  // The namespace has to be spelled out: inside this method the plain name finds the member and
  // hides the free function.
  return system_map::DirectionToSystem(oVector3d{here.x(), here.y(), here.z()},
                                       oVector3d{there.x(), there.y(), there.z()}, FrameTransform(), direction);
}

// --- SystemMapView -----------------------------------------------------------------

const UpdatePass<SystemMapView, &SystemMapView::slot_, float, &SystemMapView::Update> SystemMapView::kPass;

SystemMapView::SystemMapView(GameObject* owner, const void* data)
    : ComponentBase(owner, data), layers_(this), bodies_(layers_, *this) {}

SystemMapView::~SystemMapView() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // Finish clears attached_, so the destructor of bodies_, which runs after this body, does not
  // ask for the system again.
  bodies_.Finish();
}

void SystemMapView::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISystemMapView>(registry, this, clearing);
  RegisterInterface<ISystemMapBodyHost>(registry, &bodies_, clearing);
}

bool SystemMapView::ReadinessPhase1(ReadinessReporter& reporter) {
  // Both services are looked up on each poll, since one may be registered later than the view;
  // SolAddress and SystemTime cope with null.
  bodies_.regions = LookupInterface<IGalacticRegion>();
  bodies_.kilnstar = LookupInterface<IKilnstar>();
  return bodies_.Build(reporter);
}

bool SystemMapView::ReadinessPhase2(ReadinessReporter& reporter) { return bodies_.Attach(reporter); }

bool SystemMapView::ReadinessPhase3(ReadinessReporter& reporter) { return bodies_.Shutdown(reporter); }

bool SystemMapView::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  bodies_.Finish();
  return true;
}

void SystemMapView::OnActivated() {
  // Objects start before the first frame update can reach the view.
  bodies_.StartAll();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void SystemMapView::OnSecondaryOn() { bodies_.ActivateAll(); }

// Ends only the frame updates; the objects are stopped by OnSecondaryOff.
void SystemMapView::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void SystemMapView::OnSecondaryOff() { bodies_.StopAll(); }

bool SystemMapView::Update(float seconds) {
  (void)seconds;
  bodies_.Update();
  return false;
}

bool SystemMapView::MapPrepared(ReadinessReporter& reporter) {
  const auto* map = LookupInterface<ISystemMap>();
  if (map == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ISystemMap::kInterfaceName));
  if (map->IsPrepared()) return true;
  return reporter.AddReason(
      Reason::InterfaceOnObject(ISystemMap::kInterfaceName, GetOwner() != nullptr ? GetOwner()->Name().Text() : ""));
}

bool SystemMapView::ShownSystemReady() {
  // The found system is kept, so the address is read from the map only until the first hit; later
  // calls just test the state.
  if (system_ == nullptr) {
    auto* kilnstar = LookupInterface<IKilnstar>();
    const auto* map = LookupInterface<ISystemMap>();
    if (kilnstar == nullptr || map == nullptr || map->GetSystemAddress() == nullptr) return false;
    StarSystemRef system = kilnstar->FindStarSystem(*map->GetSystemAddress());
    // The manager has no system for the address yet: asked again next time.
    if (!system) return false;
    system_ = std::make_unique<StarSystemRef>(system);
  }
  return system_->Get()->GetState() == StarSystem::kReady;
}

StarSystem* SystemMapView::ShownSystem() { return system_ != nullptr ? system_->Get() : nullptr; }

std::vector<SystemBody*> SystemMapView::ShownBodies() {
  std::vector<SystemBody*> bodies;
  StarSystem* system = ShownSystem();
  if (system == nullptr) return bodies;
  for (const StarSystem::TableEntry& entry : system->BodyTable()) {
    if (entry.body != nullptr) bodies.push_back(entry.body);
  }
  return bodies;
}

bool SystemMapView::SystemShared() {
  StarSystem* system = ShownSystem();
  // Gate for deleting dying objects in SystemMapBodies::Update: while the system is absent, not
  // ready or held by a single reference, they stay in dying_.
  return system != nullptr && system->GetState() == StarSystem::kReady && system->References() > 1;
}

}  // namespace system_map
