// LocationSchematicDisplay: shows a location (a station, a ship, another
// structure) as one element of the schematic display. Its element draws up
// to three layers (one in modes 0, 1 and 3, three in mode 2), each a model
// instance whose materials all map to "Schematic_StencilWrite" (a name
// overrides table), with the overlay materials of one binding (four in
// mode 2) drawn over the stencil.
//
// Start-up (render-thread phase): waits for the location's item data
// (from the schematic owner service in the parents); once, makes the
// bindings (one material each, named by the record, with the four
// holographic blocks as their sources) and sizes the layers, all enabled; waits for the
// own object's rig to be ready; finds the anchor node (the first anchor
// name, else the second, else the rig's root output); waits for the layer
// model (mode 1: the second resource when one is named; modes 0 and 2: the
// overlay resource; mode 3: none); the scale vectors are the record's
// times 10 (after the record's colour conversion, c^2.2, when it asks).
//
// Each frame, first the hits: the location's hits of the last frame (mode
// 0: the parents' defence system; mode 1: the tracked object's while it is
// live) go to the owner's impact view in the slot of the mode, once for
// each layer with an instance and only with a direction longer than
// 1.1920929e-7: shield hits as directional impacts with the first impact
// vector, hull hits as point impacts at the hit with the direction as the
// offset and the second vector (rgb the packed colour, w the size). Then
// both phases advance by their rates and keep their fraction (the main
// block's scanline offset); the parents' location's first two axes are the
// main block's reference right and up; queued bindings are rebuilt and
// every binding pushes its values; an enabled layer drops its instance, takes its pending model and, once that
// model is loaded, gets an instance again (a layer without a model stops
// waiting); the element's instance list is gathered and its state is 1
// while the display is shown, every layer has an instance and the list is
// not empty, else 0. Modes 2 and 3 colour the element by the direction
// the camera sees it from (the parents' ISchematicDisplayMode): of each
// colour pair the first while |x| and |z| are below the horizontal
// threshold and y below the vertical one, else the second; pair 0 is the
// grid block's first colour, pair 1 the stalk and silhouette colours (the
// setters move a value only when its rgb changes). Each layer with an instance
// is placed at the anchor's world pose, its axes scaled by the layer's
// scale factor; in mode 0 turned first by the smoothed angles about x, y
// and z in turn: the target is the location item's definition record 17
// (three angles in degrees, then a rate) times the element's axis factors
// (the owner's), and the smoothed angles move straight toward it by
// min(d, sqrt(d) x rate x dt), d their distance. Mode 1 places its layers
// at the tracked object (while it is live) turned about z by its heading
// (ISchematicHeading; 0 without one) plus a quarter turn (1.5707964).
// Mode 2 waits in start-up until the parents' rig has the location's
// schematic model ready; its middle layer stays at the anchor, the first
// and the third are turned by the model's reference frame and moved by the
// frame's offset (in the anchor's frame) times the middle layer's scale,
// and take that scale; blocks B and C keep the frame. In each view whose
// object set holds this object (and, while it tracks an object, only
// while that object is live) the element's instances are submitted.
//
// Overlay draw (each SchematicOverlayView whose flag bit 0 is set and
// whose active object set holds this object, while the display is shown
// and the owner has the element's render data): the scale vectors times
// the display's scale go to the main block; a new element id goes to the
// main block and to the owner, once. The draw flag is set when the view
// service has a view "Location", the mode is not 2 and the draw parameter
// is 1. Modes other than 2 draw the main overlay; mode 2 draws overlay A
// (block A: the model's overlay vector and transform) and, while the
// cockpit's schematic mode is 2, the main overlay, overlays B and C (the
// model's transform and the reciprocal of its scale) and submits the
// model's instance. With the marker set, each entry of the element gets,
// through the renderer's debug draw in red, a line from the anchor, a
// sphere of its model's radius about its centre and the box around that
// sphere (mode 2 skips entry 2 without the location's model).
//
// Element state reset (ResetElementStates, the owner's call): a set byte
// puts the element of every joined display to state 0.
//
// The element in use: joining it switches it on (its view node and scene,
// SchematicDisplay::SetState), so that its view draws each frame; it is
// switched off when the last display on it leaves.
//
// Data record (LocationSchematicRecord below; names are arena slots). The
// component is registered by its class name: its factory key 0xE9828ADC
// belongs to SchematicDisplayComponent. Game thread; the submission only
// reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_name_overrides.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_schematic.h"
#include "game/radar/holo_parameters.h"
#include "game/radar/schematic_display.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_ref.h"

class IKinematicRig;
class ILocationLighting;
class IRenderingService;
class MaterialBindingProvider;
class ModelInstance;
struct KinematicOutput;
class RenderContext;
struct omModel2Model;

struct LocationSchematicRecord {
  uint32_t elementIndex;
  uint32_t mode;  // 0 to 3
  Ptr32<const char> firstAnchor;
  Ptr32<const char> secondAnchor;
  Ptr32<const char> mainOverlay;
  Ptr32<const char> overlays[3];  // mode 2
  Ptr32<const char> overlayResource;
  Ptr32<const char> secondResource;  // mode 1
  float phaseRates[2];               // per second
  float impactVectors[2][4];
  float colours[2][2][4];  // pair, first/second
  float thresholds[2];     // horizontal, vertical
  float scales[2][4];      // x, y, z used
  uint8_t convert;         // colour conversion of colours and vectors
  uint8_t pad[3];
};
static_assert(sizeof(LocationSchematicRecord) == 188);

class LocationSchematicDisplay final : public ComponentBase,
                                       public ILocationSchematic,
                                       public ISchematicElementDisplay {
 public:
  static constexpr const char* kClassName = "LocationSchematicDisplay";
  static constexpr uint32_t kClassKey = ClassKeyOf("LocationSchematicDisplay");
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kStencilMaterial = "Schematic_StencilWrite";
  static constexpr uint32_t kMaxLayers = 3;
  // Hits whose direction is no longer than this are not shown.
  static constexpr float kMinImpactDirection = 1.1920929e-7f;
  static constexpr float kDegrees = 0.017453292f;

  // The element state reset list: a set byte puts every joined display's
  // element to state 0.
  static void ResetElementStates(uint8_t reset);
  // Frees the reset list's storage: the list is a process global that
  // outlives the heap it comes from, so the module's last shut-down frees
  // it (a display made later makes a new one).
  static void ReleaseResetList();

  LocationSchematicDisplay(GameObject* owner, const void* data);
  ~LocationSchematicDisplay() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The owner service, the location's item data, the register and the
  // resource references.
  void OnAttached() override;
  // The submission step joins (leaves) the per-view model hub.
  void OnActivated() override;
  void OnDeactivated() override;
  // The element: joined, its mode counted, its state 0, switched on (its
  // view draws), the frame step subscribed; undone in reverse, the element
  // switched off once no display is left on it.
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Bindings released, layer instances destroyed, references dropped.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // ILocationSchematic.
  const oMatrix44& GetElementTransform() const override { return elementTransform_; }
  void SetDrawParameter(uint32_t value) override { drawParameter_ = value; }
  uint32_t GetMode() const override { return Record().mode; }
  oMatrix44 ComputeElementTransform() const override;
  float GetLayerScale(uint32_t layer) const override;
  void SetMarker(bool on) override { marker_ = on; }
  void SetShown(bool on) override { shown_ = on; }

  // ISchematicElementDisplay.
  uint32_t SchematicLayerCount() const override { return static_cast<uint32_t>(layers_.size()); }
  ModelInstance* SchematicLayerInstance(uint32_t layer) const override {
    return layer < layers_.size() ? layers_[layer].instance : nullptr;
  }
  GameObjectHandle SchematicObject() const override { return GetOwnerHandle(); }

  // The model a layer takes at its next enabled update (null data: the
  // model is not loaded yet); enables the layer.
  void SetPendingLayerModel(uint32_t layer, ResourceObject* resource, const omModel2Model* model);
  // The object a mode 1 display follows (its hits; while it is set, the
  // layers are submitted only while it is live).
  void SetTrackedObject(const GameObjectHandle& object) { tracked_ = object; }
  // The hits of the last frame to the owner's impact view.
  void UpdateImpacts(float dt);
  // One frame.
  void Update(float dt);
  // One view (a ModelRenderView): the element's instances when the view's
  // object set holds this object.
  void SubmitView(const void* view);
  // One view of the overlay draw (a SchematicOverlayView): the overlays
  // and the markers when the display is shown and the view's active object
  // set holds this object.
  void DrawOverlays(const SchematicOverlayView& view);

  // The holographic blocks (made when the component is attached): the main
  // block, the grid block and the stalk and silhouette colour blocks, named
  // by the record's main overlay and its three further overlays.
  const HoloParameterBlock* MainBlock() const { return mainBlock_.get(); }
  const HoloGridParameterBlock* GridBlock() const { return gridBlock_.get(); }
  const HoloColourParameterBlock* StalkBlock() const { return stalkBlock_.get(); }
  const HoloColourParameterBlock* SilhouetteBlock() const { return silhouetteBlock_.get(); }
  // The scale vectors (x, y, z).
  oVector4 ScaleVector(uint32_t i) const {
    return i < 2 ? oVector4(scales_[i][0], scales_[i][1], scales_[i][2], 0.0f) : oVector4::Zero();
  }
  uint32_t BindingCount() const;
  MaterialBinding* BindingAt(uint32_t i) const { return i < bindings_.size() ? bindings_[i] : nullptr; }
  const MaterialNameOverrides& Overrides() const { return overrides_; }
  uint32_t EnableBits() const { return enableBits_; }
  const KinematicOutput* Anchor() const { return anchor_; }
  const std::vector<ModelInstance*>& ElementInstances() const { return elementInstances_; }
  // Mode 0's smoothed angles in radians (x, y, z).
  const oVector4& SmoothedAngles() const { return smoothed_; }
  // Mode 2: the location's prepared model (null until it is ready) and the
  // overlay blocks A, B and C.
  ISchematicLocationModel* LocationModel() const { return locationModel_; }
  const SchematicOverlayBlock& OverlayBlock(uint32_t i) const { return overlayBlocks_[i < 3 ? i : 0]; }
  uint32_t ElementId() const { return elementId_; }

 private:
  friend struct LocationSchematicPasses;
  struct LayerModel {
    ResourceObject* resource = nullptr;
    const omModel2Model* model = nullptr;
    bool set = false;
  };
  struct Layer {
    LayerModel current;
    LayerModel pending;
    ModelInstance* instance = nullptr;
    float scale = 1.0f;
  };
  bool UpdateEntry(const float& dt) {
    Update(dt);
    return false;
  }
  bool SubmitEntry(const void* view) {
    SubmitView(view);
    return false;
  }
  bool OverlayEntry(const void* view) {
    if (view != nullptr) DrawOverlays(*static_cast<const SchematicOverlayView*>(view));
    return false;
  }
  bool ImpactEntry(const float& dt) {
    UpdateImpacts(dt);
    return false;
  }
  bool ResetEntry(const uint8_t& reset) {
    if (reset != 0 && display_ != nullptr) display_->SetElementState(Record().elementIndex, 0);
    return false;
  }
  void* LookupInParents(InterfaceId id) const;
  template <class I>
  I* ParentInterface() const {
    return static_cast<I*>(LookupInParents(InterfaceIdFor<I>()));
  }
  void UpdateColours();
  // The four blocks, main block first.
  std::vector<MaterialParameterSource*> Blocks() const;
  // Mode 0: the smoothed angles one frame on, and the base turned by them.
  oMatrix44 TurnedBase(const oMatrix44& base, float dt);
  // The base turned by the smoothed angles as they are.
  oMatrix44 Turned(const oMatrix44& base) const;
  const LocationSchematicRecord& Record() const;
  const char* RecordText(const Ptr32<const char>& slot) const;
  void MakeBindings();
  void ReleaseBindings();
  void MakeLayerInstance(Layer& layer);
  void DestroyLayerInstance(Layer& layer);
  void UpdateLayers();
  oMatrix44 AnchorWorld() const;
  // The render service's context (null without a render manager).
  const RenderContext* RenderContextOfService() const;
  // The world transform of layer i for the mode, from the base.
  oMatrix44 LayerWorld(uint32_t i, const oMatrix44& base) const;
  // Mode 1: the tracked object's place turned by its heading (false while
  // it is not live or has no place).
  bool TrackedWorld(oMatrix44* out) const;
  // The marker's lines, spheres and boxes through the renderer's debug draw.
  void DrawMarkers() const;

  ISchematicOwnerService* owner_ = nullptr;
  SchematicDisplay* display_ = nullptr;
  uint32_t* counters_ = nullptr;
  bool joined_ = false;
  IRenderingService* rendering_ = nullptr;
  MaterialBindingProvider* provider_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  const KinematicOutput* anchor_ = nullptr;
  bool anchorResolved_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  ResourceRef overlayResource_;
  ResourceRef secondResource_;
  bool madeBindings_ = false;
  bool modelTaken_ = false;
  std::unique_ptr<HoloParameterBlock> mainBlock_;
  std::unique_ptr<HoloGridParameterBlock> gridBlock_;
  std::unique_ptr<HoloColourParameterBlock> stalkBlock_;
  std::unique_ptr<HoloColourParameterBlock> silhouetteBlock_;
  std::vector<MaterialBinding*> bindings_;
  MaterialNameOverrides overrides_;
  std::vector<Layer> layers_;
  uint32_t enableBits_ = 0;
  std::vector<ModelInstance*> elementInstances_;
  float scales_[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  float phases_[2] = {0.0f, 0.0f};
  oMatrix44 elementTransform_ = oMatrix44::Identity();
  bool marker_ = false;
  bool shown_ = false;
  uint32_t drawParameter_ = 0;
  SubscriberSlot updateSlot_;
  SubscriberSlot impactSlot_;
  SubscriberSlot resetSlot_;
  bool updating_ = false;
  GameObjectHandle tracked_;
  oVector4 smoothed_ = oVector4::Zero();
  // The impact vectors as used (after the record's conversion).
  oVector4 impactVectors_[2] = {oVector4::Zero(), oVector4::Zero()};
  UpdateSlot submitSlot_;
  bool submitting_ = false;
  UpdateSlot overlaySlot_;
  // Mode 2: the location's prepared model and the overlay blocks.
  ISchematicLocationModel* locationModel_ = nullptr;
  SchematicOverlayBlock overlayBlocks_[3];
  uint32_t elementId_ = 0;
  bool hasElementId_ = false;
};
