// The system map's body node tree: one node per body the map shows,
// mirroring the star system's body hierarchy, laid out as a flat schematic
// (the root's children along a row, theirs down a column, and so on), with
// the queries the map's picking, connectors and information panel make.
//
// Node kinds follow the body kinds: 0 group (a pair laid out on either side
// of the body, further children hanging from it), 1 star, 2 planet, 4 belt
// and 6 station. Kind 3 (rings) and 4 are listed with their parent as ring
// bodies; kind 5 and unknown kinds are left out.
//
// A node reaches everything outside the tree through its host, the system
// map component that owns the tree: the body render objects of the view,
// the player's survey records and ships, the map's model objects and line
// object, the audio and the panel data.
//
// Threads: the frame thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/maps/system/system_map_station_texts.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IAudioSystemMap;
class SystemBody;

namespace system_map {

class MapConnector;
class SystemMapNode;

// The map's view of a body render object (the view's FindBody).
class ISystemMapBodyObject {
 public:
  // The body's size on the map (its display scale applied).
  virtual float Radius() const = 0;
  virtual bool IsReady() = 0;
  virtual void AfterLayout() = 0;
  virtual void OnShow() = 0;
  virtual void SetTransform(const oMatrix44& transform) = 0;
  virtual void SetVisible(bool visible) = 0;

 protected:
  ~ISystemMapBodyObject() = default;
};

// The map's model objects the tree makes (miniatures, icons).
enum class MapModelKind : uint8_t {
  kAsteroidMiniature,
  kUnknownPlanet,
  kStationMiniature,
  kMissionIcon,
  kStoredShipIcon,
  kBackground,
  kGrid,
  kCursor,
};

class IMapModel {
 public:
  virtual ~IMapModel() = default;
  // True once the model's instance has been made from its resource.
  virtual bool HasInstance() const = 0;
  // The transform of the icon kinds (the miniatures follow their node).
  virtual void SetOwnTransform(const oMatrix44& transform) = 0;
};

// One of the player's ship records: its id, the station it is stored at
// and its type name.
struct PlayerShipRecord {
  uint64_t shipId = 0;
  uint64_t stationId = 0;
  oStringA typeName;
};

class ISystemMapNodeHost {
 public:
  // The view's render object of the body's address; null when there is
  // none.
  virtual ISystemMapBodyObject* FindBody(const SystemBody& body) = 0;
  // The live player's survey record of the body's address; None without a
  // live player or a record.
  virtual SurveyLevels SurveyRecord(const SystemBody& body) = 0;
  // A model object of the kind for the node (null when none can be made).
  virtual std::unique_ptr<IMapModel> CreateModel(MapModelKind kind, const SystemMapNode& node) = 0;
  // Hands a connector to the map's line object.
  virtual void AddConnector(std::unique_ptr<MapConnector> connector) = 0;
  // The live player's ship records and the id of its active ship; false
  // without a live player.
  virtual bool PlayerShips(std::vector<PlayerShipRecord>& records, uint64_t& activeShipId) = 0;
  // The ids of the player's missions concerning the named station.
  virtual std::vector<uint64_t> MissionsAt(const oStringA& stationName) = 0;
  // The entries of a resource list of the "SystemMapResources" item data.
  virtual std::vector<oStringA> ResourceList(const char* name) = 0;
  // Projects a map point with the main render view: false when it lies
  // behind the camera.
  virtual bool ProjectToScreen(const oVector4& point, float& x, float& y) = 0;
  // Null without the system map audio.
  virtual IAudioSystemMap* Audio() = 0;
  virtual const SystemMapFacts& Facts() = 0;
  virtual SystemMapServerView ServerView() = 0;

 protected:
  ~ISystemMapNodeHost() = default;
};

// The layout's fixed sizes.
inline constexpr float kNodeGap = 0.2f;
inline constexpr float kGroupPointRadius = 0.05f;
inline constexpr float kBeltRadius = 0.6f;
inline constexpr float kStationRadius = 0.075f;
inline constexpr float kIconSize = 0.045f;
inline constexpr float kBodyTiltX = 0.34906584f;  // 20 degrees
inline constexpr float kBodyTiltY = 0.69813168f;  // 40 degrees
inline constexpr const char* kNotScannedName = "$EXT_PANEL_location_not_scanned;";

class SystemMapNode {
 public:
  virtual ~SystemMapNode();
  SystemMapNode(const SystemMapNode&) = delete;
  SystemMapNode& operator=(const SystemMapNode&) = delete;

  // The tree of a primary body (kind 1 a star root, 0 a group root; any
  // other kind has no tree and gives null).
  static std::unique_ptr<SystemMapNode> CreateRoot(SystemBody* primary, ISystemMapNodeHost& host);

  virtual bool IsBody() const = 0;
  virtual bool IsKnown() const { return true; }
  virtual uint32_t GroupDepth() const = 0;
  virtual const SystemMapNode* EndNode(bool side) const = 0;
  // Lays the node out at offset from (x, y) along a row (horizontal) or
  // down a column; returns the offset past its block. widest (may be null)
  // is raised to the extent of the children hanging from it.
  virtual float Layout(float x, float y, float offset, bool horizontal, float* widest) = 0;
  virtual void PlaceRenderObjects() = 0;
  virtual float Radius(bool withRings) const = 0;
  virtual bool BuildConnectors() = 0;
  virtual oVector4 AttachmentPoint(bool side, bool horizontal) const;
  virtual SystemMapNode* Pick(const oVector4& point);
  virtual oStringA GetName() const;
  virtual int32_t HeaderType() const { return 0; }
  virtual void AddInfoRows(UIValueArray& rows) const { (void)rows; }
  virtual void AddShipRows(UIValueArray& ships) const { (void)ships; }
  virtual void GetTitle(oStringA& text) const { (void)text; }
  virtual void GetSubtitle(oStringA& text) const { (void)text; }
  virtual void PlaySelectSound() const {}
  virtual float DisplayScale() const { return 1.0f; }
  virtual bool IsReady() = 0;
  virtual void AfterLayout() {}
  virtual void OnShow() {}
  virtual void GatherData() {}
  virtual void PrepareShow() {}

  // The layout of the children after the first skip ones, starting past
  // the node's own scaled radius; widest receives their widest block.
  float LayoutChildren(float x, float y, bool horizontal, float* widest, uint32_t skip);
  // Lays out a member of a group pair; offset is moved past it. Returns the
  // extent of what hangs from it.
  float PlaceGroupMember(SystemMapNode& node, float x, float y, bool horizontal, float& offset);
  // Positions (relative to the root, in the horizontal plane), render
  // objects and icons of the node and those below it; widens min and max
  // (column, row) to every node's extent.
  void ComputeBounds(const SystemMapNode& root, float min[2], float max[2]);
  // The node under a screen point in pixels, or null.
  SystemMapNode* ScreenPick(float x, float y);
  // The node, then those below it, depth first.
  template <typename F>
  void Walk(F&& visit) {
    visit(*this);
    for (auto& child : children_) child->Walk(visit);
  }

  SystemBody* Body() const { return body_; }
  uint32_t Kind() const;
  SystemMapNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<SystemMapNode>>& Children() const { return children_; }
  const std::vector<SystemBody*>& RingBodies() const { return ringBodies_; }
  const oMatrix44& Transform() const { return transform_; }
  oVector4 Position() const { return transform_.translation; }
  float Column() const { return column_; }
  float Row() const { return row_; }
  bool Horizontal() const { return horizontal_; }
  const std::vector<std::unique_ptr<IMapModel>>& Icons() const { return icons_; }
  ISystemMapNodeHost& Host() const { return host_; }

 protected:
  // Makes the nodes of the body's children, in child order.
  SystemMapNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);
  void SetLayoutPoint(float x, float y, float c, bool horizontal);
  // The layout of every kind but groups.
  float MemberLayout(float x, float y, float offset, bool horizontal, float* widest);
  // The connectors from this node to its visible children after skip.
  bool BuildChildConnectors(uint32_t skip);
  // The world pick of bodies, belts and stations.
  SystemMapNode* PickBody(const oVector4& point);
  SystemMapNode* PickChildren(const oVector4& point);
  SurveyLevels Survey() const { return host_.SurveyRecord(*body_); }
  void LayoutIcons();
  void AddIcon(MapModelKind kind);

  SystemBody* body_;
  std::vector<SystemBody*> ringBodies_;
  ISystemMapNodeHost& host_;
  std::vector<std::unique_ptr<SystemMapNode>> children_;
  SystemMapNode* parent_;
  std::vector<std::unique_ptr<IMapModel>> icons_;
  oMatrix44 transform_ = oMatrix44::Identity();
  float column_ = 0.0f;
  float row_ = 0.0f;
  bool horizontal_ = false;
};

class SystemMapGroupNode final : public SystemMapNode {
 public:
  SystemMapGroupNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);
  bool IsBody() const override { return false; }
  bool IsKnown() const override;
  uint32_t GroupDepth() const override;
  const SystemMapNode* EndNode(bool side) const override;
  float Layout(float x, float y, float offset, bool horizontal, float* widest) override;
  void PlaceRenderObjects() override {}
  float Radius(bool withRings) const override;
  bool BuildConnectors() override;
  oVector4 AttachmentPoint(bool side, bool horizontal) const override;
  SystemMapNode* Pick(const oVector4& point) override { return PickChildren(point); }
  bool IsReady() override { return true; }
};

// Stars and planets: drawn by their body render objects.
class SystemMapBodyNode : public SystemMapNode {
 public:
  bool IsBody() const override { return true; }
  uint32_t GroupDepth() const override { return 0; }
  const SystemMapNode* EndNode(bool side) const override {
    (void)side;
    return this;
  }
  float Layout(float x, float y, float offset, bool horizontal, float* widest) override {
    return MemberLayout(x, y, offset, horizontal, widest);
  }
  void PlaceRenderObjects() override;
  float Radius(bool withRings) const override;
  bool BuildConnectors() override { return BuildChildConnectors(0); }
  oVector4 AttachmentPoint(bool side, bool horizontal) const override;
  SystemMapNode* Pick(const oVector4& point) override { return PickBody(point); }
  oStringA GetName() const override;
  bool IsReady() override;
  void AfterLayout() override;
  void OnShow() override;

  ISystemMapBodyObject* RenderObject() const { return renderObject_; }
  const std::vector<ISystemMapBodyObject*>& RingRenderObjects() const { return ringObjects_; }

 protected:
  SystemMapBodyNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);

  ISystemMapBodyObject* renderObject_ = nullptr;
  std::vector<ISystemMapBodyObject*> ringObjects_;
};

class SystemMapStarNode final : public SystemMapBodyNode {
 public:
  SystemMapStarNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);
  int32_t HeaderType() const override { return 2; }
  void AddInfoRows(UIValueArray& rows) const override;
  void PlaySelectSound() const override;
};

class SystemMapPlanetNode final : public SystemMapBodyNode {
 public:
  SystemMapPlanetNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);
  bool IsKnown() const override;
  int32_t HeaderType() const override { return 3; }
  void AddInfoRows(UIValueArray& rows) const override;
  void GetTitle(oStringA& text) const override;
  void PlaySelectSound() const override;
  void PrepareShow() override;
  const IMapModel* UnknownPlanetModel() const { return unknownModel_.get(); }

 private:
  std::unique_ptr<IMapModel> unknownModel_;
};

// Bodies drawn as miniature models.
class SystemMapOrbitalNode : public SystemMapNode {
 public:
  bool IsBody() const override { return true; }
  uint32_t GroupDepth() const override { return 0; }
  const SystemMapNode* EndNode(bool side) const override {
    (void)side;
    return this;
  }
  float Layout(float x, float y, float offset, bool horizontal, float* widest) override {
    return MemberLayout(x, y, offset, horizontal, widest);
  }
  void PlaceRenderObjects() override {}
  bool BuildConnectors() override { return BuildChildConnectors(0); }
  SystemMapNode* Pick(const oVector4& point) override { return PickBody(point); }
  bool IsReady() override { return miniature_ != nullptr && miniature_->HasInstance(); }
  const IMapModel* Miniature() const { return miniature_.get(); }

 protected:
  // The derived node makes its miniature (the scene reads its radius).
  SystemMapOrbitalNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);

  std::unique_ptr<IMapModel> miniature_;
};

class SystemMapBeltNode final : public SystemMapOrbitalNode {
 public:
  SystemMapBeltNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);
  float Radius(bool withRings) const override {
    (void)withRings;
    return kBeltRadius;
  }
  int32_t HeaderType() const override { return 4; }
  void AddInfoRows(UIValueArray& rows) const override;
  void PlaySelectSound() const override;
  float DisplayScale() const override { return 0.5f; }
};

class SystemMapStationNode final : public SystemMapOrbitalNode {
 public:
  SystemMapStationNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent);
  float Radius(bool withRings) const override {
    (void)withRings;
    return kStationRadius;
  }
  int32_t HeaderType() const override;
  void AddInfoRows(UIValueArray& rows) const override;
  void AddShipRows(UIValueArray& ships) const override;
  void GetTitle(oStringA& text) const override;
  void GetSubtitle(oStringA& text) const override;
  void PlaySelectSound() const override;
  void GatherData() override;
  void AddFactionRows(UIValueArray& rows) const;
  oStringA GetAllegianceText() const;
  uint64_t GetControllingFactionId() const;

  const StationLists& Lists() const { return lists_; }
  const std::vector<uint64_t>& Missions() const { return missions_; }

 private:
  StationLists lists_;
  std::vector<uint64_t> missions_;
};

// The selection sound index of a body address: bits 55 to 63.
inline int32_t SelectionSoundIndex(uint64_t address) { return static_cast<int32_t>(address >> 55); }

// The key light of the map: 45 times the mean colour (0xAARRGGBB, bytes
// / 255) of the stars that have a render object; false when there is none.
bool KeyLightColour(const std::vector<SystemBody*>& bodies, ISystemMapNodeHost& host, float rgba[4]);

// The tree's build steps after its creation: data, layout, render objects
// after layout and the bounds (column, row) of the schematic.
void LayOutTree(SystemMapNode& root, float min[2], float max[2]);

// Every node's readiness, each node's children before the node itself;
// true only when all are ready.
bool IsTreeReady(SystemMapNode& root);

}  // namespace system_map
