/*
 * Builds the tree of map nodes from a star system's bodies, lays it out as a flat schematic and
 * answers picking, connector and panel queries on it. Constructing a node constructs its whole
 * subtree, since the base constructor calls MakeNode for the body's children. LayOutTree must run
 * before picks or attachment points mean anything: Layout writes absolute column_ and row_ values,
 * and ComputeBounds turns them into root-relative transforms that those queries read. Groups
 * override much of the base behaviour, placing two members on either side of a bare point. Render
 * objects, survey records, models and audio are reached through the shared host_.
 */
#include "game/maps/system/system_map_nodes.h"

#include <algorithm>
#include <cmath>

#include "engine/replication/object_log.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/system_map_audio.h"
#include "game/maps/system/system_map_connectors.h"

namespace system_map {
namespace {

float Distance3(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x();
  const float dy = a.y() - b.y();
  const float dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A star or planet without a render object gets no node (one log line per
// body).
bool HasRenderObject(SystemBody* body, ISystemMapNodeHost& host) {
  if (host.FindBody(*body) != nullptr) return true;
  ObjectLogFormat(1, "SystemMap: body '%s' has no render object and is left off the map", body->name.Text());
  return false;
}

// A null result drops the body and everything below it, because only a node's constructor goes on
// to the body's children. The kind tested here is also what makes the static_casts of body_ in the
// node methods valid.
std::unique_ptr<SystemMapNode> MakeNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent) {
  switch (body->Kind()) {
    case kBodyPairCentre:
      return std::make_unique<SystemMapGroupNode>(body, host, parent);
    case kBodyStar:
      if (!HasRenderObject(body, host)) return nullptr;
      return std::make_unique<SystemMapStarNode>(body, host, parent);
    case kBodyPlanet:
      if (!HasRenderObject(body, host)) return nullptr;
      return std::make_unique<SystemMapPlanetNode>(body, host, parent);
    case kBodyBelt:
      return std::make_unique<SystemMapBeltNode>(body, host, parent);
    case kBodyStation:
      return std::make_unique<SystemMapStationNode>(body, host, parent);
    default:
      return nullptr;
  }
}

// The schematic lies in the x-z plane: the column becomes x, the row becomes z and y stays 0.
oVector4 Point(float column, float row) { return oVector4(column, 0.0f, row, 1.0f); }

}  // namespace

// ---------------------------------------------------------------------------
// The base

SystemMapNode::SystemMapNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : body_(body), host_(host), parent_(parent) {
  // Without a body there is nothing to walk; the node stays a leaf and Kind() reports kBodyKind5.
  if (body_ == nullptr) return;
  const oArray<SystemBody*>& bodies = body_->Children();
  for (uint32_t i = 0; i < bodies.Count(); ++i) {
    SystemBody* child = bodies[i];
    if (child == nullptr) continue;
    const uint32_t kind = child->Kind();
    // A belt is listed here and also gets a node of its own below, while a ring is only listed.
    if (kind == kBodyRing || kind == kBodyBelt) ringBodies_.push_back(child);
    // The parent is still under construction when the child receives its pointer, so a child
    // constructor may store it but must not call virtual methods on it.
    if (std::unique_ptr<SystemMapNode> node = MakeNode(child, host_, this)) children_.push_back(std::move(node));
  }
}

SystemMapNode::~SystemMapNode() = default;

// Null also comes back for a star primary that has no render object, so callers must be ready for
// a system without a tree.
std::unique_ptr<SystemMapNode> SystemMapNode::CreateRoot(SystemBody* primary, ISystemMapNodeHost& host) {
  if (primary == nullptr) return nullptr;
  if (primary->Kind() != kBodyStar && primary->Kind() != kBodyPairCentre) return nullptr;
  return MakeNode(primary, host, nullptr);
}

uint32_t SystemMapNode::Kind() const { return body_ != nullptr ? body_->Kind() : kBodyKind5; }

oStringA SystemMapNode::GetName() const { return body_ != nullptr ? body_->name : oStringA(); }

// Here c is the distance along the layout axis. Rows shrink as a column grows: from (1, 2) with c
// = 0.5, a horizontal step gives (1.5, 2) and a vertical one (1, 1.5).
void SystemMapNode::SetLayoutPoint(float x, float y, float c, bool horizontal) {
  if (horizontal) {
    column_ = x + c;
    row_ = y;
  } else {
    column_ = x;
    row_ = y - c;
  }
  horizontal_ = horizontal;
}

// The display scale counts along a row only. A childless belt (radius 0.6, scale 0.5) at offset
// 1.0 in a row has r = 0.3, is centred at 1.0 + 0.2 + 0.3 = 1.5 and returns 1.8; in a column r
// stays 0.6, the centre is 1.8 and the result 2.4.
float SystemMapNode::MemberLayout(float x, float y, float offset, bool horizontal, float* widest) {
  const float s = horizontal ? DisplayScale() : 1.0f;
  const float r = Radius(horizontal) * s;
  const float c = offset + kNodeGap + r;
  SetLayoutPoint(x, y, c, horizontal);
  float w = 0.0f;
  // The children run along the other axis from this node's centre. So h is their length across the
  // current axis, passed up through widest, and w is their spread along it, which can push the
  // next sibling further out than r does.
  const float h = LayoutChildren(column_, row_, !horizontal, &w, 0);
  if (widest != nullptr && h > *widest) *widest = h;
  return c + std::max(r, w);
}

// With no children to place, the result is the node's own radius on that axis and widest becomes
// 0. Unlike Layout, this overwrites widest instead of raising it.
float SystemMapNode::LayoutChildren(float x, float y, bool horizontal, float* widest, uint32_t skip) {
  float acc = Radius(horizontal) * (horizontal ? DisplayScale() : 1.0f);
  float m = 0.0f;
  for (size_t i = skip; i < children_.size(); ++i) acc = children_[i]->Layout(x, y, acc, horizontal, &m);
  if (widest != nullptr) *widest = m;
  return acc;
}

// A nested group goes through its own Layout, which adds a kNodeGap. Other members get no gap
// here, because the group's Layout has already put one in front of the first member.
float SystemMapNode::PlaceGroupMember(SystemMapNode& node, float x, float y, bool horizontal, float& offset) {
  float w = 0.0f;
  if (node.Kind() == kBodyPairCentre) {
    offset = node.Layout(x, y, offset, horizontal, &w);
    return w;
  }
  const float r = node.Radius(horizontal) * (horizontal ? node.DisplayScale() : 1.0f);
  const float c = offset + r;
  node.SetLayoutPoint(x, y, c, horizontal);
  const float h = node.LayoutChildren(node.column_, node.row_, !horizontal, &w, 0);
  offset = c + std::max(r, w);
  return h;
}

// The caller must give min and max starting values, as they are only widened. The column extent
// includes rings and display scale, the row extent neither.
void SystemMapNode::ComputeBounds(const SystemMapNode& root, float min[2], float max[2]) {
  const float a[2] = {column_ - root.column_, row_ - root.row_};
  const float e[2] = {Radius(true) * DisplayScale(), Radius(false)};
  for (int i = 0; i < 2; ++i) {
    min[i] = std::min(min[i], a[i] - e[i]);
    max[i] = std::max(max[i], a[i] + e[i]);
  }
  // The transform has to be set before the next two steps, since render objects and icons are both
  // placed from it.
  transform_ = oMatrix44::Identity();
  transform_.translation = Point(a[0], a[1]);
  PlaceRenderObjects();
  if (!icons_.empty()) LayoutIcons();
  for (auto& child : children_) child->ComputeBounds(root, min, max);
}

// The true side is +x in a row and -z in a column, the directions in which children are laid out;
// the false side is the opposite edge. The offset's w is 0, so the result remains a point.
oVector4 SystemMapNode::AttachmentPoint(bool side, bool horizontal) const {
  const float sign = side ? 1.0f : -1.0f;
  const oVector4 offset = horizontal ? oVector4(Radius(false) * DisplayScale(), 0.0f, 0.0f, 0.0f)
                                     : oVector4(0.0f, 0.0f, -Radius(false), 0.0f);
  return Position() + offset * sign;
}

SystemMapNode* SystemMapNode::Pick(const oVector4& point) { return PickBody(point); }

SystemMapNode* SystemMapNode::PickBody(const oVector4& point) {
  const float r = Radius(false);
  // The smaller of the plain and scaled radius is used, so a belt is hit within 0.3, not 0.6. The
  // strict comparison means a zero radius is never hit, and an unknown node still lets its
  // children be tested.
  if (Distance3(point, Position()) < std::min(r, r * DisplayScale()) && IsKnown()) return this;
  return PickChildren(point);
}

SystemMapNode* SystemMapNode::PickChildren(const oVector4& point) {
  for (auto& child : children_) {
    if (SystemMapNode* hit = child->Pick(point)) return hit;
  }
  return nullptr;
}

// The hit circle is measured in pixels, from the projected centre to two projected edge points,
// taking the shorter distance. If one of the three fails to project, the node is passed over but
// its children are still tried. For an unknown planet the edge points fall on the centre, which
// leaves a circle of radius 0.
SystemMapNode* SystemMapNode::ScreenPick(float x, float y) {
  if (IsBody()) {
    float px = 0.0f;
    float py = 0.0f;
    if (host_.ProjectToScreen(Position(), px, py)) {
      float vx = 0.0f;
      float vy = 0.0f;
      float hx = 0.0f;
      float hy = 0.0f;
      const bool vertical = host_.ProjectToScreen(AttachmentPoint(true, false), vx, vy);
      const bool across = host_.ProjectToScreen(AttachmentPoint(true, true), hx, hy);
      if (vertical && across) {
        const float rv = std::hypot(vx - px, vy - py);
        const float rh = std::hypot(hx - px, hy - py);
        if (std::hypot(x - px, y - py) <= std::min(rh, rv)) return this;
      }
    }
  }
  for (auto& child : children_) {
    if (SystemMapNode* hit = child->ScreenPick(x, y)) return hit;
  }
  return nullptr;
}

void SystemMapNode::AddIcon(MapModelKind kind) {
  // A model the host could not make is dropped, so icons_ holds no null and LayoutIcons can use
  // its entries unchecked.
  if (std::unique_ptr<IMapModel> icon = host_.CreateModel(kind, *this)) icons_.push_back(std::move(icon));
}

void SystemMapNode::LayoutIcons() {
  const oVector4 base = AttachmentPoint(false, false) + oVector4(0.0f, 0.0f, kIconSize + 0.01f, 0.0f);
  const oVector4 step(2.0f * kIconSize + 0.02f, 0.0f, 0.0f, 0.0f);
  const float n = static_cast<float>(icons_.size());
  for (size_t i = 0; i < icons_.size(); ++i) {
    oMatrix44 transform = oMatrix44::Identity();
    const oVector4 p = base - step * ((n - 1.0f) * 0.5f) + step * static_cast<float>(i);
    transform.translation = oVector4(p.x(), p.y(), p.z(), 1.0f);
    icons_[i]->SetOwnTransform(transform);
  }
}

// Links the children as a chain: the first to this node, each later one to the last child that was
// linked. For groups, EndNode picks the member at the near or far end, so the line meets a body
// and not the group's point.
bool SystemMapNode::BuildChildConnectors(uint32_t skip) {
  const SystemMapNode* previous = nullptr;
  bool any = false;
  for (size_t i = skip; i < children_.size(); ++i) {
    SystemMapNode& child = *children_[i];
    // Called before the visibility test so that connectors deeper down are made in any case. An
    // unknown child is skipped only if nothing was built below it; otherwise the chain would leave
    // those connectors detached.
    const bool built = child.BuildConnectors();
    if (!built && !child.IsKnown()) continue;
    const SystemMapNode* from = previous != nullptr ? previous->EndNode(true) : this;
    host_.AddConnector(std::make_unique<StraightConnector>(*from, *child.EndNode(false)));
    if (from->Kind() != kBodyStar) host_.AddConnector(std::make_unique<CrossConnector>(*from));
    previous = &child;
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------------------
// Groups

SystemMapGroupNode::SystemMapGroupNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapNode(body, host, parent) {}

// Only the two members of the pair decide; further children hanging from the group have no say.
bool SystemMapGroupNode::IsKnown() const {
  return children_.size() >= 2 && children_[0]->IsKnown() && children_[1]->IsKnown();
}

// Plain bodies count 0, so a pair of bodies has depth 1 and a pair that contains such a pair has
// depth 2.
uint32_t SystemMapGroupNode::GroupDepth() const {
  const uint32_t first = children_.size() > 0 ? children_[0]->GroupDepth() : 0;
  const uint32_t second = children_.size() > 1 ? children_[1]->GroupDepth() : 0;
  return 1 + std::max(first, second);
}

// Follows the same side down through nested groups until it reaches a node that is not a group. A
// group lacking that member stands for itself.
const SystemMapNode* SystemMapGroupNode::EndNode(bool side) const {
  const size_t index = side ? 1 : 0;
  return index < children_.size() ? children_[index]->EndNode(side) : this;
}

float SystemMapGroupNode::Radius(bool withRings) const {
  float r = 0.0f;
  for (size_t i = 0; i < 2 && i < children_.size(); ++i) r = std::max(r, children_[i]->Radius(withRings));
  return r;
}

// Places the first member, the group's point with its further children, then the second member,
// all along one axis with a running offset. Two childless stations from offset 0: the first is
// centred at 0.275 and ends at 0.35, the point lies at 0.40 and ends at 0.45, the second is
// centred at 0.525 and the result is 0.60.
float SystemMapGroupNode::Layout(float x, float y, float offset, bool horizontal, float* widest) {
  float o = offset + kNodeGap;
  const float h0 = children_.size() > 0 ? PlaceGroupMember(*children_[0], x, y, horizontal, o) : 0.0f;
  float r = kGroupPointRadius;
  for (size_t i = 2; i < children_.size(); ++i) {
    const SystemMapNode& child = *children_[i];
    r = std::max(r, child.Radius(!horizontal) * (!horizontal ? child.DisplayScale() : 1.0f));
  }
  const float c = o + r;
  SetLayoutPoint(x, y, c, horizontal);
  float wr = 0.0f;
  // Skips the two members, which are placed along the group's own axis and not hung from its
  // point.
  const float hr = LayoutChildren(column_, row_, !horizontal, &wr, 2);
  float o2 = c + std::max(r, wr);
  const float h1 = children_.size() > 1 ? PlaceGroupMember(*children_[1], x, y, horizontal, o2) : 0.0f;
  const float largest = std::max({h0, h1, hr});
  if (widest != nullptr && largest > *widest) *widest = largest;
  return o2;
}

bool SystemMapGroupNode::BuildConnectors() {
  bool any = false;
  if (children_.size() >= 2 && children_[0]->IsKnown() && children_[1]->IsKnown()) {
    host_.AddConnector(std::make_unique<ElbowConnector>(*this));
    any = true;
  }
  // The call stands before "|| any" so that short-circuiting cannot skip the second member. The
  // skip of 2 in the next step keeps both members from being built twice.
  for (size_t i = 0; i < 2 && i < children_.size(); ++i) any = children_[i]->BuildConnectors() || any;
  return BuildChildConnectors(2) || any;
}

oVector4 SystemMapGroupNode::AttachmentPoint(bool side, bool horizontal) const {
  (void)side;
  (void)horizontal;
  // A group has no visible extent of its own, so lines meet at its centre whichever side is asked
  // for.
  return Position();
}

// ---------------------------------------------------------------------------
// Stars and planets

SystemMapBodyNode::SystemMapBodyNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapNode(body, host, parent) {
  // The node borrows this pointer and the ring pointers and does not delete them, so the render
  // objects must outlive it. The body must not be null here.
  renderObject_ = host_.FindBody(*body_);
  const oArray<SystemBody*>& bodies = body_->Children();
  for (uint32_t i = 0; i < bodies.Count(); ++i) {
    if (bodies[i] == nullptr || bodies[i]->Kind() != kBodyRing) continue;
    if (ISystemMapBodyObject* ring = host_.FindBody(*bodies[i])) ringObjects_.push_back(ring);
  }
}

float SystemMapBodyNode::Radius(bool withRings) const {
  const float r = renderObject_ != nullptr ? renderObject_->Radius() : 0.0f;
  // Rings double the radius, for example 0.5 to 1.0, but only if at least one ring has a render
  // object.
  return withRings && !ringObjects_.empty() ? 2.0f * r : r;
}

// The tilt goes into the matrix handed to the render objects only; the node's own transform stays
// untilted. Everything is made visible here, so PrepareShow has to come after ComputeBounds or its
// hiding is undone.
void SystemMapBodyNode::PlaceRenderObjects() {
  oMatrix33 rotation = oMatrix33::Identity();
  rotation.RotateX(oVector4::FromScalar(kBodyTiltX));
  rotation.RotateY(oVector4::FromScalar(kBodyTiltY));
  oMatrix44 placed;
  for (int i = 0; i < 3; ++i) {
    const oVector4 axis = rotation.TransformVector(transform_.rows[i]);
    placed.rows[i] = oVector4(axis.x(), axis.y(), axis.z(), 0.0f);
  }
  placed.translation = transform_.translation;
  if (renderObject_ != nullptr) {
    renderObject_->SetTransform(placed);
    renderObject_->SetVisible(true);
  }
  for (ISystemMapBodyObject* ring : ringObjects_) {
    ring->SetTransform(placed);
    ring->SetVisible(true);
  }
}

oVector4 SystemMapBodyNode::AttachmentPoint(bool side, bool horizontal) const {
  // With all sides folded onto the centre, connectors run to the middle of a body that is not
  // shown as known.
  if (!IsKnown()) return Position();
  return SystemMapNode::AttachmentPoint(side, horizontal);
}

oStringA SystemMapBodyNode::GetName() const {
  if (Survey().Has(1)) return body_->name;
  return oStringA(kNotScannedName);
}

// A body without a survey record is never ready, and that alone keeps IsTreeReady false for the
// whole tree.
bool SystemMapBodyNode::IsReady() { return Survey().present && renderObject_ != nullptr && renderObject_->IsReady(); }

void SystemMapBodyNode::AfterLayout() {
  if (renderObject_ != nullptr) renderObject_->AfterLayout();
}

void SystemMapBodyNode::OnShow() {
  if (renderObject_ != nullptr) renderObject_->OnShow();
}

SystemMapStarNode::SystemMapStarNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapBodyNode(body, host, parent) {}

void SystemMapStarNode::AddInfoRows(UIValueArray& rows) const {
  // The parent test tells the row builder whether this star is the root of the tree.
  AddStarRows(rows, static_cast<const StarBody&>(*body_), Survey(), parent_ != nullptr, host_.Facts());
}

void SystemMapStarNode::PlaySelectSound() const {
  // The index is the top nine bits of the address, so it ranges from 0 to 511. Without audio the
  // selection is silent.
  if (IAudioSystemMap* audio = host_.Audio()) audio->SelectStar(SelectionSoundIndex(body_->Address().Value()));
}

SystemMapPlanetNode::SystemMapPlanetNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapBodyNode(body, host, parent) {}

bool SystemMapPlanetNode::IsKnown() const {
  const SurveyLevels record = Survey();
  // A record alone is not enough: one with an empty mask still leaves the planet unknown.
  return record.present && record.mask != 0;
}

void SystemMapPlanetNode::AddInfoRows(UIValueArray& rows) const {
  std::vector<const RingBody*> rings;
  // Belts are in this list as well as rings; both kinds are handled as RingBody, as the belt node
  // does with its own body.
  for (SystemBody* ring : ringBodies_) rings.push_back(static_cast<const RingBody*>(ring));
  AddPlanetRows(rows, static_cast<const PlanetBody&>(*body_), Survey(), rings, host_.Facts());
}

void SystemMapPlanetNode::GetTitle(oStringA& text) const {
  AppendPlanetTitle(text, static_cast<const PlanetBody&>(*body_), Survey());
}

void SystemMapPlanetNode::PlaySelectSound() const {
  IAudioSystemMap* audio = host_.Audio();
  if (audio == nullptr) return;
  audio->SelectBody(SelectionSoundIndex(body_->Address().Value()),
                    PlanetAudioKeyOf(static_cast<const PlanetBody&>(*body_)));
}

// Replaces the visible state set during layout for a planet whose record lacks level 0: the planet
// and its rings are hidden, and the unknown-planet model is requested only if level 1 is present.
void SystemMapPlanetNode::PrepareShow() {
  const SurveyLevels record = Survey();
  if (!record.Has(0)) {
    if (renderObject_ != nullptr) renderObject_->SetVisible(false);
    for (ISystemMapBodyObject* ring : ringObjects_) ring->SetVisible(false);
    // The null test keeps repeated calls from making a second model; if the host returned none,
    // the next call asks again.
    if (record.Has(1) && unknownModel_ == nullptr)
      unknownModel_ = host_.CreateModel(MapModelKind::kUnknownPlanet, *this);
  }
}

// ---------------------------------------------------------------------------
// Belts and stations

SystemMapOrbitalNode::SystemMapOrbitalNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapNode(body, host, parent) {}

// The miniature is made once the node is whole: the scene sizes it by the
// node's radius.
SystemMapBeltNode::SystemMapBeltNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapOrbitalNode(body, host, parent) {
  miniature_ = host_.CreateModel(MapModelKind::kAsteroidMiniature, *this);
}

void SystemMapBeltNode::AddInfoRows(UIValueArray& rows) const {
  AddBeltRows(rows, static_cast<const RingBody&>(*body_), host_.Facts());
}

void SystemMapBeltNode::PlaySelectSound() const {
  if (IAudioSystemMap* audio = host_.Audio()) {
    audio->SelectRing(SelectionSoundIndex(body_->Address().Value()),
                      static_cast<uint32_t>(RingClassOf(static_cast<const RingBody&>(*body_))));
  }
}

SystemMapStationNode::SystemMapStationNode(SystemBody* body, ISystemMapNodeHost& host, SystemMapNode* parent)
    : SystemMapOrbitalNode(body, host, parent) {
  // Made here and not in SystemMapOrbitalNode's constructor, where Radius is still pure virtual
  // and a host reading it would be calling an undefined function.
  miniature_ = host_.CreateModel(MapModelKind::kStationMiniature, *this);
}

int32_t SystemMapStationNode::HeaderType() const {
  if (body_ == nullptr) return 6;
  const oStringA& type = static_cast<const StationBody&>(*body_).typeName;
  return oStringA::EqualsNoCase(type, oStringA("Outpost")) ? 7 : 6;
}

// Must run once per node, because it appends to the lists and icons without clearing them. It also
// has to precede ComputeBounds, which lays out the icons added here.
void SystemMapStationNode::GatherData() {
  const auto& station = static_cast<const StationBody&>(*body_);
  std::vector<PlayerShipRecord> records;
  uint64_t active = 0;
  if (host_.PlayerShips(records, active)) {
    for (const PlayerShipRecord& record : records) {
      // The ship in use is left out even if its record names this station.
      if (record.shipId != active && record.stationId == station.stationId)
        lists_.storedShips.push_back(record.typeName);
    }
  }
  for (uint64_t id : host_.MissionsAt(station.name)) missions_.push_back(id);
  // One icon stands for any number of entries. The stored-ship icon is added first, so it takes
  // the lower x when both are present.
  if (!lists_.storedShips.empty()) AddIcon(MapModelKind::kStoredShipIcon);
  if (!missions_.empty()) AddIcon(MapModelKind::kMissionIcon);
  for (const oStringA& entry : host_.ResourceList("Facilities")) lists_.facilityExclusions.emplace_back(entry);
  for (const oStringA& entry : host_.ResourceList("Prohibited")) lists_.prohibitedExclusions.emplace_back(entry);
}

void SystemMapStationNode::AddInfoRows(UIValueArray& rows) const {
  // The server view is fetched from the host on each query and not kept in the node, in contrast
  // to lists_, which holds what GatherData collected.
  AddStationRows(rows, static_cast<const StationBody&>(*body_), lists_, host_.ServerView());
}

void SystemMapStationNode::AddShipRows(UIValueArray& ships) const { AddStoredShipRows(ships, lists_); }

void SystemMapStationNode::GetTitle(oStringA& text) const {
  AppendStationTitle(text, static_cast<const StationBody&>(*body_), host_.ServerView());
}

void SystemMapStationNode::GetSubtitle(oStringA& text) const {
  AppendStationSubtitle(text, static_cast<const StationBody&>(*body_), host_.ServerView());
}

void SystemMapStationNode::PlaySelectSound() const {
  if (IAudioSystemMap* audio = host_.Audio()) audio->SelectStation(SelectionSoundIndex(body_->Address().Value()));
}

void SystemMapStationNode::AddFactionRows(UIValueArray& rows) const {
  AddStationFactionRows(rows, static_cast<const StationBody&>(*body_), host_.ServerView());
}

oStringA SystemMapStationNode::GetAllegianceText() const {
  return GetStationAllegianceText(static_cast<const StationBody&>(*body_), host_.ServerView());
}

uint64_t SystemMapStationNode::GetControllingFactionId() const {
  return GetStationControllingFactionId(static_cast<const StationBody&>(*body_), host_.ServerView());
}

// ---------------------------------------------------------------------------
// The tree

bool KeyLightColour(const std::vector<SystemBody*>& bodies, ISystemMapNodeHost& host, float rgba[4]) {
  // The alpha byte is ignored and rgba is left untouched when the result is false. A single star
  // of 0xFFFF8000 gives 45 * 255 / 255 = 45 for red, 45 * 128 / 255 = about 22.59 for green and 0
  // for blue.
  double sum[3] = {0.0, 0.0, 0.0};
  uint32_t count = 0;
  for (SystemBody* body : bodies) {
    if (body == nullptr || body->Kind() != kBodyStar || host.FindBody(*body) == nullptr) continue;
    const uint32_t colour = static_cast<const StarBody&>(*body).tintColour;
    sum[0] += static_cast<double>((colour >> 16) & 0xFFu) / 255.0;
    sum[1] += static_cast<double>((colour >> 8) & 0xFFu) / 255.0;
    sum[2] += static_cast<double>(colour & 0xFFu) / 255.0;
    ++count;
  }
  if (count == 0) return false;
  for (int i = 0; i < 3; ++i) rgba[i] = static_cast<float>(45.0 * sum[i] / count);
  rgba[3] = 1.0f;
  return true;
}

// The order matters: icons must exist and every node must have its column and row before
// ComputeBounds places anything. Passing false puts the root on a column, which makes its children
// run along a row.
void LayOutTree(SystemMapNode& root, float min[2], float max[2]) {
  root.Walk([](SystemMapNode& node) { node.GatherData(); });
  root.Layout(0.0f, 0.0f, 0.0f, false, nullptr);
  root.Walk([](SystemMapNode& node) { node.AfterLayout(); });
  // The root sits at (0, 0) once positions are made relative to it, so starting from zero adds no
  // false extent.
  min[0] = min[1] = 0.0f;
  max[0] = max[1] = 0.0f;
  root.ComputeBounds(root, min, max);
}

bool IsTreeReady(SystemMapNode& root) {
  bool ready = true;
  // The recursive call comes first so that every node's IsReady runs even after one has reported
  // false; with the operands swapped, later subtrees would be skipped.
  for (const auto& child : root.Children()) ready = IsTreeReady(*child) && ready;
  return root.IsReady() && ready;
}

}  // namespace system_map
