/*
 * Keeps the script-made 3D model objects in a map by tag and turns them into engine model
 * instances that can be drawn. Create stores an object under a fresh tag, Advance reads its script
 * members into a transform, PrepareRender asks the factory for an instance once the model's record
 * is ready, and Render hands over the transform and submits. A released object moves from objects_
 * to released_ to waiting_ before it is destroyed. PrepareRender drives the last two moves, so it
 * has to keep running for released objects to go away.
 */
#include "engine/ui/ui_world_model.h"

#include "engine/model/model_instance_interface.h"
#include "engine/ui/ui_resource_records.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/ui_value.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

float MemberNumber(const sui::Value& object, const char* name) {
  sui::Value member;
  if (!object.GetMember(name, &member)) return 0.0f;
  return static_cast<float>(KitValue::ToNumber(member));
}

}  // namespace

// The registry is given this object's address, so the object must stay where it was built; the map
// and the release lists hold it by unique_ptr and move only the pointer.
UIWorldObject::UIWorldObject(uint32_t tag, const oSymbol& model, const sui::Value& object, UIResourceRegistry* registry)
    : tag_(tag), model_(model), object_(object), registry_(registry) {
  if (registry_ != nullptr) registry_->FindOrCreate(model_, this);
}

UIWorldObject::~UIWorldObject() {
  // The instance goes before the record is released, because the record is what keeps the model's
  // data loaded.
  if (instance_ != nullptr && factory_ != nullptr) factory_->DestroyInstance(instance_);
  instance_ = nullptr;
  if (registry_ != nullptr) registry_->Release(model_, this);
}

void UIWorldObject::UpdateTransform() {
  position_[0] = MemberNumber(object_, "x");
  position_[1] = MemberNumber(object_, "y");
  position_[2] = MemberNumber(object_, "z");
  position_[3] = 0.0f;
  // The movie's angles turn the other way about X and Z than the engine's.
  oMatrix33 rotation = oMatrix33::Identity();
  // Rotations do not commute, so the order X, Y, Z is part of the result.
  rotation.RotateX(oVector4::Splat(static_cast<float>(-MemberNumber(object_, "rotationX") * kDegreesToRadians)));
  rotation.RotateY(oVector4::Splat(static_cast<float>(MemberNumber(object_, "rotationY") * kDegreesToRadians)));
  rotation.RotateZ(oVector4::Splat(static_cast<float>(-MemberNumber(object_, "rotationZ") * kDegreesToRadians)));
  for (int row = 0; row < 3; ++row) {
    alignas(16) float lanes[4];
    rotation.rows[row].Store(lanes);
    for (int column = 0; column < 3; ++column) rotation_[row][column] = lanes[column];
    rotation_[row][3] = 0.0f;
  }
  scale_ = MemberNumber(object_, "scale");
}

// Row-vector layout, with the translation in the last row and not scaled. Scale 2, no rotation and
// position (1, 2, 3) give (2,0,0,0), (0,2,0,0), (0,0,2,0), (1,2,3,1).
void UIWorldObject::InstanceTransform(float rows[4][4]) const {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) rows[row][column] = rotation_[row][column] * scale_;
    rows[row][3] = 0.0f;
  }
  for (int column = 0; column < 3; ++column) rows[3][column] = position_[column];
  rows[3][3] = 1.0f;
}

WorldModel::~WorldModel() { Clear(); }

// Skips the wait that released objects normally get, so no draw may still be using an instance.
void WorldModel::Clear() {
  waiting_.clear();
  released_.clear();
  objects_.clear();
}

uint32_t WorldModel::TakeTag() {
  const uint32_t tag = nextTag_;
  do {
    // Wraps to 1, so 0 is never handed out.
    nextTag_ = nextTag_ == 0xFFFFFFFFu ? 1u : nextTag_ + 1u;
  } while (nextTag_ != tag && objects_.count(nextTag_) != 0);
  return tag;
}

bool WorldModel::Create(sui::Movie* movie, const char* modelName, sui::Value* result) {
  if (movie == nullptr || result == nullptr) return false;
  movie->CreateObject(result);
  const uint32_t tag = TakeTag();
  result->SetMember("tag", sui::Value(static_cast<int32_t>(tag)));
  for (const char* member : {"x", "y", "z", "rotationX", "rotationY", "rotationZ"}) {
    result->SetMember(member, sui::Value(0.0));
  }
  result->SetMember("scale", sui::Value(1.0));
  sui::Value release;
  // User word 1 leads a script call of "release" to case 1 of Call, which finds the object by the
  // tag on the script's this value.
  movie->CreateFunction(&release, this, reinterpret_cast<void*>(uintptr_t{1}));
  result->SetMember("release", release);
  const oSymbol model{oStringA(modelName != nullptr ? modelName : "")};
  auto object = std::make_unique<UIWorldObject>(tag, model, *result, registry_);
  object->factory_ = factory_;
  // A counter that came all the way round releases the object of its tag.
  ReleaseObject(tag);
  objects_[tag] = std::move(object);
  return true;
}

bool WorldModel::ReleaseObject(uint32_t tag) {
  auto it = objects_.find(tag);
  if (it == objects_.end()) return false;
  released_.push_back(std::move(it->second));
  objects_.erase(it);
  return true;
}

void WorldModel::Call(const sui::CallParams& params) {
  switch (reinterpret_cast<uintptr_t>(params.userData)) {
    case 0: {
      const char* name = params.argCount > 0 && params.args[0].IsString() ? params.args[0].GetString() : "";
      Create(params.movie, name, params.result);
      return;
    }
    case 1:
      ReleaseObject(UIObjectTag(params.thisValue));
      return;
    case 2:
      Find(UIObjectTag(params.thisValue));
      return;
    default:
      return;
  }
}

void WorldModel::Advance(float seconds) {
  (void)seconds;
  for (auto& entry : objects_) entry.second->UpdateTransform();
}

void WorldModel::PrepareRender() {
  // Emptied before it is refilled; the other way round, objects released this frame would be
  // destroyed in the same step.
  waiting_.clear();
  for (auto& object : released_) waiting_.push_back(std::move(object));
  released_.clear();
  // Comes after the lists have moved on, so released objects are destroyed even without a factory
  // or registry.
  if (factory_ == nullptr || registry_ == nullptr) return;
  for (auto& entry : objects_) {
    UIWorldObject& object = *entry.second;
    if (object.instance_ != nullptr) continue;
    UIResourceRecord* record = registry_->Find(object.model_);
    // A model that is not loaded yet is simply tried again at the next prepare step.
    if (record == nullptr || !record->IsReady()) continue;
    object.instance_ = factory_->CreateInstance(record->DataScope());
  }
}

// Uses the transform of the last Advance. An object made since then still has scale 0.
void WorldModel::Render(ModelRenderContext* context) {
  for (auto& entry : objects_) {
    UIWorldObject& object = *entry.second;
    if (object.instance_ == nullptr) continue;
    float rows[4][4];
    object.InstanceTransform(rows);
    object.instance_->SetTransform(rows);
    object.instance_->SetScale(object.scale_);
    object.instance_->Submit(context);
  }
}

UIWorldObject* WorldModel::Find(uint32_t tag) const {
  auto it = objects_.find(tag);
  return it == objects_.end() ? nullptr : it->second.get();
}
