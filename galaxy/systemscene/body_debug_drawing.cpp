/*
 * Gathers a body's shape, orbit and cells into one input record and passes it to BodyDebugDraw.
 * The record holds bare pointers to the parent frame and the cell volumes, and the volumes point
 * to the body's own cell records, so all of these must stay in place until Draw returns.
 */
#include "galaxy/systemscene/body_debug_drawing.h"

#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/ring_cells.h"

namespace {

// A ring or cluster cell as a debug volume.
class CellVolume final : public IBodyDebugVolume {
 public:
  explicit CellVolume(const CellRecord* cell) : cell_(cell) {}
  void Corners(double out[8][3]) const override {
    for (int i = 0; i < 8; ++i) {
      for (int a = 0; a < 3; ++a) out[i][a] = cell_->corners[i][a];
    }
  }
  double Evaluate(float a, float b) const override { return cell_->RocksInSizeRange(a, b); }

 private:
  const CellRecord* cell_;
};

struct VolumeList {
  std::vector<CellVolume> cells;
  std::vector<const IBodyDebugVolume*> pointers;

  // Call this once per list. The addresses are taken only after cells has its final size, because
  // a growing vector moves its elements; a second call would list the earlier cells twice and
  // could leave old pointers dangling.
  void Take(const CellMap& map) {
    for (const auto* entry = map.First(); entry != nullptr; entry = map.Next(entry)) cells.emplace_back(entry->value);
    for (const CellVolume& cell : cells) pointers.push_back(&cell);
  }
  BodyDebugVolumes View() const { return BodyDebugVolumes{pointers.data(), static_cast<uint32_t>(pointers.size())}; }
};

}  // namespace

void DrawSystemBodyDebug(DebugDraw& batch, const SystemBody& body) {
  BodyDebugInput input;
  input.kind = body.Kind();
  input.frame = body.GetFrame();
  input.size = body.GetRadius();
  input.flags = body.Flags();
  // Declared outside the branch because input keeps its address until Draw.
  oMatrix44d parentFrame;
  const Orbit& orbit = body.GetOrbit();
  if (body.Parent() != nullptr && orbit.semiMajorAxis > 0.0) {
    parentFrame = body.Parent()->GetFrame();
    input.parentFrame = &parentFrame;
    input.orbitFrame = orbit.orientation;
    input.semiMajorAxis = orbit.semiMajorAxis;
    input.eccentricity = orbit.eccentricity;
  }
  // Bodies that are neither ring, belt nor cluster leave both lists empty, which gives views of
  // count 0.
  VolumeList first, second;
  if (body.Kind() == kBodyRing || body.Kind() == kBodyBelt) {
    const auto& ring = static_cast<const RingBody&>(body);
    input.innerRadius = ring.innerRadius;
    input.outerRadius = ring.outerRadius;
    input.thickness = ring.thickness;
    first.Take(ring.FineCells());
    second.Take(ring.CoarseCells());
  } else if (body.Kind() == kBodyCluster) {
    const auto& cluster = static_cast<const ClusterBody&>(body);
    first.Take(cluster.Cells());
    second.Take(cluster.Entries());
  }
  input.first = first.View();
  input.second = second.View();
  BodyDebugDraw::Draw(batch, input);
}
