/*
 * Builds up to three flat boxes from the definition and marks each as visible or not by testing it
 * against a box in front of the eye. OnActivated builds the areas and then subscribes the frame
 * pass; Update finds the eye and passes it to TestAreas, which leaves its result in the areas
 * themselves. GetArea hands those same objects out with a reference, so a holder sees the flags
 * change from frame to frame. The areas point at the rig's outputs without owning them, so the rig
 * has to be ready first.
 */
#include "game/ship_modules/gaze_areas_component.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_definition.h"
#include "game/ship_modules/module_rig_placement.h"

namespace {

const UpdatePass<GazeAreasComponent, &GazeAreasComponent::slot_, float, &GazeAreasComponent::Update> kGazePass;

// Definition words.
constexpr uint32_t kListWord = 2;
constexpr uint32_t kCountWord = 3;
// Height and depth are read from the two words after this one.
constexpr uint32_t kWidthWord = 4;

float Lane(const oVector4& v, int i) { return v.Lane(i); }

// The rectangle's frame: its centre, the plane turned by yaw about y, then
// by pitch about x.
oMatrix44 AreaLocal(const GazeAreaEntry& entry) {
  const float cy = std::cos(entry.yaw), sy = std::sin(entry.yaw);
  const float cp = std::cos(entry.pitch), sp = std::sin(entry.pitch);
  oMatrix44 yaw = oMatrix44::Identity();
  yaw.rows[0] = oVector4(cy, 0.0f, -sy, 0.0f);
  yaw.rows[2] = oVector4(sy, 0.0f, cy, 0.0f);
  oMatrix44 pitch = oMatrix44::Identity();
  pitch.rows[1] = oVector4(0.0f, cp, sp, 0.0f);
  pitch.rows[2] = oVector4(0.0f, -sp, cp, 0.0f);
  // Vectors are rows here, so the left factor acts first: yaw, then pitch.
  oMatrix44 local = RowProduct(yaw, pitch);
  // Set after the product, so the rotation does not move the centre. A rectangle at (1, 2) of size
  // 4 x 2 has its centre at (3, 3).
  local.translation = oVector4(entry.rectangle[0] + 0.5f * entry.rectangle[2],
                               entry.rectangle[1] + 0.5f * entry.rectangle[3], 0.0f, 1.0f);
  return local;
}

}  // namespace

// On each axis the distance of the centres is compared with the sum of both boxes' projected half
// extents; one axis with a gap proves them apart. Touching counts as overlap: two unit cubes 1
// apart along x give 1 > 0.5 + 0.5, which is false. The cross products need no normalising, since
// their length scales both sides alike.
bool GazeBoxesOverlap(const oMatrix44& a, const oVector4& halfA, const oMatrix44& b, const oVector4& halfB) {
  const oVector4 t = b.translation - a.translation;
  oVector4 axes[15];
  int count = 0;
  for (int i = 0; i < 3; ++i) axes[count++] = a.rows[i];
  for (int i = 0; i < 3; ++i) axes[count++] = b.rows[i];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) axes[count++] = Cross3(a.rows[i], b.rows[j]);
  }
  for (const oVector4& axis : axes) {
    // Parallel edges give a zero cross product: that axis separates
    // nothing the face axes do not.
    if (Dot3f(axis, axis) < 1e-12f) continue;
    float ra = 0.0f, rb = 0.0f;
    for (int i = 0; i < 3; ++i) {
      ra += Lane(halfA, i) * std::fabs(Dot3f(a.rows[i], axis));
      rb += Lane(halfB, i) * std::fabs(Dot3f(b.rows[i], axis));
    }
    if (std::fabs(Dot3f(t, axis)) > ra + rb) return false;
  }
  return true;
}

GazeAreasComponent::GazeAreasComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  SubscriberSlot::MoveToList(slot_, kGazePass, kListId);
  if (owner != nullptr) owner->Resolve(rig_.ref);
}

// ReleaseAreas clears the slots as it goes, so running it here after OnDeactivated releases
// nothing twice.
GazeAreasComponent::~GazeAreasComponent() {
  SubscriberSlot::UnsubscribeLocal(slot_, kGazePass);
  ReleaseAreas();
}

void GazeAreasComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGazeAreas>(registry, this, clearing);
}

bool GazeAreasComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // BuildAreas looks its nodes up by name in the rig and does not try again later, so activation
  // needs a rig that is ready.
  if (rig_.Get() == nullptr || !rig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, rig_);
  return true;
}

void GazeAreasComponent::ReleaseAreas() {
  for (GazeArea*& area : areas_) {
    if (area != nullptr) area->Release();
    area = nullptr;
  }
}

void GazeAreasComponent::BuildAreas() {
  const ModuleDefinition definition(Data(), DataBytes());
  for (int i = 0; i < 3; ++i) volume_[i] = definition.Float(kWidthWord + i);
  const uint32_t count = definition.Word(kCountWord);
  const uint8_t* list = definition.List(kListWord, count, sizeof(GazeAreaEntry));
  const IKinematicRig* rig = rig_.Get();
  if (list == nullptr || rig == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = list + i * sizeof(GazeAreaEntry);
    GazeAreaEntry entry;
    std::memcpy(&entry, record, sizeof(entry));
    if (entry.index >= kAreaCount) continue;
    const char* nodeName = definition.TextAt(record + offsetof(GazeAreaEntry, nodeName));
    const KinematicOutput* node = nodeName != nullptr ? rig->FindOutput(nodeName) : nullptr;
    // Skipped before anything is allocated, so an earlier entry for the same slot stays in place.
    if (node == nullptr) continue;
    auto* area = new GazeArea();
    area->node = node;
    area->local = AreaLocal(entry);
    area->size = oVector4(entry.rectangle[2], entry.rectangle[3], 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) area->scale[k] = entry.scale[k];
    // When two usable entries name the same slot, the later one replaces the earlier.
    if (areas_[entry.index] != nullptr) areas_[entry.index]->Release();
    areas_[entry.index] = area;
  }
}

void GazeAreasComponent::OnActivated() {
  // BuildAreas fills just the slots it has usable entries for, so old areas are dropped first.
  ReleaseAreas();
  BuildAreas();
  SubscriberSlot::SubscribeLocal(slot_, kGazePass);
}

void GazeAreasComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kGazePass);
  ReleaseAreas();
}

GazeArea* GazeAreasComponent::GetArea(uint32_t index) {
  if (index >= kAreaCount || areas_[index] == nullptr) return nullptr;
  // The caller gets a reference of its own and must release it; the area then outlives
  // ReleaseAreas, but is no longer tested.
  areas_[index]->AddRef();
  return areas_[index];
}

bool GazeAreasComponent::Update(float) {
  const auto* eyes = LookupInterface<IViewEyes>();
  oMatrix44 eye;
  if (eyes == nullptr || !eyes->GetEyeTransform(0, &eye)) return false;
  oMatrix44 right;
  if (eyes->IsStereo() && eyes->GetEyeTransform(1, &right)) {
    const oVector4 half = oVector4::Splat(0.5f);
    // Averages the axes as well as the position: eyes at x = -0.03 and 0.03 give 0.
    for (int i = 0; i < 4; ++i) eye.Row(i) = (eye.Row(i) + right.Row(i)) * half;
  }
  TestAreas(eye);
  return false;
}

void GazeAreasComponent::TestAreas(const oMatrix44& eye) {
  oMatrix44 volume = eye;
  // Normalised so that the centre lies exactly half the depth ahead: with a depth of 10 it is 5
  // away and the box starts at the eye.
  const oVector4 forward = Normalise3(eye.rows[2]);
  volume.translation = SetW(eye.translation + forward * oVector4::Splat(0.5f * volume_[2]), 1.0f);
  const oVector4 volumeHalf(0.5f * volume_[0], 0.5f * volume_[1], 0.5f * volume_[2], 0.0f);
  for (GazeArea* area : areas_) {
    if (area == nullptr) continue;
    // Recomputed in each test, so the area follows its node as the rig moves.
    const oMatrix44 world = RowProduct(area->local, module_rig::NodeWorld(*area->node));
    const float w = 0.5f * area->size.x(), h = 0.5f * area->size.y();
    // For a 2 x 1 area with scales 1 and 1.5, the enter box has half extents 1 x 0.5 and the leave
    // box 1.5 x 0.75. A leave scale above the enter scale keeps an area at the edge from
    // flickering.
    const oVector4 enter(area->scale[0] * w, area->scale[0] * h, kAreaHalfDepth, 0.0f);
    const oVector4 leave(area->scale[2] * w, area->scale[2] * h, kAreaHalfDepth, 0.0f);
    const bool inEnter = GazeBoxesOverlap(volume, volumeHalf, world, enter);
    const bool inLeave = GazeBoxesOverlap(volume, volumeHalf, world, leave);
    const bool visible = (!area->tested || !area->visible) ? inEnter : inLeave;
    area->tested = true;
    area->visible = visible;
    area->visibleToo = visible;
  }
}
