/*
 * Stores recorded points and turns them into RGBA pixels on request. Draw derives one fit from the
 * bounds of the points, then paints background, zero lines, points and separator, later paint
 * covering earlier. PixelOf uses the same fit and mapping, so its answer for a point can shift
 * when a newly added point widens the bounds.
 */
#include "tools/rigplay/rig_picture.h"

#include <algorithm>
#include <cmath>

#include "tools/viewkit/png_picture.h"

namespace rigplay {

namespace {

constexpr uint8_t kPalette[8][3] = {{230, 80, 60},  {80, 200, 90},  {70, 130, 240}, {240, 200, 60},
                                    {200, 90, 220}, {60, 210, 210}, {250, 140, 40}, {160, 160, 250}};
constexpr uint8_t kZeroLine[3] = {40, 40, 56};
constexpr uint8_t kSeparator[3] = {96, 96, 96};
constexpr float kDimmest = 0.3f;

// Clips to the columns from left up to but not including right, so a dot at a panel's edge does
// not spill into the other panel. The caller must keep these limits within the picture, as only
// the row is checked against it.
void Put(std::vector<uint8_t>& pixels, int32_t column, int32_t row, const uint8_t rgb[3], int32_t left, int32_t right) {
  if (column < left || column >= right || row < 0 || row >= static_cast<int32_t>(RigPicture::kHeight)) return;
  uint8_t* p = &pixels[(static_cast<size_t>(row) * RigPicture::kWidth + static_cast<size_t>(column)) * 4];
  p[0] = rgb[0];
  p[1] = rgb[1];
  p[2] = rgb[2];
  p[3] = 255;
}

}  // namespace

bool RigPicture::Add(float x, float y, float z, float time, Kind kind, uint32_t part) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(time)) return false;
  points_.push_back({{x, y, z}, time, kind, part});
  // Starts from 0, so negative times never lower it.
  lastTime_ = std::max(lastTime_, time);
  return true;
}

// Needs at least one point, as it reads points_[0]; both callers check. The widest of the three
// axes sets the scale for all: a span of 2 m gives (320 - 32) / 2 = 144 pixels a metre.
RigPicture::Fit RigPicture::MakeFit() const {
  float low[3] = {points_[0].v[0], points_[0].v[1], points_[0].v[2]};
  float high[3] = {low[0], low[1], low[2]};
  for (const Point& p : points_) {
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], p.v[i]);
      high[i] = std::max(high[i], p.v[i]);
    }
  }
  Fit fit;
  float span = 0.0f;
  for (int i = 0; i < 3; ++i) {
    fit.centre[i] = 0.5f * (low[i] + high[i]);
    span = std::max(span, high[i] - low[i]);
  }
  // A rig that never left one point is drawn at a metre a pixel.
  fit.scale = span > 1e-6f ? static_cast<float>(kPanelSize - 2 * kMargin) / span : 1.0f;
  return fit;
}

// The centre of the bounds lands mid-panel, and up is subtracted because rows count downward. At
// 144 pixels a metre, a point 0.5 m ahead of the centre falls in column 160 + 72 = 232 of the side
// view and 552 of the top view.
void RigPicture::Map(const Fit& fit, const float v[3], Panel panel, int32_t* column, int32_t* row) {
  const float half = 0.5f * static_cast<float>(kPanelSize);
  const float across = (v[2] - fit.centre[2]) * fit.scale;
  const int vertical = panel == Panel::kSide ? 1 : 0;
  const float up = (v[vertical] - fit.centre[vertical]) * fit.scale;
  const float left = panel == Panel::kSide ? 0.0f : static_cast<float>(kPanelSize);
  *column = static_cast<int32_t>(std::lround(left + half + across));
  *row = static_cast<int32_t>(std::lround(half - up));
}

bool RigPicture::PixelOf(float x, float y, float z, Panel panel, int32_t* column, int32_t* row) const {
  if (points_.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  const float v[3] = {x, y, z};
  Map(MakeFit(), v, panel, column, row);
  return true;
}

void RigPicture::ColourOf(Kind kind, uint32_t part, float time, uint8_t rgb[3]) const {
  // Full brightness when no time above 0 was recorded, which also avoids dividing by zero. Half
  // way through the play the factor is 0.65, so a part's green of 80 becomes 52.
  const float brightness =
      lastTime_ > 0.0f ? kDimmest + (1.0f - kDimmest) * std::clamp(time / lastTime_, 0.0f, 1.0f) : 1.0f;
  const uint8_t* hue = kPalette[part % 8];
  for (int i = 0; i < 3; ++i) {
    const float base = kind == Kind::kPart ? hue[i] : 0.5f * (hue[i] + 255.0f);
    rgb[i] = static_cast<uint8_t>(std::lround(base * brightness));
  }
}

std::vector<uint8_t> RigPicture::Draw() const {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = kBackground[0];
    pixels[i + 1] = kBackground[1];
    pixels[i + 2] = kBackground[2];
    pixels[i + 3] = 255;
  }
  const int32_t panel = static_cast<int32_t>(kPanelSize);
  if (!points_.empty()) {
    const Fit fit = MakeFit();
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (const Panel p : {Panel::kSide, Panel::kTop}) {
      const int32_t left = p == Panel::kSide ? 0 : panel;
      int32_t column = 0, row = 0;
      // The origin need not lie within the bounds of the points; Put then drops the line that
      // falls outside the panel.
      Map(fit, zero, p, &column, &row);
      for (int32_t i = 0; i < panel; ++i) {
        Put(pixels, column, i, kZeroLine, left, left + panel);
        Put(pixels, left + i, row, kZeroLine, left, left + panel);
      }
    }
    for (const Point& point : points_) {
      uint8_t rgb[3];
      ColourOf(point.kind, point.part, point.time, rgb);
      for (const Panel p : {Panel::kSide, Panel::kTop}) {
        const int32_t left = p == Panel::kSide ? 0 : panel;
        int32_t column = 0, row = 0;
        Map(fit, point.v, p, &column, &row);
        const int32_t reach = point.kind == Kind::kPart ? 1 : 0;
        for (int32_t dy = -reach; dy <= reach; ++dy) {
          for (int32_t dx = -reach; dx <= reach; ++dx) Put(pixels, column + dx, row + dy, rgb, left, left + panel);
        }
      }
    }
  }
  // Comes last and takes column 320, the first of the right panel, covering anything drawn there.
  for (int32_t row = 0; row < static_cast<int32_t>(kHeight); ++row) Put(pixels, panel, row, kSeparator, 0, kWidth);
  return pixels;
}

bool RigPicture::Write(const std::string& path, std::string* error) const {
  const std::vector<uint8_t> pixels = Draw();
  return WriteRgbaPngFile(path, kWidth, kHeight, pixels.data(), error);
}

}  // namespace rigplay
