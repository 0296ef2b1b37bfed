/*
 * Shows a spinning ship model with an outline in front of the view during loading. Attaching reads
 * the data, chooses an entry and creates the camera object; the first readiness phase waits for
 * the item's data and then makes both models. Activation subscribes three passes: one advances the
 * angles, one turns angles and view into the two world transforms, and one submits the models. The
 * last readiness phase destroys the models while the passes may still be subscribed, so the passes
 * test the model pointers for null.
 */
#include "game/transition/loading_screen_component.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/node_transforms.h"
#include "game/interfaces/scene_effects.h"
#include "game/items/item_load_waits.h"

namespace {

// Each pass ties a slot to a method; the same pass object is used to subscribe and to unsubscribe.
const UpdatePass<LoadingScreenComponent, &LoadingScreenComponent::spinSlot_, float, &LoadingScreenComponent::SpinUpdate>
    kSpinPass;
const UpdatePass<LoadingScreenComponent, &LoadingScreenComponent::placeSlot_, float,
                 &LoadingScreenComponent::PlaceUpdate>
    kPlacePass;
const UpdatePass<LoadingScreenComponent, &LoadingScreenComponent::drawSlot_, const void*, &LoadingScreenComponent::Draw>
    kScreenDrawPass;

constexpr float kTurn = 6.2831855f;
// Revolutions a minute to radians a second.
constexpr float kRpmToRadians = 0.10471976f;

// A rotation by rows: row i is where axis i ends up.
struct Rows3 {
  float m[3][3];
};

// Turns about one axis; the other two follow it in cyclic order, so axis 1 gives a = 2 and b = 0.
// A positive angle takes a towards b: a quarter turn about axis 2 makes row 0 (0, 1, 0), x going
// to y.
Rows3 Rotation(int axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Rows3 r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  r.m[a][a] = c;
  r.m[a][b] = s;
  r.m[b][a] = -s;
  r.m[b][b] = c;
  return r;
}

// Row vectors: a then b.
Rows3 Then(const Rows3& a, const Rows3& b) {
  Rows3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return r;
}

// The scale goes into the rotation rows only, so it changes the model's size and not its position.
oMatrix44 Scaled(const Rows3& rotation, float scale, const oVector4& position) {
  oMatrix44 m = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) {
    m.rows[i] = oVector4(rotation.m[i][0] * scale, rotation.m[i][1] * scale, rotation.m[i][2] * scale, 0.0f);
  }
  m.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
  return m;
}

}  // namespace

LoadingScreenComponent::LoadingScreenComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The hub is looked for among the owner's parents here, before activation subscribes the drawing
  // through this slot. Without an owner it stays unresolved.
  drawSlot_.hub = ServiceRef(InterfaceIdFor<SceneRenderSubmissionHub>());
  if (owner != nullptr) owner->ResolveInParents(drawSlot_.hub);
}

LoadingScreenComponent::~LoadingScreenComponent() {
  // The passes are unsubscribed before the models go. Both calls do nothing when their work has
  // already been done, so an earlier deactivation or release does no harm.
  OnDeactivated();
  ReleaseModels();
}

// A missing block or one shorter than the header leaves no entries, which the first readiness
// phase reports.
void LoadingScreenComponent::ReadData() {
  entries_.clear();
  const auto* bytes = static_cast<const uint8_t*>(Data());
  if (bytes == nullptr || DataBytes() < sizeof(LoadingScreenHeader)) return;
  LoadingScreenHeader header;
  std::memcpy(&header, bytes, sizeof(header));
  // A rate that is not finite becomes 0, since a NaN added to an angle would stay there for good.
  for (int k = 0; k < 3; ++k) rates_[k] = std::isfinite(header.spinRates[k]) ? header.spinRates[k] : 0.0f;
  // Only the entries the block holds whole.
  const uint64_t room = (DataBytes() - sizeof(LoadingScreenHeader)) / sizeof(LoadingScreenEntry);
  // The header's count is a claim, the block's size the limit: with a 16-byte header and 132-byte
  // entries, 300 bytes hold 2 entries even if the count says 5.
  const uint64_t count = header.entryCount < room ? header.entryCount : room;
  for (uint64_t i = 0; i < count; ++i) {
    LoadingScreenEntry entry;
    std::memcpy(&entry, bytes + sizeof(LoadingScreenHeader) + i * sizeof(LoadingScreenEntry), sizeof(entry));
    // The forced end keeps the later compare and format from reading past the array; a name has at
    // most 63 characters.
    entry.itemName[sizeof(entry.itemName) - 1] = 0;
    entry.modelName[sizeof(entry.modelName) - 1] = 0;
    if (!std::isfinite(entry.scale)) entry.scale = 1.0f;
    entries_.push_back(entry);
  }
}

// Tries the current ship's object name first, then the names in the character's ship record. An
// empty result means the type is unknown, and the caller then keeps entry 0.
oStringA LoadingScreenComponent::ShipTypeName() const {
  const auto* players = LookupInterface<IPlayerService>();
  GameObjectHandle character;
  if (players == nullptr || !players->GetLocalCharacter(&character)) return oStringA();
  const auto* player = character.GetInterfacePlain<IPlayerCharacter>();
  if (player == nullptr) return oStringA();
  const GameObjectHandle ship = player->GetCurrentShip();
  if (ship.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive) {
    if (const GameObject* object = GameObject::FromHandle(ship)) return object->Name();
  }
  if (!character.IsLive()) return oStringA();
  oStringA name;
  oStringA second;
  player->GetShipRecordNames(&name, &second);
  // The second name counts only when the first is empty.
  return name.IsEmpty() ? second : name;
}

void LoadingScreenComponent::OnAttached() {
  ReadData();
  // Entry 0 is the fallback until a name matches; among duplicates the first match wins.
  chosen_ = 0;
  const oStringA type = ShipTypeName();
  if (!type.IsEmpty()) {
    const oStringA wanted = oStringA(kEntryPrefix) + type;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      if (strcasecmp(entries_[i].itemName, wanted.Text()) == 0) {
        chosen_ = i;
        break;
      }
    }
  }
  if (!entries_.empty()) {
    if (const auto* items = LookupInterface<IItemDatabase>()) {
      item_ = items->FindItem(entries_[chosen_].itemName);
      // The data reference is what the first readiness phase waits on and what both models are
      // made from.
      itemData_ = item_.GetDataRef();
    }
  }
  if (auto* spawner = LookupInterface<IPrototypeSpawner>()) {
    camera_ = spawner->CreateObject(kCameraPrototype, GetOwnerHandle().IsNullOrLocalOnly(), GetOwnerHandle());
    // Creation can leave the handle without an object, so it is resolved before going live.
    if (GameObject* camera = GameObject::FromHandle(camera_)) camera->GoLive();
  }
}

bool LoadingScreenComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // Without an entry there is no model set to show, not even entry 0.
  if (entries_.empty()) {
    reporter.AddReason(oStringA("LoadingScreenComponent data: no entries"));
    return false;
  }
  // An empty item has nothing to wait for: the object becomes ready without models instead of
  // waiting forever.
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  MakeModels();
  return true;
}

bool LoadingScreenComponent::ReadinessPhase3(ReadinessReporter&) {
  ReleaseModels();
  return true;
}

void LoadingScreenComponent::MakeModels() {
  // If either model exists nothing is made, so a repeated call cannot overwrite a pointer that
  // still has to be destroyed.
  if (item_.IsEmpty() || entries_.empty() || shipModel_ != nullptr || outlineModel_ != nullptr) return;
  // The service is kept because the models must be handed back to it on release.
  models_ = LookupInterface<IModelService>();
  if (models_ == nullptr) return;
  oStringA name;
  name.Format("%s:%s", entries_[chosen_].modelName, IModelService::kModelTag);
  shipModel_ = models_->CreateModelInstance(itemData_, name, nullptr);
  name.Format("%s:%s", kOutlineModel, IModelService::kModelTag);
  outlineModel_ = models_->CreateModelInstance(itemData_, name, nullptr);
}

void LoadingScreenComponent::ReleaseModels() {
  if (models_ != nullptr) {
    if (shipModel_ != nullptr) models_->DestroyModelInstance(shipModel_);
    if (outlineModel_ != nullptr) models_->DestroyModelInstance(outlineModel_);
  }
  // Null pointers stop the drawing and make a second release do nothing.
  shipModel_ = nullptr;
  outlineModel_ = nullptr;
}

void LoadingScreenComponent::OnActivated() {
  // Drawing has its own flag, so a failure here does not hold back the frame passes and is tried
  // again at the next activation.
  if (!drawing_) drawing_ = SubscriberSlot::SubscribeLocal(drawSlot_, kScreenDrawPass) != nullptr;
  if (subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(spinSlot_, kSpinPass) != nullptr;
  if (subscribed_) SubscriberSlot::SubscribeFrameUpdate(placeSlot_, kPlacePass);
}

void LoadingScreenComponent::OnDeactivated() {
  if (drawing_) SubscriberSlot::UnsubscribeLocal(drawSlot_, kScreenDrawPass);
  drawing_ = false;
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(spinSlot_, kSpinPass);
  SubscriberSlot::UnsubscribeFrameUpdate(placeSlot_, kPlacePass);
  subscribed_ = false;
}

bool LoadingScreenComponent::Draw(const void* view) {
  // The pair is drawn together or not at all.
  if (shipModel_ == nullptr || outlineModel_ == nullptr || !camera_.IsSet()) return false;
  outlineModel_->Submit(const_cast<void*>(view));
  shipModel_->Submit(const_cast<void*>(view));
  return false;
}

bool LoadingScreenComponent::SpinUpdate(float dt) {
  float angles[3] = {angles_.x(), angles_.y(), angles_.z()};
  for (int k = 0; k < 3; ++k) {
    // At 3 revolutions a minute, a step of 0.5 s adds 3 * 0.5 * 0.10472 = 0.157 radians, or 9
    // degrees.
    angles[k] += rates_[k] * dt * kRpmToRadians;
    // Taking off a full turn leaves the orientation unchanged and keeps a growing angle small:
    // 6.30 becomes about 0.017.
    if (angles[k] > kTurn) angles[k] -= kTurn;
  }
  angles_ = oVector4(angles[0], angles[1], angles[2], 0.0f);
  return false;
}

// The placement is worked out afresh from the view each frame and does not depend on the frame
// time. Without a "MainView" node it uses the origin, looking along +z.
bool LoadingScreenComponent::PlaceUpdate(float) {
  oVector4 position = oVector4::Zero();
  oVector4 forward(0.0f, 0.0f, 1.0f, 0.0f);
  oMatrix44 view;
  const auto* nodes = LookupInterface<INodeTransforms>();
  if (nodes != nullptr && nodes->FindNode("MainView", &view)) {
    position = oVector4(view.translation.x(), view.translation.y(), view.translation.z(), 0.0f);
    forward = oVector4(view.rows[2].x(), view.rows[2].y(), view.rows[2].z(), 0.0f);
  }
  const oVector4 viewPosition = position;
  // The lift of 0.2 is along world y, not the view's up: a view at the origin looking along +z
  // gives (0, 0.2, 2).
  position = position + forward * 2.0f + oVector4(0.0f, 0.2f, 0.0f, 0.0f);
  const auto* graphics = LookupInterface<IGraphicsManager>();
  oMatrix44 left;
  oMatrix44 right;
  if (graphics != nullptr && graphics->IsStereoEnabled() && graphics->GetEyeTransform(0, &left) &&
      graphics->GetEyeTransform(1, &right)) {
    const oVector4 eyes = left.translation + right.translation - viewPosition;
    // Stereo can only push the model farther away: a projection of 0.65 gives d = 0.4 and a
    // distance of 2.4, while 0.25 or less changes nothing.
    const float d = Dot3f(eyes, forward) - 0.25f;
    if (d > 0.0f) position = position + forward * d;
  }
  // The order matters: the spin about x, y and z comes first and the fixed tilt last, so the tilt
  // stays about the world x axis however far the model has turned.
  const Rows3 rotation = Then(Then(Then(Rotation(0, angles_.x()), Rotation(1, angles_.y())), Rotation(2, angles_.z())),
                              Rotation(0, kTilt));
  const float scale = entries_.empty() ? 1.0f : entries_[chosen_].scale;
  shipTransform_ = Scaled(rotation, scale, position);
  // Sharing rotation and position keeps the outline centred on the ship.
  outlineTransform_ = Scaled(rotation, kOutlineScale, position);
  // The transforms above are kept even without models, so their accessors still give the last
  // placement.
  if (shipModel_ != nullptr) shipModel_->SetWorld(shipTransform_);
  if (outlineModel_ != nullptr) outlineModel_->SetWorld(outlineTransform_);
  return false;
}
