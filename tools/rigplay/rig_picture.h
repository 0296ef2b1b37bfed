// RigPicture: what `rigplay --png` draws, so that a person sees the rig's
// parts move: every recorded position of a part origin and of an output,
// from the side (left panel: forward +z to the right, up +y to the top) and
// from the top (right panel: forward +z to the right, +x to the top), both
// at one scale that fits every finite point recorded, with a margin.
//
// A part origin is a 3 x 3 dot in its part's colour (eight colours, by part
// index), an output a single pixel of its part's colour mixed half way to
// white. Points are drawn in the order they were added (time order), each
// brighter the later it lies in the play (30 % at the start, full at the
// end), so a moving part leaves a trail that ends in its last place. The
// rig's zero lines are drawn dim; a grey line parts the two panels.
// Points with a coordinate or time that is not finite are not recorded.
//
// Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rigplay {

class RigPicture {
 public:
  static constexpr uint32_t kPanelSize = 320;
  static constexpr uint32_t kMargin = 16;
  static constexpr uint32_t kWidth = 2 * kPanelSize;
  static constexpr uint32_t kHeight = kPanelSize;
  static constexpr uint8_t kBackground[3] = {16, 16, 24};

  enum class Kind : uint8_t { kPart, kOutput };
  enum class Panel : uint8_t { kSide, kTop };

  // Records one position (world metres) at `time` seconds of play; false
  // (nothing recorded) when a value is not finite.
  bool Add(float x, float y, float z, float time, Kind kind, uint32_t part);
  size_t Points() const { return points_.size(); }

  // The pixel the point lands on in the panel (column, row from the top),
  // with the fit of every point recorded so far; false when nothing is
  // recorded or the point is not finite.
  bool PixelOf(float x, float y, float z, Panel panel, int32_t* column, int32_t* row) const;
  // The colour a point of this kind, part and time is drawn in.
  void ColourOf(Kind kind, uint32_t part, float time, uint8_t rgb[3]) const;

  // The picture, kWidth x kHeight RGBA8 rows, top row first.
  std::vector<uint8_t> Draw() const;
  bool Write(const std::string& path, std::string* error) const;

 private:
  struct Point {
    float v[3];
    float time;
    Kind kind;
    uint32_t part;
  };
  struct Fit {
    float centre[3];
    float scale;  // pixels a metre
  };
  Fit MakeFit() const;
  static void Map(const Fit& fit, const float v[3], Panel panel, int32_t* column, int32_t* row);

  std::vector<Point> points_;
  float lastTime_ = 0.0f;
};

}  // namespace rigplay
