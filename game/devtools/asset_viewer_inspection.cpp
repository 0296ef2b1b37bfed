/*
 * Spawns, spins, lights and cycles the inspected prototype, and registers the activity types of
 * the asset viewer and ship inspection modules. Start subscribes three passes: Update and
 * CheckCycle to the frame update, UpdateLight to the frame end. A press seen by CheckCycle goes to
 * LoadNextPrototype, which picks a name with NextPrototypeName and hands it to LoadPrototype,
 * where the inspected object and the current name are replaced together. Cycling does nothing
 * until a first load has set that name. Registration at the end works on per-module state and
 * needs no running activity.
 */
#include "game/devtools/asset_viewer_inspection.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/activities/activity_type.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/module_types.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "galaxy/systems/location_interface.h"
#include "game/devtools/debug_option_screens.h"
#include "game/interfaces/kinematic_rig_control.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_visitor.h"

namespace {

// NextPrototypeName both sorts and searches with this order; lower_bound gives a meaningful
// position only when the two agree.
bool LessIgnoringCase(const oStringA& a, const oStringA& b) { return strcasecmp(a.Text(), b.Text()) < 0; }

// Every prototype's name behind a group.
class PrototypeNames final : public ResourceVisitor {
 public:
  bool VisitResource(const char* name, const char* tag, void*, const ResourceTypeInfo*) override {
    // Names are kept in visiting order, repeats included; NextPrototypeName sorts them and drops
    // the repeats.
    if (name != nullptr && tag != nullptr && std::strcmp(tag, kPrototypeTag) == 0) names.emplace_back(name);
    return true;
  }
  static constexpr const char* kPrototypeTag = "prototype";
  std::vector<oStringA> names;
};

// A coordinate to the centimetre, without a negative zero (the scene
// transform carries the float noise of the frame it comes through).
double Centimetres(float value) { return std::round(static_cast<double>(value) * 100.0) / 100.0 + 0.0; }

// The line saying what is inspected: where the object says it is (the
// scene position it reports, or that it has none) and under which location.
void LogInspected(GameObject& object, const oStringA& name, const GameObjectHandle& location) {
  const GameObject* parent = GameObject::FromHandle(location);
  const char* parentName = parent != nullptr ? parent->Name().Text() : "no location";
  if (const auto* where = object.ProvideInterface<ILocation>()) {
    oMatrix44 transform = oMatrix44::Identity();
    where->GetSceneTransform(&transform);
    // Centimetres keeps the log steady: -0.001 becomes round(-0.1) = -0, and adding 0.0 drops the
    // sign, so %g prints 0 and not -0.
    ObjectLogFormat(2, "AssetViewer: inspecting \"%s\" at (%g, %g, %g) in \"%s\"", name.Text(),
                    Centimetres(transform.translation.x()), Centimetres(transform.translation.y()),
                    Centimetres(transform.translation.z()), parentName);
  } else {
    ObjectLogFormat(2, "AssetViewer: inspecting \"%s\" (not placed) in \"%s\"", name.Text(), parentName);
  }
}

}  // namespace

// With "Hauler", "fighter_b" and "Fighter" listed, current "fighter" passes over "Fighter" and
// "fighter_b" and gives "Hauler"; from "Hauler" nothing is left, so the result wraps round to
// "Fighter".
oStringA NextPrototypeName(const std::vector<oStringA>& names, const oStringA& current) {
  if (current.IsEmpty() || names.empty()) return oStringA();
  // Works on a copy, so the caller's list keeps its order. Names differing only in case count as
  // one, and unique finds them because sorting has put them side by side.
  std::vector<oStringA> sorted = names;
  std::sort(sorted.begin(), sorted.end(), LessIgnoringCase);
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const oStringA& a, const oStringA& b) { return strcasecmp(a.Text(), b.Text()) == 0; }),
               sorted.end());
  const int32_t length = current.Length();
  auto it = std::lower_bound(sorted.begin(), sorted.end(), current, LessIgnoringCase);
  // In this order the names beginning with current stand in one run that starts at the lower_bound
  // position, so stepping while the prefix matches passes the whole run, current itself included.
  while (it != sorted.end() && it->Length() >= length &&
         strncasecmp(it->Text(), current.Text(), static_cast<size_t>(length)) == 0)
    ++it;
  // front() is valid here: names was not empty, and removing repeats leaves at least one.
  if (it == sorted.end() || it->IsEmpty()) return sorted.front();
  return *it;
}

// --- AssetViewerActivity_Inspection ------------------------------------------------

const UpdatePass<AssetViewerActivity_Inspection, &AssetViewerActivity_Inspection::updateSlot_, float,
                 &AssetViewerActivity_Inspection::Update>
    AssetViewerActivity_Inspection::kUpdatePass;
const UpdatePass<AssetViewerActivity_Inspection, &AssetViewerActivity_Inspection::cycleSlot_, float,
                 &AssetViewerActivity_Inspection::CheckCycle>
    AssetViewerActivity_Inspection::kCyclePass;
const UpdatePass<AssetViewerActivity_Inspection, &AssetViewerActivity_Inspection::lightSlot_, float,
                 &AssetViewerActivity_Inspection::UpdateLight>
    AssetViewerActivity_Inspection::kLightPass;

// Both services are optional. Without an owner or a service the pointer is null, and the places
// that use it check: no input manager means Start sets no cycle control, no resource groups means
// no next name.
AssetViewerActivity_Inspection::AssetViewerActivity_Inspection(IActivityOwner* owner, const uint32_t* block,
                                                               uint32_t words)
    : DebugSceneActivity(owner, block, words),
      groups_(owner != nullptr ? owner->LookupInterface<IStellarResourceGroups>() : nullptr),
      input_(owner != nullptr ? owner->LookupInterface<IInputManager>() : nullptr) {}

AssetViewerActivity_Inspection::~AssetViewerActivity_Inspection() {
  // The passes are tied to slots inside this object, so they must be off the frame lists before it
  // goes. After a regular Stop the flag is false and nothing is done twice.
  if (subscribed_) Stop();
}

void AssetViewerActivity_Inspection::Start() {
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  SubscriberSlot::SubscribeFrameUpdate(cycleSlot_, kCyclePass);
  SubscriberSlot::SubscribeFrameEnd(lightSlot_, kLightPass);
  subscribed_ = true;
  // A control handed over through SetCycle before Start is kept. cycleFromInput_ records which
  // case applied, so that Stop drops only a control fetched here.
  if (input_ != nullptr && !cycleControl_) {
    SetCycle(true, input_->GetControl(kCycleControl));
    cycleFromInput_ = true;
  }
  const ParamValueRef value = params_ != nullptr ? params_->Get(kPrototypeParameter) : ParamValueRef();
  // The kind has to be checked before the static_cast below, which would otherwise read another
  // type's value as text. A parameter of another kind stays in the table.
  if (!value || &value->GetKind() != &ParamText::Kind()) return;
  // The name is a copy, so it does not depend on the parameter that is removed after the load.
  const oStringA name = static_cast<const TypedParamValue<ParamText>*>(value.Get())->value;
  LoadPrototype(name);
  params_->Remove(kPrototypeParameter);
}

void AssetViewerActivity_Inspection::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(cycleSlot_, kCyclePass);
  SubscriberSlot::UnsubscribeFrameEnd(lightSlot_, kLightPass);
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  subscribed_ = false;
  if (cycleFromInput_) SetCycle(false, InputControlRef());
  cycleFromInput_ = false;
}

void AssetViewerActivity_Inspection::LoadPrototype(const oStringA& name) {
  // The previous object is killed before the new one is spawned, so a failed spawn leaves nothing
  // under inspection.
  if (inspected_.IsSet()) {
    inspected_.KillObject(0);
    inspected_ = GameObjectHandle();
  }
  const GameObjectHandle location = LocationObject(0);
  const GameObjectHandle made = spawner_ != nullptr ? spawner_->Spawn(name, true, location) : GameObjectHandle();
  // A missing spawner and a failed spawn meet here: both leave a handle without an object, and the
  // else branch logs it.
  if (GameObject* object = GameObject::FromHandle(made)) {
    if (auto* placement = object->ProvideInterface<ILocationControl>()) {
      oMatrix44 transform = oMatrix44::Identity();
      transform.translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
      placement->SetTransformInScene(location, transform);
    }
    // Placement and rig mode are both optional interfaces, and both are applied before GoLive, so
    // the object goes live already in place.
    if (auto* rig = object->ProvideInterface<IKinematicRigControl>()) rig->SetMode(0);
    object->GoLive();
    LogInspected(*object, name, location);
  } else {
    ObjectLogFormat(2, "AssetViewer: no object could be made from \"%s\"", name.Text());
  }
  inspected_ = made;
  // Stored even when the spawn failed. LoadNextPrototype steps on from this name; had the old one
  // stayed, each press would pick the same failing prototype again.
  currentName_ = name;
  for (float& angle : spinAngles_) angle = 0.0f;
  spinBackwards_ = true;
  // Set by the first load and not cleared afterwards. Turning also needs spinEnabled_, which is
  // off until SetSpin switches it on.
  spinning_ = true;
}

void AssetViewerActivity_Inspection::LoadNextPrototype() {
  if (currentName_.IsEmpty()) return;
  PrototypeNames names;
  // Without a group the list stays empty, NextPrototypeName returns an empty name and the current
  // object remains.
  if (ResourceOverlayNode* group = groups_ != nullptr ? groups_->GetGroup(0) : nullptr) group->Visit(&names);
  const oStringA next = NextPrototypeName(names.names, currentName_);
  // If only one prototype is listed, the wrap returns its own name, and it is killed and spawned
  // afresh.
  if (!next.IsEmpty()) LoadPrototype(next);
}

bool AssetViewerActivity_Inspection::Update(float dt) {
  // At the default speed of 5 with the backwards flag set, a dt of 0.02 changes the yaw by -0.1.
  if (spinEnabled_ && spinning_) spinAngles_[1] += spinSpeed_ * dt * (spinBackwards_ ? -1.0f : 1.0f);
  return false;
}

bool AssetViewerActivity_Inspection::CheckCycle(float) {
  // Several presses counted in one frame still advance by a single prototype, as the count is only
  // tested against 0.
  if (cycleEnabled_ && cycleControl_ && cycleControl_->presses > 0) LoadNextPrototype();
  return false;
}

bool AssetViewerActivity_Inspection::UpdateLight(float) {
  const GameObjectHandle location = LocationObject(0);
  // Tried again at each frame end until a light exists, since the location may not be live or may
  // offer no light service yet. Once made, the light is kept across prototype changes.
  if (light_ == nullptr && location.IsLive()) {
    GameObject* object = GameObject::FromHandle(location);
    if (auto* lights = object != nullptr ? object->ProvideInterface<ILightService>() : nullptr) {
      light_ = lights->CreatePointLight(false, 0.0f);
      if (light_ != nullptr) light_->colour = oVector4(30.0f, 30.0f, 30.0f, 1.0f);
    }
  }
  if (lightFollowsCamera_) {
    const oMatrix44 view = GetMainViewTransform();
    // The light may still be missing at this point, when creation above was not possible or
    // returned null.
    if (light_ != nullptr) {
      light_->direction = view.Row(2);
      light_->position = view.Row(3);
    }
  }
  return false;
}

// --- the asset viewer and ship inspection modules -----------------------------------

namespace {

// Each module has its own ModuleTypes, built on first use, so stopping one module leaves the types
// of the other registered.
ModuleTypes& ViewerTypes() {
  static ModuleTypes types;
  return types;
}

ModuleTypes& ShipInspectionTypes() {
  static ModuleTypes types;
  return types;
}

// Name and key come from the class itself; only the pool size is passed in from the header's
// table.
template <class T>
void OwnViewerType(ModuleTypes& types, uint32_t poolElements) {
  types.Own(new (std::nothrow) ActivityType<T>(T::kClassName, poolElements, FixedPool::kUnlimitedBlocks, T::kClassKey));
}

}  // namespace

void RegisterAssetViewerTypes() {
  ModuleTypes& types = ViewerTypes();
  if (!types.Start()) return;
  // The indices follow the order of kAssetViewerTypes, so reordering that table means changing
  // them here too. With every size at 1, a mix-up would not show in the pools.
  OwnViewerType<AssetViewerActivity_Inspection>(types, kAssetViewerTypes[0].poolElements);
  OwnViewerType<AssetViewerActivity_LoadEnvironment>(types, kAssetViewerTypes[1].poolElements);
  OwnViewerType<AssetViewerActivity_OptionsScreen>(types, kAssetViewerTypes[2].poolElements);
  OwnViewerType<AssetViewerActivity_SandBox>(types, kAssetViewerTypes[3].poolElements);
}

void UnregisterAssetViewerTypes() { ViewerTypes().Stop(); }

bool AreAssetViewerTypesRegistered() { return ViewerTypes().IsStarted(); }

void RegisterShipInspectionTypes() {
  ModuleTypes& types = ShipInspectionTypes();
  // As in the viewer module, types are added only when Start returns true, and
  // AreShipInspectionTypesRegistered reads the same started state.
  if (!types.Start()) return;
  OwnViewerType<dbgShipInspection>(types, kShipInspectionType.poolElements);
}

void UnregisterShipInspectionTypes() { ShipInspectionTypes().Stop(); }

bool AreShipInspectionTypesRegistered() { return ShipInspectionTypes().IsStarted(); }
