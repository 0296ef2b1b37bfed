// The star system orrery: a small animated model of one system, its
// reference body with the bodies orbiting it as spheres and their orbits
// as line billboards, drawn into the map's render items.
//
// StarSystemOrrery (IStarSystemOrrery) and OrreryUI (IOrreryUI) live on the
// orrery object spawned from "StarSystemMap". StarSystemMap (IStarSystemMap),
// on a parent object, spawns it, takes both interfaces and points it at
// "Sol"; OrreryUI opens the "GalaxyMapUI" movie with the orrery's buttons.
//
// The orrery's start checks: the first waits for the graphics manager,
// then (once the item "Kilnstar" has loaded) makes its seven render items
// from the item's resources the parameter block names, then waits for the
// movie it is shown through; the second waits for the graphics manager and
// asks for the item's data (the first takes it itself when the second has
// not run yet); the third lets the items go. The items also go, and are
// not made again, when the render pipeline tells its device objects' holders
// that the device is closing (the run's end can close it before the orrery
// object is killed). Started, it holds a
// neighbourhood scan round the shown system (20 light years) and joins the
// frame step and the render pass (the view-list hub): for every view of
// the frame with flag bit 0 it draws the system as seen from that view's
// eye and submits its items in their drawing order (stars, line lists 2
// and 3, planets, orbits, line list 1, highlight).
//
// The instance records (the items' shaders read them so): a sphere's
// position3 is its position and size, texcoord4 its texture parameters
// (0, 0, 2.0, 1.0); a star's position5 holds the two animation phases and
// -0.6; a planet's position5 to position7 hold its frame axes and texcoord9
// the pair (size, 1.08 x size). An orbit line runs from position0 to
// position1 with position2 (width 0.23, second width, 0), colour position4
// (0, 0.5, 0.5, 1) and texcoord6 (1, 1).
//
// Threads: the frame thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/render_pass_services.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/system_map.h"
#include "game/maps/system/orrery_geometry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class BillboardListItem;
class FrameViewList;
class FragmentScene;
class IGraphicsManager;
class IKilnstar;
class InstancedSphereItem;
class MapRenderItem;
class NeighbourhoodScan;
class ScreenMovieBinding;
class SubscriberHub;
class StarSystem;
class SystemBody;
class SystemBodyRef;
struct BillboardInstance;
struct SphereInstance;

namespace orrery {

// The seven render items: three sphere lists and four line lists (the
// fourth carries the orbits); any may be missing.
struct OrreryItems {
  InstancedSphereItem* highlights = nullptr;
  InstancedSphereItem* planets = nullptr;
  InstancedSphereItem* stars = nullptr;
  BillboardListItem* lines[4] = {nullptr, nullptr, nullptr, nullptr};
};

SphereInstance StarInstance(const OrrerySphere& sphere, const OrreryMotion& motion);
SphereInstance PlanetInstance(const OrrerySphere& sphere);
BillboardInstance OrbitInstance(const OrreryLine& line, float secondWidth);
// The reference body's position in orrery units at the frame's blend (the
// point the offset follows).
void ReferencePosition(const oMatrix44d& referenceFrame, float blend, float out[3]);
// Adds the frame's spheres and orbits to the items.
void FillItems(const OrreryFrame& frame, const OrreryMotion& motion, const OrreryItems& items);

}  // namespace orrery

// The orrery object's side of the map's movie.
class IOrreryUI {
 public:
  static constexpr const char* kInterfaceName = "IOrreryUI";

 protected:
  ~IOrreryUI() = default;
};

class StarSystemOrrery final : public ComponentBase, public IStarSystemOrrery, public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "StarSystemOrrery";
  static constexpr uint32_t kClassKey = 0xE0615942u;

  static constexpr const char* kMovie = "GalaxyMapUI";
  // The resource names of the item "Kilnstar" in the parameter block, in
  // their order: highlight spheres, the four line lists, planet spheres,
  // star spheres; their slots start at byte 8.
  static constexpr uint32_t kResourceCount = 7;
  static constexpr uint32_t kFirstResourceSlot = 8;
  static constexpr size_t kMaxResourceName = 128;
  static constexpr const char* kItem = "Kilnstar";
  // The positions of the resources in the block.
  enum Resource : uint32_t {
    kHighlights = 0,
    kLines1 = 1,
    kLines2 = 2,
    kLines3 = 3,
    kOrbits = 4,
    kPlanets = 5,
    kStars = 6,
  };
  static constexpr float kScanRadius = 20.0f;
  // The sphere items' mesh (the material's shader shades it).
  static constexpr uint32_t kSphereLongitudes = 32;
  static constexpr uint32_t kSphereRings = 16;

  // The services it uses; those left null are looked up on the owner.
  struct Services {
    IGraphicsManager* graphics = nullptr;
    IItemDatabase* items = nullptr;
    IKilnstar* systems = nullptr;
    SubscriberHub* viewHub = nullptr;
    IRenderPipelineService* pipeline = nullptr;
  };

  // One view of the frame as the render pass reads it.
  struct View {
    FragmentScene* scene = nullptr;
    float eye[3] = {0.0f, 0.0f, 0.0f};  // relative to the orrery
  };

  StarSystemOrrery(GameObject* owner, const void* data);
  ~StarSystemOrrery() override;

  void UseServices(const Services& services) { services_ = services; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the resource names (a block that does not hold them is logged
  // and leaves them empty).
  void OnAttached() override;
  // The graphics manager, the seven items, then the map movie.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // The graphics manager, then the item's data is asked for.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Lets the seven items go.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  // The device is closing: the items go with their device objects and
  // none is made again.
  void ReleaseDeviceObjects() override;
  void OnActivated() override;
  void OnDeactivated() override;

  void SetSystem(const SystemRequestRef& request) override;
  void FocusEarth() override;

  // The per-frame step: the offset follows the reference, the phases move.
  bool Step(float seconds);
  // Draws the held system as seen from eye (relative to the orrery) into
  // the items; false when there is nothing to draw this frame.
  bool DrawSystem(const float eye[3], const orrery::OrreryItems& items);
  // The render pass over the frame's view list (never leaves).
  bool RenderViews(const void* viewList);
  // The same over views already read: each view is drawn into the items
  // (emptied first) and the items are submitted to it.
  void Render(const std::vector<View>& views);
  // The views of a frame's list that draw (flag bit 0), with their eyes.
  static std::vector<View> ViewsOf(const FrameViewList& list);

  // The render item made from resource i; null before the first check has
  // made it, after the third, or when the block names no resource.
  MapRenderItem* Item(uint32_t index) const { return index < kResourceCount ? items_[index] : nullptr; }
  orrery::OrreryItems Items() const;
  const ItemDataRef& ItemData() const { return itemData_; }
  const NeighbourhoodScan* Scan() const { return scan_.get(); }
  bool InRenderPass() const { return viewHub_ != nullptr; }
  // The eye of the last view drawn.
  const float* LastEye() const { return lastEye_; }

  const SystemBody* Reference() const;
  const orrery::OrreryMotion& Motion() const { return motion_; }
  bool HoldsSystem() const { return request_ != nullptr; }
  const SystemRequestRef* HeldRequest() const { return request_.get(); }
  const oStringA& ResourceName(uint32_t index) const;
  bool Started() const { return started_; }

  SubscriberSlot slot_;
  SubscriberSlot renderSlot_;
  static const UpdatePass<StarSystemOrrery, &StarSystemOrrery::slot_, float, &StarSystemOrrery::Step> kPass;
  static const UpdatePass<StarSystemOrrery, &StarSystemOrrery::renderSlot_, const void*, &StarSystemOrrery::RenderViews>
      kRenderPass;

 private:
  void LookUp();
  StarSystem* HeldStarSystem();
  bool MakeItems(IGraphicsManager& graphics);
  void ReleaseItems();
  void ClearItems();

  Services services_;
  std::unique_ptr<ScreenMovieBinding> binding_;
  oStringA resources_[kResourceCount];
  ItemHandle item_;
  ItemDataRef itemData_;
  MapRenderItem* items_[kResourceCount] = {};
  bool itemsMade_ = false;
  bool holderAdded_ = false;
  bool deviceReleased_ = false;
  std::unique_ptr<NeighbourhoodScan> scan_;
  SubscriberHub* viewHub_ = nullptr;
  float lastEye_[3] = {0.0f, 0.0f, 0.0f};
  bool started_ = false;
  std::unique_ptr<SystemRequestRef> request_;
  std::unique_ptr<SystemBodyRef> reference_;
  orrery::OrreryMotion motion_;
  float referencePosition_[3] = {0.0f, 0.0f, 0.0f};
};

class StarSystemMap final : public ComponentBase, public IStarSystemMap {
 public:
  static constexpr const char* kClassName = "StarSystemMap";
  static constexpr const char* kPrototypeName = "StarSystemMap";
  static constexpr const char* kDefaultSystem = "Sol";

  StarSystemMap(GameObject* owner, const void* data);
  ~StarSystemMap() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void Activate() override;
  void Deactivate() override;
  void FocusEarth() override;

  const GameObjectHandle& OrreryObject() const { return object_; }
  IStarSystemOrrery* Orrery() const { return orrery_; }
  IOrreryUI* OrreryUi() const { return orreryUi_; }
  bool HoldsRequest() const { return request_ != nullptr; }
  const SystemRequestRef* HeldRequest() const { return request_.get(); }

 private:
  IStarSystemOrrery* orrery_ = nullptr;
  IOrreryUI* orreryUi_ = nullptr;
  GameObjectHandle object_;
  std::unique_ptr<SystemRequestRef> request_;
};

// OrreryUI, on the orrery object: while started, the "GalaxyMapUI" movie is
// open with the orrery's button states and shown; the movie's button
// messages are heard and change nothing.
class OrreryUI final : public ComponentBase, public IOrreryUI, public IUIButtonStateEvents, public UIInterfaceListener {
 public:
  static constexpr const char* kClassName = "OrreryUI";
  static constexpr uint32_t kClassKey = 0x95718756u;
  static constexpr const char* kMovie = "GalaxyMapUI";

  OrreryUI(GameObject* owner, const void* data);
  ~OrreryUI() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The movie has loaded (what the orrery object waits for before it starts).
  bool IsMovieReady();

  void OnButtonStateChanged(int32_t, int32_t) override {}
  const UIHandlerTable* Handlers() const override { return &handlers_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(static_cast<IUIButtonStateEvents*>(this)); }

 private:
  ScreenMovieBinding* Binding();
  void LetGoOfMovie();

  UIHandlerTable handlers_;
  // Fixed at construction; the movie's buttons 2 to 5 show them in the
  // order 2, 1, 3, 0.
  uint8_t buttons_[4] = {0, 1, 0, 0};
  std::unique_ptr<ScreenMovieBinding> binding_;
  bool listening_ = false;
};
