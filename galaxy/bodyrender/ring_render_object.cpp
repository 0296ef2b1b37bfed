/*
 * Runs a ring or belt in the flight scene through four event-list passes that share the cell
 * provider, the ring instance and the dust field. Cells reach the provider from the ring body; the
 * advance pass loads them, and the frame update then gives them their view and clock and builds
 * them. The frame update also writes the ring texture, moves the dust and follows the body's draw
 * flag, setting the particle boxes and ring instance up or tearing the ring down. The view
 * submission hands the results to the renderer and changes little state of its own. The Built flag
 * and the texture slot's done mask record how far setup has come, so a step that fails is tried
 * again on a later pass.
 */
#include "galaxy/bodyrender/ring_render_object.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/component_base.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/resource_directory.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodyrender/ring_cell_model_service.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/o3d/o3d_device.h"

// Each pass pairs one slot with the handler its event list calls. Subscribing, rebinding and
// unsubscribing must name the same pair.
const UpdatePass<RingRenderObject, &RingRenderObject::shiftSlot_, const ForShiftMatrix&,
                 &RingRenderObject::ProcessShift>
    RingRenderObject::kShiftPass;
const UpdatePass<RingRenderObject, &RingRenderObject::advanceSlot_, float, &RingRenderObject::UpdateChildren>
    RingRenderObject::kAdvancePass;
const UpdatePass<RingRenderObject, &RingRenderObject::frameSlot_, float, &RingRenderObject::Update>
    RingRenderObject::kFramePass;
const UpdatePass<RingRenderObject, &RingRenderObject::submissionSlot_, const void*, &RingRenderObject::SubmitToView>
    RingRenderObject::kSubmissionPass;

namespace {

namespace flags = body_render_flags;

// The cast is unchecked, so the kind is tested first. Any other body gives null, which is why
// ring_ is tested for null throughout.
RingBody* RingObjectBody(SystemBody* body) {
  if (body == nullptr || (body->Kind() != kBodyRing && body->Kind() != kBodyBelt)) return nullptr;
  return static_cast<RingBody*>(body);
}

// The frame's rotation rows in float, with a zero translation.
oMatrix44 RingFrameRotation(const oMatrix44d& frame) {
  // The position is left out on purpose: callers pass the frame's translation row separately in
  // double. Near 1e9 units neighbouring floats are 64 apart, too coarse to place a ring.
  oMatrix44 rows = oMatrix44::Identity();
  for (int r = 0; r < 3; ++r) {
    rows.rows[r] = oVector4(static_cast<float>(frame.rows[r][0]), static_cast<float>(frame.rows[r][1]),
                            static_cast<float>(frame.rows[r][2]), 0.0f);
  }
  return rows;
}

}  // namespace

RingRenderObject::RingRenderObject(ComponentBase* owner, SystemBody* body, IRingCellModelSource* models)
    : BodyRenderObject(owner, body),
      ring_(RingObjectBody(body)),
      hubOwner_(owner),
      provider_(RingCellProvider::OwnerKind::kRing, owner, ring_, models) {
  // Binding only ties a slot to its hub; no handler runs before SubscribePrimary or
  // SubscribeSecondary.
  BindRenderSlot(shiftSlot_, InterfaceIdFor<ObjectProcessFORShiftHub>(), owner);
  BindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), owner);
  BindRenderSlot(frameSlot_, InterfaceIdFor<RenderFrameUpdateHub>(), owner);
  BindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), owner);
  if (owner != nullptr) {
    views_ = owner->LookupInterface<IViewService>();
    renderer_ = owner->LookupInterface<IRingRenderer>();
    dustDensity_ = owner->LookupInterface<IRingDustDensity>();
    bands_.SetSource(owner->LookupInterface<IRingBandMaterials>());
  }
  boxes_[0] = std::make_unique<RingParticleBox>(RingParticleBox::kFirstDensity);
  boxes_[1] = std::make_unique<RingParticleBox>(RingParticleBox::kSecondDensity);
  if (ring_ != nullptr) {
    ring_->AddCellListener(&provider_, true);
    registered_ = true;
  }
  // Handed over here and not in the initializer list because bands_ is declared after provider_
  // and does not exist yet when the provider is constructed.
  provider_.SetBands(&bands_);
  MarkConstructed();
}

RingRenderObject::~RingRenderObject() {
  MarkDestroyed();
  // The passes leave their lists first, so no handler can run on an object whose parts are already
  // gone.
  UnsubscribeRenderSlot(shiftSlot_, kShiftPass);
  UnsubscribeRenderSlot(advanceSlot_, kAdvancePass);
  UnsubscribeRenderSlot(frameSlot_, kFramePass);
  UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
  // The body holds a plain pointer to the provider, a member of this object, so it must be taken
  // back. After UnsubscribePrimary the flag is clear and it is not removed twice. A set flag also
  // implies that ring_ is not null.
  if (registered_) ring_->RemoveCellListener(&provider_);
  bands_.Clear();
  // The instance may have been given the texture, so it goes first. The texture is reference
  // counted and is released, not deleted.
  delete instance_;
  if (texture_ != nullptr) texture_->Release();
}

void RingRenderObject::Attach(ComponentBase* hubOwner) {
  hubOwner_ = hubOwner;
  SetOwner(hubOwner);
  provider_.SetHubOwner(hubOwner);
  if (ring_ != nullptr) {
    ring_->ClearCells();
    ring_->fillFlag = 1;
  }
  ResolveSceneThrough(hubOwner);
  // The new owner's chain replaces every service, with null where it has none. A null owner leaves
  // the earlier ones in place.
  if (hubOwner != nullptr) {
    views_ = hubOwner->LookupInterface<IViewService>();
    renderer_ = hubOwner->LookupInterface<IRingRenderer>();
    dustDensity_ = hubOwner->LookupInterface<IRingDustDensity>();
    bands_.SetSource(hubOwner->LookupInterface<IRingBandMaterials>());
  }
  RebindRenderSlot(shiftSlot_, InterfaceIdFor<ObjectProcessFORShiftHub>(), kShiftPass, hubOwner);
  RebindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), kAdvancePass, hubOwner);
  RebindRenderSlot(frameSlot_, InterfaceIdFor<RenderFrameUpdateHub>(), kFramePass, hubOwner);
  RebindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), kSubmissionPass, hubOwner);
}

void RingRenderObject::SubscribePrimary() {
  render_slots::SubscribeInHub(advanceSlot_, kAdvancePass);
  render_slots::SubscribeInHub(shiftSlot_, kShiftPass);
}

void RingRenderObject::SubscribeSecondary() {
  render_slots::SubscribeInHub(frameSlot_, kFramePass);
  render_slots::SubscribeInHub(submissionSlot_, kSubmissionPass);
}

void RingRenderObject::UnsubscribePrimary() {
  UnsubscribeRenderSlot(advanceSlot_, kAdvancePass);
  UnsubscribeRenderSlot(shiftSlot_, kShiftPass);
  provider_.SetActive(false);
  if (registered_) {
    ring_->RemoveCellListener(&provider_);
    registered_ = false;
  }
}

void RingRenderObject::UnsubscribeSecondary() {
  UnsubscribeRenderSlot(frameSlot_, kFramePass);
  UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
}

bool RingRenderObject::CellDataReady() const { return ring_ != nullptr && ring_->updatedFlag != 0; }

// An empty list answers true, so IsLoaded and Build test CellDataReady first; otherwise a ring
// whose cells are not made yet would count as loaded.
bool RingRenderObject::EveryCellLoaded() const {
  const auto& cells = provider_.Cells();
  for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
    if (!node->value->HasFlags(flags::kLoaded)) return false;
  }
  return true;
}

bool RingRenderObject::BodyDrawn() const {
  if (ring_ == nullptr) return false;
  // A ring is shown with its planet, so the parent's flag decides; a body without a parent uses
  // its own.
  const SystemBody* planet = ring_->Parent() != nullptr ? ring_->Parent() : ring_;
  return (planet->Flags() & SystemBody::kVisible) != 0;
}

// On failure the output is left untouched, so callers start it at zero and go by the result.
bool RingRenderObject::CameraPosition(oVector4* out) const {
  oMatrix44 camera;
  if (views_ == nullptr || !views_->GetViewTransform(kCameraView, &camera)) return false;
  *out = camera.translation;
  return true;
}

bool RingRenderObject::IsLoaded() {
  if (!CellDataReady()) return false;
  // The pass that loads the cells: the advance is not subscribed before
  // the ring is loaded.
  UpdateChildren(0.0f);
  return EveryCellLoaded();
}

bool RingRenderObject::HasParticleDevice() const { return renderer_ != nullptr && renderer_->Device() != nullptr; }

void RingRenderObject::ReportDustOff() {
  // Update comes here each frame while the dust is wanted and there is no device; the flag keeps
  // this to one log line per object.
  if (dustOffReported_) return;
  dustOffReported_ = true;
  ObjectLogFormat(1, "RingRenderObject: no ring renderer: dust off");
}

bool RingRenderObject::Build() {
  // Without a renderer and its device (a headless run) the particle boxes
  // and the dust cannot be made: the ring builds without them.
  if (BodyDrawn() && !HasFlags(flags::kBuilt)) {
    if (!HasParticleDevice()) {
      ReportDustOff();
    } else {
      SetUpParticles();
      // SetUpParticles returns nothing, so the Built flag tells whether it got through. A later
      // call resumes with the steps still missing.
      if (!HasFlags(flags::kBuilt)) return false;
    }
  }
  if (!CellDataReady()) return false;
  // One frame pass with no time elapsed: it builds the children without moving the running time
  // on.
  Update(0.0f);
  return EveryCellLoaded();
}

bool RingRenderObject::Teardown() {
  // The result is not needed: while band resources are loading nothing is released, and a set
  // Built flag stays set, which makes the return below false.
  TearDownRing();
  // The released children go on through their teardown and unload here:
  // the passes that drive them are no longer subscribed.
  provider_.TearDownReleased();
  provider_.UnloadReleased();
  const bool noChildren = provider_.Cells().IsEmpty() && provider_.Pockets().IsEmpty() &&
                          provider_.ReleasedCells().empty() && provider_.ReleasedPockets().empty();
  return noChildren && !HasFlags(flags::kBuilt);
}

bool RingRenderObject::ProcessShift(const ForShiftMatrix& shift) {
  // Only the dust needs the shift here: Update places the ring instance from the ring's frame each
  // time. Returning false keeps the pass in its list.
  if (dust_ != nullptr) dust_->ApplyShift(shift);
  return false;
}

bool RingRenderObject::UpdateChildren(float) {
  // The ring's cell models load with its cells (as a cluster's first build
  // marks its own ready), so its cells fill.
  if (!provider_.ModelsReady()) provider_.SetModelsReady(true);
  provider_.LoadChildren();
  oVector4 camera = oVector4::Zero();
  if (ring_ != nullptr && BodyDrawn() && CameraPosition(&camera)) {
    const oMatrix44d frame = ring_->GetFrame();
    const double d[3] = {static_cast<double>(camera.x()) - frame.rows[3][0],
                         static_cast<double>(camera.y()) - frame.rows[3][1],
                         static_cast<double>(camera.z()) - frame.rows[3][2]};
    // The camera's offset from the ring's centre projected on frame row 1, the plane's normal.
    // With normal (0, 1, 0) and the centre at y = 100, a camera at y = 350 gives 250 and one at y
    // = 40 gives -60. Without a camera or a drawn body the last height stays.
    cameraHeight_ = d[0] * frame.rows[1][0] + d[1] * frame.rows[1][1] + d[2] * frame.rows[1][2];
  }
  provider_.UnloadReleased();
  return HasFlags(flags::kReleased) && provider_.Cells().IsEmpty();
}

void RingRenderObject::UpdateCellFrames(oVector4 camera) {
  if (ring_ == nullptr) return;
  // The cells take their colour from the ring's row once it is made.
  if (!row_.texels.empty()) provider_.SetColourRow(&row_);
  RingCellClock clock;
  if (const IStarSystemScene* scene = Scene()) clock.now = scene->GetSimulationTime();
  const oMatrix44d frame = ring_->GetFrame();
  const double normal[3] = {frame.rows[1][0], frame.rows[1][1], frame.rows[1][2]};
  provider_.SetCellFrames(camera, normal, clock);
}

double RingRenderObject::PlaneFade(const double point[3]) const {
  if (ring_ == nullptr) return 1.0;
  const oMatrix44d frame = ring_->GetFrame();
  const double h = (point[0] - frame.rows[3][0]) * frame.rows[1][0] + (point[1] - frame.rows[3][1]) * frame.rows[1][1] +
                   (point[2] - frame.rows[3][2]) * frame.rows[1][2];
  // With a thickness of 100, a point 50 above the plane gives x = 0.25 and a fade of 0.75; from
  // 200 up the fade is 0. Below the plane x is negative and clamps to 0, so the fade stays 1.
  const double x = h / (2.0 * ring_->thickness);
  return 1.0 - std::clamp(x, 0.0, 1.0);
}

bool RingRenderObject::Update(float frameTime) {
  runningTime_ += frameTime;
  // UpdateRingTexture hands the finished texture to instance_ without testing it, so it must not
  // be called before the instance exists.
  if (instance_ != nullptr) UpdateRingTexture();
  oVector4 camera = oVector4::Zero();
  const bool haveCamera = CameraPosition(&camera);
  const double at[3] = {camera.x(), camera.y(), camera.z()};
  // The first class value picks the band. Definitions are taken by bands_.Update further down, so
  // one that arrives in this call lets the dust be made in the next at the earliest.
  const bool classBand = ring_ != nullptr && bands_.HasDefinition(ring_->classBlock[0]);
  if (haveCamera) {
    if (dust_ == nullptr && classBand && !HasParticleDevice()) {
      ReportDustOff();
    } else if (dust_ == nullptr && classBand) {
      dust_ = DustMoteField::MakeRingField();
      // Making and moving the field are separate branches, so a new field is first advanced on a
      // later update, and then only while there are live cells.
      dust_->Fill(static_cast<float>(PlaneFade(at)));
    } else if (dust_ != nullptr && !provider_.Cells().IsEmpty()) {
      const float d = static_cast<float>(PlaneFade(at));
      dust_->SetCentre(camera);
      // The comparison also turns a value that is not a number into density 0.
      dust_->SetDensity(d > 0.0f ? std::min(d, 1.0f) : 0.0f);
      dust_->Advance(frameTime);
      dust_->Cull();
      dust_->Respawn();
    }
  }
  // Belts have no instance and skip this. A ring is placed again on each update because its body's
  // frame can change.
  if (instance_ != nullptr && ring_ != nullptr) {
    const oMatrix44d frame = ring_->GetFrame();
    instance_->SetFrameFromTransform(RingFrameRotation(frame), frame.rows[3]);
    if (ILocationLighting* lighting = Lighting()) {
      lighting->RegisterNode(&instance_->Far());
      lighting->RegisterNode(&instance_->Near());
    }
  }
  bands_.Update(RenderingService(), hubOwner_, BodyIndex());
  // The cells need their view and clock before BuildChildren below, so the order matters.
  if (haveCamera) UpdateCellFrames(camera);
  const bool drawn = BodyDrawn();
  provider_.BuildChildren();
  provider_.TearDownReleased();
  // The draw flag is followed in both directions. Failed setup leaves Built clear, and a teardown
  // refused because of pending band loads leaves it set, so either is tried again next update.
  if (drawn && !HasFlags(flags::kBuilt)) SetUpParticles();
  if (!drawn && HasFlags(flags::kBuilt)) TearDownRing();
  return false;
}

bool RingRenderObject::SubmitToView(const void* view) {
  if (view == nullptr) return false;
  const auto& bodyView = *static_cast<const BodyRenderView*>(view);
  if (dust_ != nullptr) {
    // Dust upkeep comes before the DrawsBodies test, so it is also done for views that leave
    // bodies out. One submission either makes the buffers or writes the vertices, not both.
    if (!dust_->HasBuffers()) {
      if (renderer_ != nullptr && renderer_->Device() != nullptr) dust_->CreateBuffers(renderer_->Device());
    } else if (dust_->IsDirty()) {
      dust_->WriteVertices();
    }
  }
  if (!bodyView.DrawsBodies()) return false;
  // The record is registered at the end of this method, so the ring is first drawn in a submission
  // after the one that registered it.
  if (instance_ != nullptr && particlesReady_ && particleRecordRegistered_) {
    const double camera[3] = {bodyView.cameraPosition.x(), bodyView.cameraPosition.y(), bodyView.cameraPosition.z()};
    instance_->SetFade(DustDensityAt(camera));
    const SystemBody* parent = ring_ != nullptr ? ring_->Parent() : nullptr;
    // Only the ring of a planet is sized; for another parent the instance keeps the half vector it
    // has.
    if (parent != nullptr && parent->Kind() == kBodyPlanet) {
      oMatrix44 at = oMatrix44::Identity();
      at.translation = instance_->GetPosition();
      instance_->SetHalfVector(AngularSize(at, parent->GetRadius(), bodyView));
    }
    // The ring plane fades near the camera while cells (and their rocks)
    // are around it.
    instance_->nearFade = provider_.Cells().IsEmpty() ? 0 : 1;
    if (renderer_ != nullptr) renderer_->SubmitRing(bodyView.view, instance_);
  }
  if (renderer_ != nullptr) {
    const auto& pockets = provider_.Pockets();
    for (auto* node = pockets.First(); node != nullptr; node = pockets.Next(node)) {
      const CellRecord* record = node->value->Record();
      if (record == nullptr) continue;
      const oMatrix44d frame = record->BuildRenderFrame();
      // The submission is a local, so a renderer that needs it after the call must copy it.
      RingPocketSubmission pocket;
      pocket.particles = &particleRecord_;
      for (int r = 0; r < 3; ++r) {
        pocket.transform.rows[r] = oVector4(static_cast<float>(frame.rows[r][0]), static_cast<float>(frame.rows[r][1]),
                                            static_cast<float>(frame.rows[r][2]), 0.0f);
      }
      // The translation row has w = 1 and the axis rows w = 0, as an affine row matrix needs.
      pocket.transform.translation =
          oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                   static_cast<float>(frame.rows[3][2]), 1.0f);
      pocket.pocket = record;
      pocket.ring = instance_;
      // Belt pockets come without a ring instance, and both their radii stay 0.
      if (instance_ != nullptr) {
        pocket.innerRadius = instance_->innerRadius;
        pocket.outerRadius = instance_->outerRadius;
      }
      renderer_->SubmitPocket(bodyView.view, pocket);
    }
  }
  omInstancedModelBatch* batch = renderer_ != nullptr ? renderer_->RockBatch() : nullptr;
  BatchCellRocks(provider_, bodyView, opaque_, fading_, batch);
  if (renderer_ != nullptr && dust_ != nullptr && !provider_.Cells().IsEmpty() && dust_->IsUploaded() &&
      dust_->GetVertexBuffer() != nullptr) {
    renderer_->SubmitDust(bodyView.view, *dust_, ring_ != nullptr ? ring_->classBlock[0] : 0u);
  }
  if (particlesReady_ && !particleRecordRegistered_ && renderer_ != nullptr) {
    // The record holds plain pointers to the boxes. These are made once in the constructor and
    // outlast TearDownRing, so the pointers stay valid when the ring is set up again. A refused
    // registration is tried again at the next submission.
    particleRecord_.boxes[0] = boxes_[0].get();
    particleRecord_.boxes[1] = boxes_[1].get();
    particleRecordRegistered_ = renderer_->RegisterParticleRecord(particleRecord_, IRingRenderer::kParticleRecordKind);
  }
  return false;
}

void BatchCellRocks(const RingCellProvider& provider, const BodyRenderView& view, InstanceBatchSet& opaque,
                    InstanceBatchSet& fading, omInstancedModelBatch* batch) {
  RingCellBatchView cellView;
  cellView.cameraPosition = view.cameraPosition;
  cellView.view = view.view;
  const auto& cells = provider.Cells();
  // The two sets are shared by all compositions, so they are emitted after each one to keep the
  // compositions apart. For cells of compositions 2, 0 and 2, round 0 batches the second cell and
  // round 2 the first and third. A cell whose index is not below the count is never batched.
  for (uint32_t band = 0; band < ring_cell_values::kCompositionCount; ++band) {
    for (auto* node = cells.First(); node != nullptr; node = cells.Next(node)) {
      if (node->value->CompositionIndex() == band) node->value->Batch(cellView, opaque, fading);
    }
    EmitBatchSets(opaque, fading, batch, view.view);
  }
}

bool RingRenderObject::CreateRingInstance() {
  if (ring_ == nullptr) return false;
  // True without an instance lets SetUpParticles carry on and set Built for a belt.
  if (ring_->Kind() != kBodyRing) return true;
  if (renderer_ == nullptr) return false;
  const SystemBody* parent = ring_->Parent();
  const float parentRadius = parent != nullptr ? parent->GetRadius() : 0.0f;
  RingInstance* instance = renderer_->CreateRingInstance(static_cast<float>(ring_->innerRadius),
                                                         static_cast<float>(ring_->outerRadius), parentRadius);
  if (instance == nullptr) return false;
  const oMatrix44d frame = ring_->GetFrame();
  instance->SetFrameFromTransform(RingFrameRotation(frame), frame.rows[3]);
  instance->ringType = ring_->classBlock[0];
  instance->ownerValue = 1.0f;
  instance->miniature = 0;
  // The shift keeps the top 9 bits of the 64-bit address, a value from 0 to 511. This is the
  // parent's number; BodyIndex gives the ring's own.
  instance->bodyId = parent != nullptr ? static_cast<uint32_t>(parent->Address().Value() >> 55) : 0u;
  // Stored last, so instance_ stays null after any failure and the next attempt starts afresh.
  instance_ = instance;
  return true;
}

void RingRenderObject::SetUpParticles() {
  if (ring_ == nullptr || HasFlags(flags::kBuilt)) return;
  // A tenth more than the thickness: for 1000 the vertical half extent is 1100.
  const float v = static_cast<float>(1.1 * ring_->thickness);
  const uint32_t classIndex = ring_->classBlock[0];
  for (auto& box : boxes_)
    box->SetExtents(oVector4(RingParticleBox::kHalfExtent, v, RingParticleBox::kHalfExtent, 0.0f), classIndex);
  o3dDevice* device = renderer_ != nullptr ? renderer_->Device() : nullptr;
  if (device == nullptr) return;
  // Each step is skipped once done, so a call after a failure goes on where the last one stopped.
  // Built boxes survive a teardown and are used again.
  if (!boxes_[0]->IsBuilt() && !boxes_[0]->Build(device)) return;
  if (!boxes_[1]->IsBuilt() && !boxes_[1]->Build(device)) return;
  if (instance_ == nullptr && !CreateRingInstance()) return;
  particlesReady_ = true;
  SetFlags(flags::kBuilt);
}

float RingRenderObject::DustDensityAt(const double point[3]) const {
  if (dustDensity_ == nullptr || instance_ == nullptr) return 1.0f;
  return dustDensity_->DensityAt(point, ring_ != nullptr ? ring_->Parent() : nullptr);
}

oVector4 RingRenderObject::AngularSize(const oMatrix44& transform, float radius, const BodyRenderView& view) {
  const oVector4 centre = transform.translation;
  return BodyAngularSize(view.cameraPosition, &centre, radius, view.fieldOfView);
}

void RingRenderObject::UpdateRingTexture() {
  MultiGpuFrameInfo info;
  const IRenderingService* rendering = RenderingService();
  const bool valid = rendering == nullptr || rendering->GetMultiGpuFrameInfo(&info);
  textureSlot_.Assign(info, valid);
  // Once all GPUs are done nothing more happens until TearDownRing clears the mask.
  if (textureSlot_.AllDone() || ring_ == nullptr) return;
  o3dDevice* device = renderer_ != nullptr ? renderer_->Device() : nullptr;
  if (texture_ == nullptr) {
    // Made on the current GPU: that copy is there with it.
    if (device == nullptr) return;
    // With two GPUs, the first frame generates the texture and marks its GPU; a frame on the other
    // rewrites the contents there and marks that one. Only then does the instance get the texture.
    // A failure returns before the mark, so that GPU is tried again.
    texture_ = RingTexture::Generate(ring_->generatedBands, device, nullptr, 0, &row_);
    if (texture_ == nullptr) return;
    ring_->BuildRingBands(row_.texels.data(), row_.width);
  } else {
    if (textureSlot_.CurrentDone()) return;
    if (!RingTexture::Rewrite(texture_, ring_->generatedBands, nullptr, 0)) return;
  }
  textureSlot_.MarkCurrentDone();
  if (textureSlot_.AllDone()) instance_->SetTexture(texture_);
}

uint32_t RingRenderObject::BodyIndex() const {
  return ring_ != nullptr ? static_cast<uint32_t>(ring_->Address().Value() >> 55) : 0u;
}

bool RingRenderObject::TearDownRing() {
  // Tested before anything is touched, so a refusal leaves the ring whole and the caller can
  // simply ask again.
  if (bands_.PendingLoads() != 0) return false;
  if (instance_ != nullptr) {
    instance_->Release();
    delete instance_;
    instance_ = nullptr;
  }
  // The texture itself is kept. With the mask cleared, the next instance has it rewritten on each
  // GPU and then receives it; with a full mask UpdateRingTexture would return early and the new
  // instance would get none.
  textureSlot_.doneMask = 0;
  textureSlot_.mode = 0;
  particlesReady_ = false;
  bands_.Clear();
  ClearFlags(flags::kBuilt);
  return true;
}

void BindCellModelDirectory(ComponentBase* owner, RingCellModelService* models) {
  if (owner == nullptr || models == nullptr) return;
  // The service is shared by the objects of a factory, so the first owner whose chain has a
  // directory settles it. The rock models are tested separately and may come from a later owner.
  if (models->Directory() == nullptr) {
    if (const IResourceDirectory* directory = owner->LookupInterface<IResourceDirectory>()) {
      models->BindDirectory(directory);
    }
  }
  if (models->RockModels() == nullptr) {
    if (const IRingRockModelSource* rocks = owner->LookupInterface<IRingRockModelSource>()) {
      models->BindRockModels(rocks);
    }
  }
}

BodyRenderObject* RingRenderObjectFactory::Create(ComponentBase* owner, SystemBody* body) {
  BindCellModelDirectory(owner, models_);
  // Returns null when there is no memory for the object, so the caller has to test it. Passing
  // models_ as the model source interface needs the service's full type, which the header only
  // declares.
  return new (std::nothrow) RingRenderObject(owner, body, models_);
}
