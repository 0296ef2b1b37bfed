/*
 * Draws an asteroid cluster's rocks through three scene passes that share one cell provider and
 * one set of band materials. The advance pass (Update) positions, builds and tears down cells, the
 * frame pass (UpdateChildren) loads and unloads them, and the submission pass (SubmitToView)
 * batches their rocks. The provider listens to the cluster from construction until
 * UnsubscribePrimary or the destructor. The Built flag follows the body's visible flag, but is
 * cleared only once no band load is pending.
 */
#include "galaxy/bodyrender/asteroid_cluster_render_object.h"

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/ring_cell_model_service.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/body_kinds.h"

const UpdatePass<AsteroidClusterRenderObject, &AsteroidClusterRenderObject::advanceSlot_, float,
                 &AsteroidClusterRenderObject::Update>
    AsteroidClusterRenderObject::kAdvancePass;
const UpdatePass<AsteroidClusterRenderObject, &AsteroidClusterRenderObject::frameSlot_, float,
                 &AsteroidClusterRenderObject::UpdateChildren>
    AsteroidClusterRenderObject::kFramePass;
const UpdatePass<AsteroidClusterRenderObject, &AsteroidClusterRenderObject::submissionSlot_, const void*,
                 &AsteroidClusterRenderObject::SubmitToView>
    AsteroidClusterRenderObject::kSubmissionPass;

namespace {
// The kind is tested before the cast; a null body or one of another kind gives null, so cluster_
// has to be tested before use.
ClusterBody* ClusterObjectBody(SystemBody* body) {
  return body != nullptr && body->Kind() == kBodyCluster ? static_cast<ClusterBody*>(body) : nullptr;
}
}  // namespace

AsteroidClusterRenderObject::AsteroidClusterRenderObject(ComponentBase* owner, SystemBody* body,
                                                         IRingCellModelSource* models)
    : BodyRenderObject(owner, body),
      cluster_(ClusterObjectBody(body)),
      provider_(RingCellProvider::OwnerKind::kCluster, owner, body, models) {
  BindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), owner);
  BindRenderSlot(frameSlot_, InterfaceIdFor<RenderFrameUpdateHub>(), owner);
  BindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), owner);
  if (owner != nullptr) {
    renderer_ = owner->LookupInterface<IRingRenderer>();
    views_ = owner->LookupInterface<IViewService>();
    bands_.SetSource(owner->LookupInterface<IRingBandMaterials>());
  }
  if (cluster_ != nullptr) {
    // registered_ implies a cluster, so the two places that remove the listener need no null test,
    // and the flag keeps the destructor from removing it a second time.
    cluster_->AddCellListener(&provider_, false);
    registered_ = true;
  }
  provider_.SetBands(&bands_);
  MarkConstructed();
}

AsteroidClusterRenderObject::~AsteroidClusterRenderObject() {
  MarkDestroyed();
  // The passes come off before the listener and the bands they work with are given up.
  UnsubscribeRenderSlot(advanceSlot_, kAdvancePass);
  UnsubscribeRenderSlot(frameSlot_, kFramePass);
  UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
  if (registered_) cluster_->RemoveCellListener(&provider_);
  bands_.Clear();
}

void AsteroidClusterRenderObject::Attach(ComponentBase* hubOwner) {
  SetOwner(hubOwner);
  provider_.SetHubOwner(hubOwner);
  if (cluster_ != nullptr) {
    // The provider is the cluster's listener, so it was given the new hub owner before the cells
    // are dropped here.
    cluster_->ClearCells();
    cluster_->fillFlag = 1;
  }
  if (hubOwner != nullptr) {
    renderer_ = hubOwner->LookupInterface<IRingRenderer>();
    bands_.SetSource(hubOwner->LookupInterface<IRingBandMaterials>());
    views_ = hubOwner->LookupInterface<IViewService>();
  }
  RebindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), kAdvancePass, hubOwner);
  RebindRenderSlot(frameSlot_, InterfaceIdFor<RenderFrameUpdateHub>(), kFramePass, hubOwner);
  RebindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), kSubmissionPass, hubOwner);
}

void AsteroidClusterRenderObject::SubscribePrimary() { render_slots::SubscribeInHub(advanceSlot_, kAdvancePass); }

void AsteroidClusterRenderObject::SubscribeSecondary() {
  render_slots::SubscribeInHub(frameSlot_, kFramePass);
  render_slots::SubscribeInHub(submissionSlot_, kSubmissionPass);
}

void AsteroidClusterRenderObject::UnsubscribePrimary() {
  UnsubscribeRenderSlot(advanceSlot_, kAdvancePass);
  provider_.SetActive(false);
  if (registered_) {
    cluster_->RemoveCellListener(&provider_);
    registered_ = false;
  }
}

void AsteroidClusterRenderObject::UnsubscribeSecondary() {
  UnsubscribeRenderSlot(frameSlot_, kFramePass);
  UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
}

bool AsteroidClusterRenderObject::BodyDrawn() const {
  return cluster_ != nullptr && (cluster_->Flags() & SystemBody::kVisible) != 0;
}

bool AsteroidClusterRenderObject::Build() {
  // A hidden cluster has nothing to build and counts as done, without marking the models ready.
  if (!BodyDrawn()) return true;
  // The first call marks the models ready (the frame update may have set
  // Built already).
  if (!provider_.ModelsReady()) {
    provider_.SetModelsReady(true);
    SetFlags(body_render_flags::kBuilt);
  }
  // Built can be clear again after the cluster was hidden. This method does not set it a second
  // time, so the answer stays false until Update does.
  return HasFlags(body_render_flags::kBuilt);
}

bool AsteroidClusterRenderObject::TearDownItems() {
  // Refusing leaves Built set, which makes Update try again on its next pass while the cluster is
  // hidden and keeps Teardown from answering true.
  if (bands_.PendingLoads() != 0) return false;
  bands_.Clear();
  ClearFlags(body_render_flags::kBuilt);
  return true;
}

bool AsteroidClusterRenderObject::Teardown() {
  // The result can be dropped because Built, tested at the end, tells whether the bands were
  // cleared.
  TearDownItems();
  // The cells released when the cluster left its passes go on through their
  // teardown and unload here: nothing else drives them any more.
  provider_.TearDownReleased();
  provider_.UnloadReleased();
  const bool noChildren = provider_.Cells().IsEmpty() && provider_.ReleasedCells().empty();
  return noChildren && !HasFlags(body_render_flags::kBuilt);
}

bool AsteroidClusterRenderObject::Update(float frameTime) {
  runningTime_ += frameTime;
  oMatrix44 camera;
  // Without the camera's transform the cells get no new frames in this pass; the rest of the
  // update still runs.
  if (views_ != nullptr && views_->GetViewTransform(RingRenderObject::kCameraView, &camera)) {
    // A cluster has no plane: its cells' fog stays at their first rock.
    RingCellClock clock;
    if (const IStarSystemScene* scene = Scene()) clock.now = scene->GetSimulationTime();
    const double noNormal[3] = {0.0, 0.0, 0.0};
    provider_.SetCellFrames(camera.translation, noNormal, clock);
  }
  // Keeps the address bits from 55 up: 5 << 55 plus anything below gives 5. Without a cluster the
  // index is 0.
  const uint32_t bodyIndex = cluster_ != nullptr ? static_cast<uint32_t>(cluster_->Address().Value() >> 55) : 0u;
  bands_.Update(RenderingService(), Owner(), bodyIndex);
  // Runs whether or not the cluster is drawn, so released cells are torn down while it is hidden
  // too.
  provider_.BuildChildren();
  provider_.TearDownReleased();
  const bool drawn = BodyDrawn();
  if (drawn && !HasFlags(body_render_flags::kBuilt)) {
    ResolveSceneThrough(Owner());
    SetFlags(body_render_flags::kBuilt);
  } else if (!drawn && HasFlags(body_render_flags::kBuilt)) {
    TearDownItems();
  }
  return false;
}

bool AsteroidClusterRenderObject::UpdateChildren(float) {
  provider_.LoadChildren();
  provider_.UnloadReleased();
  // Tested after the load and unload. Released cells still unloading do not count here, while
  // Teardown waits for them as well.
  return HasFlags(body_render_flags::kReleased) && provider_.Cells().IsEmpty();
}

bool AsteroidClusterRenderObject::SubmitToView(const void* view) {
  if (view == nullptr || cluster_ == nullptr) return false;
  // The pointer arrives untyped, so whoever raises this pass must hand over a BodyRenderView.
  const auto& bodyView = *static_cast<const BodyRenderView*>(view);
  if (!bodyView.DrawsBodies()) return false;
  omInstancedModelBatch* batch = renderer_ != nullptr ? renderer_->RockBatch() : nullptr;
  BatchCellRocks(provider_, bodyView, opaque_, fading_, batch);
  return false;
}

BodyRenderObject* AsteroidClusterRenderObjectFactory::Create(ComponentBase* owner, SystemBody* body) {
  BindCellModelDirectory(owner, models_);
  // The model directory is bound first because the constructor already hands models_ to the
  // provider. A failed allocation gives null instead of throwing.
  return new (std::nothrow) AsteroidClusterRenderObject(owner, body, models_);
}
