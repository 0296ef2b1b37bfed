/*
 * Supplies the galaxy backdrop with settings, model and nebula texture, and copies them into the
 * renderer's record of each accepted view. An item holder chooses the backdrop by name. A
 * readiness phase makes the working settings record and may replace name and settings from a
 * region table. The frame update then takes model and nebula out of the item's data once that has
 * loaded. Two further hubs run the view submission and the sky bodies copy. The nebula and its
 * level sets live in the item's data, so a change through SetTextureName and a deactivation both
 * let them go first.
 */
#include "game/graphics/background_node_component.h"

#include <algorithm>

#include "engine/graphics/galaxy_background_renderer.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/bodyrender/local_sky_bodies.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/texture_resources/texture_lookup.h"

void BackgroundSettingsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IBackgroundSettings>(registry, this, clearing);
}

void BackgroundSettingsComponent::OnAttached() {
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() == nullptr || DataBytes() < sizeof(BackgroundSettingsRecord) || arena == nullptr) return;
  const auto* record = static_cast<const BackgroundSettingsRecord*>(Data());
  const uint32_t offset = record->textureName.Offset();
  // Offset 0 stands for no text, so the arena is not asked. Any failure on the way leaves
  // textureName_ as it was.
  const char* text = offset != 0 ? arena->TextAt(offset, kMaxNameBytes) : nullptr;
  if (text != nullptr) textureName_ = oStringA(text);
}

void ItemModelHolder::SetItemName(const oStringA& name, const IItemDatabase* database) {
  // An unchanged name keeps the data reference it has. A name whose lookup brought nothing is
  // therefore not looked up again here; Reacquire does that.
  if (name == name_) return;
  name_ = name;
  pending = false;
  data_.Reset();
  if (database != nullptr && !name_.IsEmpty()) data_ = database->FindItem(name_.Text()).GetDataRef();
}

// Does nothing while data is held, so OnActivated can call it on the first start as well as after
// a stop, when ReleaseData has left only the name.
void ItemModelHolder::Reacquire(const IItemDatabase* database) {
  if (data_.IsSet() || name_.IsEmpty() || database == nullptr) return;
  data_ = database->FindItem(name_.Text()).GetDataRef();
}

BackgroundNodeComponent::BackgroundNodeComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  database_ = LookupInterface<IItemDatabase>();
  // Both references start as bare interface ids. OnAttached trades each id for a pointer once the
  // owner can be asked.
  transformSource_ = ServiceRef(InterfaceIdFor<ILocation>());
  skyBodies_ = ServiceRef(InterfaceIdFor<ILocalSkyBodies>());
}

// One static key serves all instances. It ties slot and method together at compile time, so
// joining and leaving hand over the same object.
const UpdatePassInvoker& BackgroundNodeComponent::UpdateKey() {
  static const UpdatePass<BackgroundNodeComponent, &BackgroundNodeComponent::updateSlot_, float,
                          &BackgroundNodeComponent::Update>
      key;
  return key;
}
const UpdatePassInvoker& BackgroundNodeComponent::ViewKey() {
  static const UpdatePass<BackgroundNodeComponent, &BackgroundNodeComponent::viewSlot_, FragmentScene*,
                          &BackgroundNodeComponent::SubmitPass>
      key;
  return key;
}
const UpdatePassInvoker& BackgroundNodeComponent::BodiesKey() {
  static const UpdatePass<BackgroundNodeComponent, &BackgroundNodeComponent::bodiesSlot_, float,
                          &BackgroundNodeComponent::BodiesPass>
      key;
  return key;
}

SubscriberHub& BackgroundNodeComponent::ViewHub() {
  static SubscriberHub hub;
  return hub;
}

SubscriberHub& BackgroundNodeComponent::BodiesHub() {
  static SubscriberHub hub;
  return hub;
}

// Destruction takes the same path as deactivation, so the pipeline never keeps a destroyed holder.
// After an earlier stop pipeline_ is already null and the pipeline is left alone.
BackgroundNodeComponent::~BackgroundNodeComponent() { OnDeactivated(); }

void BackgroundNodeComponent::OnActivated() {
  holder_.Reacquire(database_);
  // Each slot learns its hub before it subscribes, because SubscribeLocal is given only the slot
  // and the key.
  updateSlot_.BindHub(&gFrameUpdateHub);
  viewSlot_.BindHub(&ViewHub());
  bodiesSlot_.BindHub(&BodiesHub());
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdateKey());
  SubscriberSlot::SubscribeLocal(viewSlot_, ViewKey());
  SubscriberSlot::SubscribeLocal(bodiesSlot_, BodiesKey());
}

void BackgroundNodeComponent::OnDeactivated() {
  // The nebula goes while its device and overlays still live.
  if (pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  pipeline_ = nullptr;
  nebulaLevels_.Release();
  // Cleared so that Update searches for the nebula again after a restart, once the item's data is
  // back.
  nebulaLooked_ = false;
  if (settings_ != nullptr) settings_->SetTexture(nullptr);
  holder_.ReleaseData();
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdateKey());
  SubscriberSlot::UnsubscribeLocal(viewSlot_, ViewKey());
  SubscriberSlot::UnsubscribeLocal(bodiesSlot_, BodiesKey());
}

void BackgroundNodeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IBackgroundSettings>(registry, this, clearing);
  RegisterInterface<IBackgroundSettingsReceiver>(registry, this, clearing);
}

void BackgroundNodeComponent::OnAttached() {
  if (Data() != nullptr && DataBytes() >= sizeof(BackgroundNodeRecord)) {
    const auto* record = static_cast<const BackgroundNodeRecord*>(Data());
    data_.copySettings = record->copySettings;
    data_.takeName = record->takeName;
  }
  if (database_ == nullptr) database_ = LookupInterface<IItemDatabase>();
  for (ServiceRef* ref : {&transformSource_, &skyBodies_}) {
    // A reference that is already resolved, such as one given through SetTransformSource, is kept.
    // The others are marked resolved even when nothing was found, so users must test the pointer
    // as well as IsResolved.
    if (ref->IsResolved()) continue;
    ref->pointer = GetOwner() != nullptr ? GetOwner()->LookupInterface(ref->id) : nullptr;
    ref->id = ServiceRef::kResolved;
  }
}

void BackgroundNodeComponent::MakeSettings(const BackgroundNodeSettings* source) {
  if (settings_ != nullptr) return;
  settings_ = source != nullptr ? std::make_unique<BackgroundNodeSettings>(*source)
                                : std::make_unique<BackgroundNodeSettings>();
}

bool BackgroundNodeComponent::ReadinessPhase1(ReadinessReporter&) {
  // The settings source is the owner's other IBackgroundSettings (a
  // settings component beside this one).
  IBackgroundSettings* source = nullptr;
  if (GetOwner() != nullptr) {
    struct Finder final : ServiceVisitor {
      void Visit(void* implementation) override {
        auto* found = static_cast<IBackgroundSettings*>(implementation);
        // The component offers this interface itself, so without the self test it could pick its
        // own record as the source. Of several others the first one visited wins.
        if (found != nullptr && found != self && other == nullptr) other = found;
      }
      IBackgroundSettings* self = nullptr;
      IBackgroundSettings* other = nullptr;
    } finder;
    // The assignment converts to the interface base, whose address can differ from the component's
    // own. Visit then compares pointers of the same kind.
    finder.self = this;
    GetOwner()->OwnEnumerator()->Enumerate(InterfaceIdFor<IBackgroundSettings>(), &finder);
    source = finder.other;
  }
  if (renderer_ == nullptr) {
    if (IGraphicsManager* graphics = LookupInterface<IGraphicsManager>()) {
      renderer_ = dynamic_cast<GalaxyBackgroundRenderer*>(graphics->GetGalaxyBackgroundRenderer());
    }
  }
  return ChooseBackdrop(source, LookupInterface<IGalacticRegion>(), LookupInterface<ILocationContainer>());
}

// The order sets the priority: the owner's settings and name come first, then the first table
// entry whose region holds the current location replaces them. Where regions overlap, table order
// decides. It returns true on every path, so it never holds the readiness phase back.
bool BackgroundNodeComponent::ChooseBackdrop(IBackgroundSettings* source, const IGalacticRegion* regions,
                                             const ILocationContainer* locations) {
  // Must come first: the region loop below writes through settings_ without a test.
  MakeSettings(source != nullptr ? source->GetSettings() : nullptr);
  if (source != nullptr) holder_.SetItemName(source->GetTextureName(), database_);
  if (regions == nullptr || locations == nullptr || data_.regions == nullptr) return true;
  const uint64_t location = locations->GetCurrentLocation().bodyAddress;
  for (uint32_t i = 0; i < data_.regionCount; ++i) {
    const BackgroundRegionEntry& entry = data_.regions[i];
    uint64_t region = 0;
    // For location 0x0080000500000010 and region 0x0000000500000010 the low words match and
    // 0x00800005 & 0x7FFFFF is 5, so the location lies in the region.
    if (!regions->RegionKeyAddress(entry.regionKey, &region) || !InRegion(location, region)) continue;
    if (entry.itemName != nullptr) holder_.SetItemName(oStringA(entry.itemName), database_);
    if (entry.settings != nullptr) settings_->CopyFrom(*entry.settings);
    break;
  }
  return true;
}

bool BackgroundNodeComponent::Update(float) {
  if (settings_ == nullptr) return false;
  // Once applied_ is set this step rests until SetTextureName clears it. A name that is set but
  // not loaded yet waits; the model given directly counts only while there is no name.
  if (!switchedOff_ && !applied_) {
    const oStringA& name = holder_.ItemName();
    const ItemDataRef& owner = holder_.Data();
    if (!name.IsEmpty()) {
      if (owner.IsLoaded()) {
        // An item named "abc" is looked up as "abc:Background", in the scope of that item's own
        // data.
        ResourceRef model(oStringA::FromFormat("%s:%s", name.Text(), kModelTag), owner.Unit()->DataScope());
        model.Resolve();
        if (model.HasData()) {
          settings_->model = reinterpret_cast<const void*>(model.DataAddress());
          settings_->valueWord = 0;
          applied_ = true;
        }
      }
    } else if (model_ != nullptr) {
      settings_->model = model_;
      settings_->valueWord = modelWord_;
      applied_ = true;
    }
  }
  // The nebula: the item's own texture of its name, once its data is in.
  if (!nebulaLooked_ && holder_.Data().IsLoaded() && !holder_.ItemName().IsEmpty()) {
    // Marked before the search, so a texture that is missing is looked for once and not every
    // frame.
    nebulaLooked_ = true;
    ResourceObject* scope = holder_.Data().Unit()->DataScope();
    o3dTexture* nebula = FindLoadedTexture(holder_.ItemName().Text(), scope);
    settings_->SetTexture(nebula);
    // Its pixels come with its level sets.
    if (nebula != nullptr && nebulaLevels_.Count() == 0) nebulaLevels_.Request(scope, holder_.ItemName());
    // The pipeline is joined only when there is a nebula to give back, and only once while
    // pipeline_ is set.
    if (nebula != nullptr && pipeline_ == nullptr) {
      pipeline_ = LookupInterface<IRenderPipelineService>();
      if (pipeline_ != nullptr) pipeline_->AddDeviceObjectHolder(this);
    }
  }
  if (transformSource_.IsResolved() && transformSource_.pointer != nullptr) {
    oMatrix44d world = oMatrix44d::Identity();
    transformSource_.Get<ILocation>()->GetFrame(&world);
    // The frame is read in double precision and narrowed to float here. Row 3 of the matrix is not
    // carried over.
    for (int r = 0; r < 3; ++r) {
      settings_->rows[r] = oVector4(static_cast<float>(world.rows[r][0]), static_cast<float>(world.rows[r][1]),
                                    static_cast<float>(world.rows[r][2]), static_cast<float>(world.rows[r][3]));
    }
  }
  return false;
}

void BackgroundNodeComponent::SubmitToView(FragmentScene* view) {
  if (settings_ == nullptr || filter_ == nullptr || renderer_ == nullptr || !filter_->Accepts(view)) return;
  const uint32_t bit = filter_->ViewBit(view);
  GalaxyBackgroundView* entry = renderer_->ViewRecord(view);
  // The mask has 32 bits: bit 5 gives 0x20, while 32 or more could not be shifted, so such a
  // view's record is left as it was.
  if (entry == nullptr || bit >= 32) return;
  entry->settings.CopyFrom(*settings_);
  entry->model = settings_->model;
  entry->valueWord = settings_->valueWord;
  entry->present = 1;
  entry->viewMask = 1u << bit;
}

bool BackgroundNodeComponent::CopyLocalBodies() {
  if (!skyBodies_.IsResolved() || skyBodies_.pointer == nullptr || renderer_ == nullptr) return false;
  const ILocalSkyBodies* sky = skyBodies_.Get<const ILocalSkyBodies>();
  BackgroundBodies& bodies = renderer_->Bodies();
  // Three slots of each kind are copied whatever the counts are; the counts follow separately
  // below.
  for (uint32_t i = 0; i < 3; ++i) {
    bodies.blackHoles[i] = sky->BlackHole(i);
    const oVector4 star = sky->LocalStar(i);
    // The star's fourth lane holds a value of its own, stored apart, so the direction goes in with
    // 0 there.
    bodies.localStarDirections[i] = oVector4(star.x(), star.y(), star.z(), 0.0f);
    bodies.localStarValues[i] = star.w();
  }
  bodies.blackHoleRadiusFactor = sky->BlackHoleRadiusFactor();
  bodies.blackHolePower = sky->BlackHolePower();
  bodies.blackHoleCount = sky->BlackHoleCount();
  bodies.localStarRadiusDimming = sky->LocalStarRadiusDimming();
  bodies.localStarCount = sky->LocalStarCount();
  return false;
}

void BackgroundNodeComponent::SetTextureName(const oStringA& name) {
  if (name == holder_.ItemName()) return;
  // Makes Update look for the new item's model.
  applied_ = false;
  nebulaLevels_.Release();  // while the old item's data still holds them
  holder_.SetItemName(name, database_);
  // The new item's data brings its own nebula.
  if (settings_ != nullptr) settings_->SetTexture(nullptr);
  nebulaLooked_ = false;
}

void BackgroundNodeComponent::ReleaseDeviceObjects() {
  pipeline_ = nullptr;  // the pipeline forgets its holders as it tells them
  nebulaLevels_.Release();
  nebulaLooked_ = true;
  if (settings_ != nullptr) settings_->SetTexture(nullptr);
}

// Only stores the pair. Update hands it to the settings, and only while the item name is empty and
// no model has been applied.
void BackgroundNodeComponent::SetModel(const void* model, uint32_t valueWord) {
  model_ = model;
  modelWord_ = valueWord;
}

void BackgroundNodeComponent::TakeSettingsFrom(GameObject* object) {
  if (object == nullptr) return;
  TakeSettings(static_cast<IBackgroundSettings*>(object->LookupInterface(InterfaceIdFor<IBackgroundSettings>())),
               object->IsActive());
}

// The live argument guards only the copy of the settings record. A name or a model is taken from
// an inactive source too.
void BackgroundNodeComponent::TakeSettings(IBackgroundSettings* source, bool live) {
  if (source == nullptr || source == this) return;
  if (live && data_.copySettings != 0 && source->GetSettings() != nullptr) {
    if (settings_ == nullptr) {
      MakeSettings(source->GetSettings());
    } else {
      settings_->CopyFrom(*source->GetSettings());
    }
    nebulaLooked_ = false;  // the copy brought the other record's texture
  }
  // A switched-off component has already taken the settings above, but it keeps its own name and
  // model.
  if (switchedOff_) return;
  if (source->GetTextureName().IsEmpty()) {
    if (source->GetModel() != nullptr) SetModel(source->GetModel(), source->GetValueWord());
  } else if (data_.takeName != 0) {
    SetTextureName(source->GetTextureName());
  }
}
