// The galaxy map's look-and-feel sets a developer tunes: line colours and
// widths, way-point and avoid-point markers, the camera-distance fading of
// stars, glows and lines, and the star adjustments of the map's two modes.
//
//   TweakSet                 the counted base (count from 0; the holder
//                            that drops it to 0 destroys the set);
//   ColourCorrectionOptions  Hue 0, Saturation 0.5, Lightness 0.5,
//                            Brightness 1, BrightnessExp 1, name "NONAME";
//   WayPointOptions          colour correction and a colour (1, 1, 1, 1);
//   LineOptions              colour correction, colour (1, 1, 1, 1), Width
//                            0.01, Scale 2.5, PageIndex 0 and two flags;
//   GridLineOptions          a line set (flags 1, 1) drawn on RenderX, Y, Z
//                            with NumCells 2;
//   CameraAlphaFadeOptions   RangeNear, RangeFar, RadiusNear, RadiusFar
//                            (0 until tuned);
//   RealStarAdjustment       eight zero words, three values of the map's
//                            data, factor 1.3, name "NO_NAME".
//
// GalaxyMapTweakSets holds the fifteen sets in the map's slot order,
// registers them with the tweak registry in the map's order, and writes the
// exported ones as elements of the render-settings export ("GalMapStars.xml"
// is the map's file). TweakRegistry::Register builds nothing live: names
// are formatted and dropped. The thread that owns the map.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class XmlElement;

namespace TweakRegistry {
// Registration is empty: no live tuning is offered.
inline void Register(const oStringA& name) { (void)name; }
inline void Register(const void* owner) { (void)owner; }
}  // namespace TweakRegistry

class TweakSet {
 public:
  TweakSet(const TweakSet&) = delete;
  TweakSet& operator=(const TweakSet&) = delete;
  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }
  int32_t ReferenceCount() const { return references_; }

 protected:
  TweakSet() = default;
  virtual ~TweakSet() = default;

 private:
  int32_t references_ = 0;
};

class ColourCorrectionOptions : public TweakSet {
 public:
  explicit ColourCorrectionOptions(const void* owner);

  float Hue() const { return hue_; }
  float Saturation() const { return saturation_; }
  float Lightness() const { return lightness_; }
  float Brightness() const { return brightness_; }
  float BrightnessExp() const { return brightnessExp_; }
  const oStringA& Name() const { return name_; }
  const void* Owner() const { return owner_; }
  // A child "ColourCorrection" with the five values.
  void ExportColourCorrection(XmlElement* element) const;

 private:
  float hue_ = 0.0f;
  float saturation_ = 0.5f;
  float lightness_ = 0.5f;
  float brightness_ = 1.0f;
  float brightnessExp_ = 1.0f;
  oStringA name_;
  const void* owner_;
};

class WayPointOptions final : public ColourCorrectionOptions {
 public:
  explicit WayPointOptions(const void* owner) : ColourCorrectionOptions(owner) {}
  void RegisterTweaks() const;
  // "Red", "Green", "Blue", "Alpha", then "ColourCorrection".
  void Export(XmlElement* element) const;

  float Red() const { return red_; }
  float Green() const { return green_; }
  float Blue() const { return blue_; }
  float Alpha() const { return alpha_; }

 private:
  float red_ = 1.0f, green_ = 1.0f, blue_ = 1.0f, alpha_ = 1.0f;
};

class LineOptions : public ColourCorrectionOptions {
 public:
  LineOptions(const void* owner, uint8_t firstFlag, uint8_t secondFlag);
  void RegisterTweaks() const;
  // "Red", "Green", "Blue", "Alpha", "Scale", "Width", "PageIndex", then
  // "ColourCorrection".
  void Export(XmlElement* element) const;

  float Red() const { return red_; }
  float Green() const { return green_; }
  float Blue() const { return blue_; }
  float Alpha() const { return alpha_; }
  float Width() const { return width_; }
  float Scale() const { return scale_; }
  uint8_t PageIndex() const { return pageIndex_; }
  uint8_t FirstFlag() const { return firstFlag_; }
  uint8_t SecondFlag() const { return secondFlag_; }

 private:
  float red_ = 1.0f, green_ = 1.0f, blue_ = 1.0f, alpha_ = 1.0f;
  float width_ = 0.01f;
  float scale_ = 2.5f;
  uint8_t pageIndex_ = 0;
  uint8_t firstFlag_;
  uint8_t secondFlag_;
};

class GridLineOptions final : public LineOptions {
 public:
  explicit GridLineOptions(const void* owner) : LineOptions(owner, 1, 1) {}
  // The line values on a child "LineData", then "RenderX", "RenderY",
  // "RenderZ" (booleans) and "NumCells" on the element.
  void Export(XmlElement* element) const;

  bool RenderX() const { return renderX_ != 0; }
  bool RenderY() const { return renderY_ != 0; }
  bool RenderZ() const { return renderZ_ != 0; }
  uint8_t NumCells() const { return numCells_; }

 private:
  uint8_t renderX_ = 1, renderY_ = 1, renderZ_ = 1;
  uint8_t numCells_ = 2;
};

class CameraAlphaFadeOptions final : public TweakSet {
 public:
  explicit CameraAlphaFadeOptions(const void* owner);
  void RegisterTweaks() const;
  // "RangeNear", "RadiusNear", "RangeFar", "RadiusFar".
  void Export(XmlElement* element) const;

  const oStringA& Name() const { return name_; }
  float RangeNear() const { return rangeNear_; }
  float RangeFar() const { return rangeFar_; }
  float RadiusNear() const { return radiusNear_; }
  float RadiusFar() const { return radiusFar_; }

 private:
  oStringA name_;
  const void* owner_;
  float rangeNear_ = 0.0f, rangeFar_ = 0.0f, radiusNear_ = 0.0f, radiusFar_ = 0.0f;
};

class RealStarAdjustment final : public TweakSet {
 public:
  RealStarAdjustment(const void* owner, float value0, float value1, float value2);
  void RegisterTweaks() const;
  // Holds the new name and lets the previous one go.
  void SetName(const oStringA& name) { name_ = name; }

  const oStringA& Name() const { return name_; }
  uint32_t Word(uint32_t i) const { return i < 8 ? words_[i] : 0; }
  float Value(uint32_t i) const { return i < 3 ? values_[i] : 0.0f; }
  float Factor() const { return factor_; }

 private:
  uint32_t words_[8] = {};
  float values_[3];
  float factor_ = 1.3f;
  oStringA name_;
  const void* owner_;
};

// The map's fifteen sets, each held once.
class GalaxyMapTweakSets {
 public:
  static constexpr uint32_t kFades = 3, kLines = 7, kWayPoints = 2, kStars = 2;
  static const char* const kFadeElements[kFades];
  static const char* const kLineElements[kLines];
  static const char* const kWayPointElements[kWayPoints];
  static const char* const kStarNames[kStars];

  // values: the three of the map's data the star adjustments copy.
  GalaxyMapTweakSets(const void* owner, const float values[3]);
  ~GalaxyMapTweakSets();
  GalaxyMapTweakSets(const GalaxyMapTweakSets&) = delete;
  GalaxyMapTweakSets& operator=(const GalaxyMapTweakSets&) = delete;

  // The star adjustments, the way points, the line sets (grid last), then
  // the fades.
  void RegisterTweaks() const;
  // One child element of the parent per exported set, in slot order; false
  // when memory ran out.
  bool Export(XmlElement* parent) const;

  // Lets the three camera fades go (the map's shutdown); afterwards Fade
  // answers null and the fades are neither registered nor exported.
  void ReleaseFades();

  CameraAlphaFadeOptions* Fade(uint32_t i) const { return fades_[i]; }
  LineOptions* Line(uint32_t i) const { return lines_[i]; }
  GridLineOptions* Grid() const { return grid_; }
  WayPointOptions* WayPoint(uint32_t i) const { return wayPoints_[i]; }
  RealStarAdjustment* Star(uint32_t i) const { return stars_[i]; }

 private:
  CameraAlphaFadeOptions* fades_[kFades];
  LineOptions* lines_[kLines];
  GridLineOptions* grid_;
  WayPointOptions* wayPoints_[kWayPoints];
  RealStarAdjustment* stars_[kStars];
};
