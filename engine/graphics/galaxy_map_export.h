// The galaxy map renderer's tuned render settings and their developer
// export: ExportSettings writes the current values as an XML fragment to
// "GalMapStars.xml" (relative to the file root) so that artists can copy
// them into the map's source data. The records here are the renderer's
// (the galaxy map view holds them); the element names name their fields.
//
// Written under the root "IGNORE_THIS_TAG_COPY_ONLY_WHAT_IS_INSIDE": the
// scalars, the three camera alpha fades, the seven line kinds, the grid and
// the two point kinds, in that order; floats as "%f", integers in decimal,
// switches as 0 or 1. A file that cannot be written makes the export do
// nothing.
//
// RunLoop thread (the renderer's tweak action).
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/text/string.h"

class XmlElement;

struct GalaxyMapColourCorrection {
  float hue = 0.0f;
  float saturation = 0.0f;
  float lightness = 0.0f;
  float brightness = 0.0f;
  float brightnessExp = 0.0f;
};

struct LineRenderData {
  GalaxyMapColourCorrection colourCorrection;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;
  float width = 0.0f;
  float scale = 0.0f;
  uint8_t pageIndex = 0;
};

struct GridLineRenderData {
  LineRenderData line;
  uint8_t renderX = 0;
  uint8_t renderY = 0;
  uint8_t renderZ = 0;
  uint8_t numCells = 0;
};

struct CamAlphaFade {
  float rangeNear = 0.0f;
  float rangeFar = 0.0f;
  float radiusNear = 0.0f;
  float radiusFar = 0.0f;
};

struct PointParams {
  GalaxyMapColourCorrection colourCorrection;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;
};

// The renderer's scalar settings (in stored order) and records.
struct GalaxyMapRenderSettings {
  float nebulaSizeScale = 0.0f;
  uint8_t focusSectorMask = 0;
  uint8_t hoverSectorMask = 0;
  uint8_t wayPointSectorMask = 0;
  float locationMarkerScale = 0.0f;
  float focusedSystemRenderRadius = 0.0f;
  float systemRenderRadius = 0.0f;
  float darkSystemRenderRadius = 0.0f;
  float minSystemNameSize = 0.0f;
  float maxSystemNameSize = 0.0f;
  float maxDistanceToRenderSystemName = 0.0f;
  float maxDistanceToRenderAltSystemName = 0.0f;
  float distanceToStartScaling = 0.0f;
  float altSystemNameScale = 0.0f;
  float regionRenderDistanceMin = 0.0f;
  float regionRenderDistanceMax = 0.0f;
  float selectionCursorBaseScale = 0.0f;
  float selectionCursorDistanceScale = 0.0f;
  float maxDistanceToRenderImportantSysName = 0.0f;
  int32_t importantSystemPopulationThreshold = 0;
  float planeStdMapScale[3] = {0.0f, 0.0f, 0.0f};

  CamAlphaFade starFade;
  CamAlphaFade glowFade;
  CamAlphaFade lineFade;
  LineRenderData infoLine;
  LineRenderData routeLine;
  LineRenderData visibleRouteLine;
  LineRenderData sectorLocationLine;
  LineRenderData focusSectorLine;
  LineRenderData hoverSectorLine;
  LineRenderData wayPointSectorLine;
  GridLineRenderData grid;
  PointParams wayPoints;
  PointParams avoidPoints;
};

class ExportSettings {
 public:
  static constexpr const char* kTweakName = "ExportSettings";
  static constexpr const char* kActionLabel = "Save Colour/Glow settings";
  static constexpr const char* kDefaultPath = "GalMapStars.xml";
  static constexpr const char* kRootName = "IGNORE_THIS_TAG_COPY_ONLY_WHAT_IS_INSIDE";

  // settings: the renderer's (not owned; lives longer than the export).
  explicit ExportSettings(const GalaxyMapRenderSettings* settings, const oStringA& path = oStringA(kDefaultPath));

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // The tweak action: Save.
  void SaveAction() { Save(); }
  // Writes the document to the path; nothing when it cannot be written.
  void Save() const;
  // The document's text (tests and the debug shell).
  bool BuildText(oStringA& out) const;

  static void WriteScalars(XmlElement* element, const GalaxyMapRenderSettings& settings);
  static void WriteCamAlphaFades(XmlElement* element, const GalaxyMapRenderSettings& settings);
  static void WriteCamAlphaFade(XmlElement* element, const CamAlphaFade& fade);
  static void WriteLineRenderData(XmlElement* element, const LineRenderData& line);
  static void WriteColourCorrection(XmlElement* element, const GalaxyMapColourCorrection& correction);
  static void WriteGridLineRenderData(XmlElement* element, const GridLineRenderData& grid);
  static void WritePointParams(XmlElement* element, const PointParams& points);

  const oStringA& Path() const { return path_; }

 private:
  ~ExportSettings() = default;

  std::atomic<int32_t> references_{1};
  oStringA path_;
  const GalaxyMapRenderSettings* settings_;
};
