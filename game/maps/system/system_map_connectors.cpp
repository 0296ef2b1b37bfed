/*
 * Turns the places of the body nodes into line segments for the map. Each connector refers to its
 * nodes but keeps its own copy of the end points: UpdateEnds computes the copy and Segments only
 * reads it, so a node that moves shows in the lines after the next UpdateEnds. ShowTree keeps the
 * order this needs: nodes are prepared, connectors built, ends taken, and only then is OnShow
 * called.
 */
#include "game/maps/system/system_map_connectors.h"

#include <algorithm>

#include "galaxy/systems/system_body.h"
#include "game/maps/system/system_map_nodes.h"

namespace system_map {
namespace {

oVector4 Point3(const oVector4& v) { return oVector4(v.x(), v.y(), v.z(), 0.0f); }

float Entries(const SystemMapNode& node) { return static_cast<float>(node.RingBodies().size()); }

}  // namespace

void StraightConnector::UpdateEnds() {
  const bool sameRow = first_.Row() == second_.Row();
  a_ = Point3(first_.AttachmentPoint(true, sameRow));
  b_ = Point3(second_.AttachmentPoint(false, sameRow));
}

void StraightConnector::Segments(std::vector<MapSegment>& out) const { out.push_back({a_, b_}); }

void CrossConnector::UpdateEnds() { a_ = Point3(node_.Position()); }

void CrossConnector::Segments(std::vector<MapSegment>& out) const {
  const oVector4 d1(kCrossHalfSize, 0.0f, kCrossHalfSize, 0.0f);
  const oVector4 d2(kCrossHalfSize, 0.0f, -kCrossHalfSize, 0.0f);
  out.push_back({a_ - d1, a_ + d1});
  out.push_back({a_ - d2, a_ + d2});
}

void ElbowConnector::UpdateEnds() {
  const auto& children = node_.Children();
  // With fewer than two children there is no pair to join, and the four points keep the values
  // they had.
  if (children.size() < 2) return;
  const SystemMapNode& q = *children[0];
  const SystemMapNode& r = *children[1];
  const bool sameRow = q.Row() == r.Row();
  const float sq = sameRow ? 1.0f : q.DisplayScale();
  const float sr = sameRow ? 1.0f : r.DisplayScale();
  const float rq = q.Radius(false) * sq;
  const float rr = r.Radius(false) * sr;
  // The larger radius serves both corners, so the middle segment stays parallel to the line
  // between the bodies: radii 0.2 and 0.5 without ring entries give 0.5 at both ends.
  const float l = kNodeGap * Entries(node_) + std::max(rq, rr);
  const oVector4 m = sameRow ? oVector4(0.0f, 0.0f, l, 0.0f) : oVector4(-l, 0.0f, 0.0f, 0.0f);
  const oVector4 a = Point3(q.Position());
  const oVector4 b = Point3(r.Position());
  c1_ = a + m;
  c2_ = b + m;
  auto moveOut = [sameRow](const SystemMapNode& body, float radius) {
    // A star's own ring entries add nothing to its distance here.
    const float e = radius + (body.Kind() != kBodyStar ? kNodeGap * Entries(body) : 0.0f);
    return sameRow ? oVector4(0.0f, 0.0f, e, 0.0f) : oVector4(-e, 0.0f, 0.0f, 0.0f);
  };
  a_ = a + moveOut(q, rq);
  b_ = b + moveOut(r, rr);
}

void ElbowConnector::Segments(std::vector<MapSegment>& out) const {
  out.push_back({a_, c1_});
  out.push_back({c1_, c2_});
  out.push_back({c2_, b_});
}

void MapLineSources::UpdateEnds() {
  for (auto& connector : connectors_) connector->UpdateEnds();
}

void MapLineSources::Segments(std::vector<MapSegment>& out) const {
  for (const auto& connector : connectors_) connector->Segments(out);
}

void ShowTree(SystemMapNode& root, MapLineSources& lines) {
  root.Walk([](SystemMapNode& node) { node.PrepareShow(); });
  root.BuildConnectors();
  lines.UpdateEnds();
  root.Walk([](SystemMapNode& node) { node.OnShow(); });
}

}  // namespace system_map
