// The galaxy backdrop's components:
// - BackgroundSettingsComponent: a settings object's record and texture
//   name, offered as IBackgroundSettings.
// - BackgroundNodeComponent: the settings the backdrop is drawn with. It
//   takes them over from a settings object (IBackgroundSettingsReceiver),
//   makes its working record in its first readiness phase as a copy of its
//   owner's settings and takes the galaxy background renderer then. Each
//   frame (Update) it gives the backdrop model to the settings once it can
//   be found (the resource "Background" of the backdrop item's data, or a
//   model given directly), takes the nebula of that item's data while the
//   settings have none, and keeps the settings' rows in step with its
//   owner's location; for every view its filter accepts (SubmitToView) it
//   copies the settings into that view's record of the renderer and marks
//   it present for the view's bit.
//
// Threads: the game thread. Bad input: the names come from prototypes and
// item data; an unknown item or a missing resource leaves the backdrop
// without model (looked up again each frame).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/background_node_settings.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/background_settings.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/texture_resources/texture_level_requests.h"

class FragmentScene;
class IGalacticRegion;
class ILocationContainer;
class GalaxyBackgroundRenderer;
class BackgroundViewFilter;
class IItemDatabase;
class ResourceObject;
class ResourceOverlay;

// The settings component's prototype data: the texture name (a text slot),
// which names the backdrop item whose data holds the nebula.
struct BackgroundSettingsRecord {
  Ptr32<const char> textureName;
};
static_assert(sizeof(BackgroundSettingsRecord) == 4);

class BackgroundSettingsComponent final : public ComponentBase, public IBackgroundSettings {
 public:
  static constexpr const char* kClassName = "BackgroundSettingsComponent";
  static constexpr uint32_t kMaxNameBytes = 128;

  BackgroundSettingsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the texture name of its data (a block shorter than the record,
  // or a name that is not a text in the arena, leaves it empty).
  void OnAttached() override;

  void SetTextureName(const oStringA& name) override { textureName_ = name; }
  const oStringA& GetTextureName() const override { return textureName_; }
  BackgroundNodeSettings* GetSettings() override { return &settings_; }
  const void* GetModel() const override { return nullptr; }
  uint32_t GetValueWord() const override { return 0; }
  void SetModel(const void*, uint32_t) override {}
  void SetSwitchedOff(bool) override {}

 private:
  BackgroundNodeSettings settings_;
  oStringA textureName_;
};

// The item whose data holds the backdrop, chosen by name.
class ItemModelHolder {
 public:
  // Nothing when the name is unchanged; otherwise stores it, clears the
  // pending marker and takes the data reference of the new name's item
  // (empty when the database has no such item).
  void SetItemName(const oStringA& name, const IItemDatabase* database);
  const oStringA& ItemName() const { return name_; }
  const ItemDataRef& Data() const { return data_; }
  // Lets the item's data go (the name stays), and takes it again.
  void ReleaseData() { data_.Reset(); }
  void Reacquire(const IItemDatabase* database);
  bool pending = false;

 private:
  oStringA name_;
  ItemDataRef data_;
};

// One entry of the region table: the backdrop of the galaxy region with
// that key (an item name, a settings record; either may be absent).
struct BackgroundRegionEntry {
  uint32_t regionKey;
  const char* itemName;
  const BackgroundNodeSettings* settings;
};

// The node component's prototype data: its two switches (a block shorter
// than two bytes, or none, keeps both on). Region tables come only from
// code (SetData): a file cannot hold their pointers.
struct BackgroundNodeRecord {
  uint8_t copySettings;
  uint8_t takeName;
};

// The node component's construction data.
struct BackgroundNodeData {
  // TakeSettingsFrom copies the other object's record; takes its texture
  // name.
  uint8_t copySettings = 1;
  uint8_t takeName = 1;
  const BackgroundRegionEntry* regions = nullptr;
  uint32_t regionCount = 0;
};

class BackgroundNodeComponent final : public ComponentBase,
                                      public IBackgroundSettings,
                                      public IBackgroundSettingsReceiver,
                                      public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "BackgroundNodeComponent";
  // The resource tag of the backdrop model in the backdrop item's data.
  static constexpr const char* kModelTag = "Background";

  // `data` is the prototype's BackgroundNodeRecord (read at attach).
  BackgroundNodeComponent(GameObject* owner, const void* data);
  ~BackgroundNodeComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the prototype data's switches; resolves the transform source and
  // the sky bodies on the own game object.
  void OnAttached() override;
  // The construction data as code gives it (switches and region table).
  void SetData(const BackgroundNodeData& data) { data_ = data; }
  // Joins the frame update and the component's two lists (the per-view
  // submission, the sky bodies copy), taking the backdrop item's data
  // again after a stop; deactivation leaves all three and lets the nebula,
  // its level sets and the item's data go (the item database may go before
  // the component is destroyed).
  void OnActivated() override;
  void OnDeactivated() override;
  // The two lists of the components: the frame runs the first once per
  // view that draws (its argument the view) and the second once a frame.
  static SubscriberHub& ViewHub();
  static SubscriberHub& BodiesHub();
  // The backdrop it starts with: the working record (a copy of the owner's
  // settings), the renderer, and the backdrop of the current location's
  // region.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // The same with the services given: the settings source, the region
  // lookup and the location container (any may be null).
  bool ChooseBackdrop(IBackgroundSettings* source, const IGalacticRegion* regions, const ILocationContainer* locations);
  // Whether a location lies in the region whose key address is given: the
  // low words equal, the location's high word (its low 23 bits) equal to
  // the region's.
  static bool InRegion(uint64_t location, uint64_t region) {
    return static_cast<uint32_t>(location) == static_cast<uint32_t>(region) &&
           (static_cast<uint32_t>(location >> 32) & 0x7FFFFFu) == static_cast<uint32_t>(region >> 32);
  }

  // The per-frame step: the model once it can be found, the nebula (the
  // texture of the item's name in the item's data, looked up once the data
  // has loaded, again after a new name or a copied record; its level sets
  // asked for then), the rows from the transform source. Always false
  // (not finished): it stays subscribed.
  bool Update(float seconds);
  // One view's record: settings, model, value words, present, 1 << bit.
  void SubmitToView(FragmentScene* view);
  // The per-frame copy of the sky bodies of the owner's ILocalSkyBodies
  // into the renderer, while that reference is resolved to an object.
  // Always false (not finished).
  bool CopyLocalBodies();

  // IBackgroundSettings.
  void SetTextureName(const oStringA& name) override;
  const oStringA& GetTextureName() const override { return holder_.ItemName(); }
  BackgroundNodeSettings* GetSettings() override { return settings_.get(); }
  const void* GetModel() const override { return model_; }
  uint32_t GetValueWord() const override { return modelWord_; }
  void SetModel(const void* model, uint32_t valueWord) override;
  void SetSwitchedOff(bool off) override { switchedOff_ = off; }
  // IBackgroundSettingsReceiver.
  void TakeSettingsFrom(GameObject* object) override;
  // IDeviceObjectHolder (joined once the nebula is taken): the nebula and
  // its level sets go before the device does; it is not looked up again
  // until a new name or a copied record.
  void ReleaseDeviceObjects() override;
  // The same with the other object's interface, and whether it is live.
  void TakeSettings(IBackgroundSettings* source, bool live);

  // What the frame and the tests give the component.
  void SetItemDatabase(const IItemDatabase* database) { database_ = database; }
  void SetRenderer(GalaxyBackgroundRenderer* renderer) { renderer_ = renderer; }
  void SetViewFilter(const BackgroundViewFilter* filter) { filter_ = filter; }
  void SetTransformSource(const ServiceRef& source) { transformSource_ = source; }
  void SetSkyBodies(const ServiceRef& bodies) { skyBodies_ = bodies; }
  // Makes the working record as a copy of the given settings (an empty
  // record without) when there is none yet.
  void MakeSettings(const BackgroundNodeSettings* source);

  // The list passes.
  bool SubmitPass(FragmentScene* view) {
    SubmitToView(view);
    return false;
  }
  bool BodiesPass(float) { return CopyLocalBodies(); }

  bool Applied() const { return applied_; }
  bool SwitchedOff() const { return switchedOff_; }
  GalaxyBackgroundRenderer* Renderer() const { return renderer_; }
  const ItemModelHolder& Holder() const { return holder_; }

 private:
  BackgroundNodeData data_;
  std::unique_ptr<BackgroundNodeSettings> settings_;
  ItemModelHolder holder_;
  const IItemDatabase* database_ = nullptr;
  const void* model_ = nullptr;
  uint32_t modelWord_ = 0;
  bool applied_ = false;
  bool switchedOff_ = false;
  // Whether the loaded item's data was searched for the nebula, and the
  // nebula's level sets asked for (let go before the item's data is).
  bool nebulaLooked_ = false;
  TextureLevelRequests nebulaLevels_;
  IRenderPipelineService* pipeline_ = nullptr;
  ServiceRef transformSource_;
  ServiceRef skyBodies_;
  GalaxyBackgroundRenderer* renderer_ = nullptr;
  const BackgroundViewFilter* filter_ = nullptr;
  UpdateSlot updateSlot_;
  UpdateSlot viewSlot_;
  UpdateSlot bodiesSlot_;
  static const UpdatePassInvoker& UpdateKey();
  static const UpdatePassInvoker& ViewKey();
  static const UpdatePassInvoker& BodiesKey();
};
