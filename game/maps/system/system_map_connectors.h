// The lines between the system map's body nodes: straight links from a
// node (or its previous visible child) to the next visible child, crosses
// at a link's start when that node is not a star, and the elbow that joins
// a group's two members. Each connector gives its segments in map space;
// the map's line object draws them into its line batch every frame.
//
// Threads: the frame thread.
#pragma once

#include <memory>
#include <vector>

#include "src/core/maths/vector.h"

namespace system_map {

class SystemMapNode;

struct MapSegment {
  oVector4 a;
  oVector4 b;
};

inline constexpr float kCrossHalfSize = 0.04f;
inline constexpr float kConnectorWidth = 0.0075f;

class MapConnector {
 public:
  virtual ~MapConnector() = default;
  // Takes the end points from the nodes (once they have been placed).
  virtual void UpdateEnds() = 0;
  // Appends the connector's segments.
  virtual void Segments(std::vector<MapSegment>& out) const = 0;

  float colour[4] = {1.0f, 1.0f, 1.0f, 0.5f};
};

// From the first node's side-1 attachment to the second's side-0 one.
class StraightConnector final : public MapConnector {
 public:
  StraightConnector(const SystemMapNode& first, const SystemMapNode& second) : first_(first), second_(second) {}
  void UpdateEnds() override;
  void Segments(std::vector<MapSegment>& out) const override;

 private:
  const SystemMapNode& first_;
  const SystemMapNode& second_;
  oVector4 a_ = oVector4::Zero();
  oVector4 b_ = oVector4::Zero();
};

// An X 0.08 across in the horizontal plane at a node's position.
class CrossConnector final : public MapConnector {
 public:
  explicit CrossConnector(const SystemMapNode& node) : node_(node) {}
  void UpdateEnds() override;
  void Segments(std::vector<MapSegment>& out) const override;

 private:
  const SystemMapNode& node_;
  oVector4 a_ = oVector4::Zero();
};

// Three segments joining a node's first two children around the side of
// the pair.
class ElbowConnector final : public MapConnector {
 public:
  explicit ElbowConnector(const SystemMapNode& node) : node_(node) {}
  void UpdateEnds() override;
  void Segments(std::vector<MapSegment>& out) const override;

 private:
  const SystemMapNode& node_;
  oVector4 a_ = oVector4::Zero();
  oVector4 b_ = oVector4::Zero();
  oVector4 c1_ = oVector4::Zero();
  oVector4 c2_ = oVector4::Zero();
};

// The line sources of the map's line object: the connectors the tree made,
// their ends taken once the map is shown, and their segments gathered into
// the line batch each frame.
class MapLineSources {
 public:
  void Add(std::unique_ptr<MapConnector> connector) { connectors_.push_back(std::move(connector)); }
  void UpdateEnds();
  // Every connector's segments, in the order the connectors were added.
  void Segments(std::vector<MapSegment>& out) const;
  size_t Count() const { return connectors_.size(); }
  const MapConnector& At(size_t i) const { return *connectors_[i]; }

 private:
  std::vector<std::unique_ptr<MapConnector>> connectors_;
};

// Showing the map: every node's PrepareShow (each before its children),
// the root's connectors into the line sources, their ends, then every
// node's OnShow in the same order.
void ShowTree(SystemMapNode& root, MapLineSources& lines);

}  // namespace system_map
