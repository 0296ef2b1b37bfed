/*
 * Builds the map's tweak sets, walks them for registration and writes them to XML.
 * GalaxyMapTweakSets takes one counted reference to each set on construction and drops it on
 * destruction; the fades alone can go earlier through ReleaseFades, so the walks check them for
 * null. Its Export adds an element per set and has the set fill it in, while the star adjustments
 * are registered but not exported. Element names pair with sets by array index.
 */
#include "engine/devtools/galaxy_map_tweaks.h"

#include "src/core/xml/xml_document.h"

namespace {

// The prefix is itself the format string and must hold one %s for the name: "LineOptions_%s" with
// the name "NONAME" gives "LineOptions_NONAME". A null text is replaced before it reaches the
// formatter.
oStringA TweakName(const char* prefix, const oStringA& name) {
  oStringA text;
  text.Format(prefix, name.Text() != nullptr ? name.Text() : "");
  return text;
}

// A new set has a count of 0, so this takes the first reference; without it the holder's Release
// would bring the count to -1 and the set would not be destroyed.
template <class T>
T* Held(T* set) {
  set->AddRef();
  return set;
}

}  // namespace

ColourCorrectionOptions::ColourCorrectionOptions(const void* owner) : owner_(owner) { name_.Format("NONAME"); }

void ColourCorrectionOptions::ExportColourCorrection(XmlElement* element) const {
  XmlElement* child = nullptr;
  if (!element->AddChildCString("ColourCorrection", &child)) return;
  child->SetAttributeFloat("Hue", hue_);
  child->SetAttributeFloat("Saturation", saturation_);
  child->SetAttributeFloat("Lightness", lightness_);
  child->SetAttributeFloat("Brightness", brightness_);
  child->SetAttributeFloat("BrightnessExp", brightnessExp_);
}

void WayPointOptions::RegisterTweaks() const {
  TweakRegistry::Register(TweakName("WayPointOptions_%s", Name()));
  TweakRegistry::Register(Owner());
}

void WayPointOptions::Export(XmlElement* element) const {
  element->SetAttributeFloat("Red", red_);
  element->SetAttributeFloat("Green", green_);
  element->SetAttributeFloat("Blue", blue_);
  element->SetAttributeFloat("Alpha", alpha_);
  ExportColourCorrection(element);
}

LineOptions::LineOptions(const void* owner, uint8_t firstFlag, uint8_t secondFlag)
    : ColourCorrectionOptions(owner), firstFlag_(firstFlag), secondFlag_(secondFlag) {}

void LineOptions::RegisterTweaks() const {
  TweakRegistry::Register(TweakName("LineOptions_%s", Name()));
  TweakRegistry::Register(Owner());
}

void LineOptions::Export(XmlElement* element) const {
  element->SetAttributeFloat("Red", red_);
  element->SetAttributeFloat("Green", green_);
  element->SetAttributeFloat("Blue", blue_);
  element->SetAttributeFloat("Alpha", alpha_);
  element->SetAttributeFloat("Scale", scale_);
  element->SetAttributeFloat("Width", width_);
  element->SetAttributeInt("PageIndex", pageIndex_);
  ExportColourCorrection(element);
}

// Export is not virtual: called through a LineOptions pointer, a grid would write its line values
// only, straight onto the element.
void GridLineOptions::Export(XmlElement* element) const {
  XmlElement* lineData = nullptr;
  // The line values go on the child, apart from the grid's own attributes, which are written even
  // when the child cannot be added. The qualified name is needed, since a plain Export would call
  // this method again.
  if (element->AddChildCString("LineData", &lineData)) LineOptions::Export(lineData);
  element->AddAttributeBool("RenderX", renderX_ != 0);
  element->AddAttributeBool("RenderY", renderY_ != 0);
  element->AddAttributeBool("RenderZ", renderZ_ != 0);
  element->SetAttributeInt("NumCells", numCells_);
}

CameraAlphaFadeOptions::CameraAlphaFadeOptions(const void* owner) : owner_(owner) { name_.Format("NONAME"); }

void CameraAlphaFadeOptions::RegisterTweaks() const {
  TweakRegistry::Register(TweakName("CameraAlphaFade_%s", name_));
  TweakRegistry::Register(owner_);
}

void CameraAlphaFadeOptions::Export(XmlElement* element) const {
  element->SetAttributeFloat("RangeNear", rangeNear_);
  element->SetAttributeFloat("RadiusNear", radiusNear_);
  element->SetAttributeFloat("RangeFar", rangeFar_);
  element->SetAttributeFloat("RadiusFar", radiusFar_);
}

RealStarAdjustment::RealStarAdjustment(const void* owner, float value0, float value1, float value2)
    : values_{value0, value1, value2}, owner_(owner) {
  name_.Format("NO_NAME");
}

void RealStarAdjustment::RegisterTweaks() const {
  TweakRegistry::Register(TweakName("RealStarAdjustment_%s", name_));
  TweakRegistry::Register(owner_);
}

const char* const GalaxyMapTweakSets::kFadeElements[kFades] = {"CamAlphaFadeStar", "CamAlphaFadeGlow",
                                                               "CamAlphaFadeLine"};
const char* const GalaxyMapTweakSets::kLineElements[kLines] = {
    "InfoLineRenderData",           "RouteLineRenderData",       "VisibleRouteLineRenderData",
    "SectorLocationLineRenderData", "FocusSectorLineRenderData", "HoverSectorLineRenderData",
    "WayPointSectorLineRenderData"};
const char* const GalaxyMapTweakSets::kWayPointElements[kWayPoints] = {"WayPointParams", "AvoidPointParams"};
const char* const GalaxyMapTweakSets::kStarNames[kStars] = {"MapModeNoVis", "MapModeWithVis"};

GalaxyMapTweakSets::GalaxyMapTweakSets(const void* owner, const float values[3]) {
  for (auto& fade : fades_) fade = Held(new CameraAlphaFadeOptions(owner));
  // The first four lines take flags 1, 1; the sector lines 0, 0.
  for (uint32_t i = 0; i < kLines; ++i) {
    // Index 3, "SectorLocationLineRenderData", still gets 1; index 4, "FocusSectorLineRenderData",
    // is the first to get 0. Reordering kLineElements would therefore change which lines are
    // flagged.
    const uint8_t flag = i < 4 ? 1 : 0;
    lines_[i] = Held(new LineOptions(owner, flag, flag));
  }
  grid_ = Held(new GridLineOptions(owner));
  for (auto& wayPoint : wayPoints_) wayPoint = Held(new WayPointOptions(owner));
  for (uint32_t i = 0; i < kStars; ++i) {
    stars_[i] = Held(new RealStarAdjustment(owner, values[0], values[1], values[2]));
    // Replaces the constructor's "NO_NAME", so the two adjustments register under different names,
    // such as "RealStarAdjustment_MapModeNoVis".
    stars_[i]->SetName(oStringA(kStarNames[i]));
  }
}

GalaxyMapTweakSets::~GalaxyMapTweakSets() {
  ReleaseFades();
  for (auto* line : lines_) line->Release();
  grid_->Release();
  for (auto* wayPoint : wayPoints_) wayPoint->Release();
  for (auto* star : stars_) star->Release();
}

void GalaxyMapTweakSets::ReleaseFades() {
  // Taken by reference so that the null is stored back in the array; a second call, such as the
  // destructor's after a shutdown, then finds nothing to release.
  for (auto*& fade : fades_) {
    if (fade != nullptr) fade->Release();
    fade = nullptr;
  }
}

void GalaxyMapTweakSets::RegisterTweaks() const {
  for (const auto* star : stars_) star->RegisterTweaks();
  for (const auto* wayPoint : wayPoints_) wayPoint->RegisterTweaks();
  for (const auto* line : lines_) line->RegisterTweaks();
  // The grid inherits this method from LineOptions, so its name is formatted with the
  // "LineOptions_" prefix too.
  grid_->RegisterTweaks();
  for (const auto* fade : fades_) {
    if (fade != nullptr) fade->RegisterTweaks();
  }
}

// With the fades present this adds 13 elements: 3 fades, 7 lines, the grid and 2 way points; after
// ReleaseFades it adds 10. A failed add ends the walk at once, and the elements added before it
// are not taken back.
bool GalaxyMapTweakSets::Export(XmlElement* parent) const {
  XmlElement* element = nullptr;
  for (uint32_t i = 0; i < kFades; ++i) {
    if (fades_[i] == nullptr) continue;
    if (!parent->AddChildCString(kFadeElements[i], &element)) return false;
    fades_[i]->Export(element);
  }
  for (uint32_t i = 0; i < kLines; ++i) {
    if (!parent->AddChildCString(kLineElements[i], &element)) return false;
    lines_[i]->Export(element);
  }
  if (!parent->AddChildCString("GridLineRenderData", &element)) return false;
  grid_->Export(element);
  for (uint32_t i = 0; i < kWayPoints; ++i) {
    if (!parent->AddChildCString(kWayPointElements[i], &element)) return false;
    wayPoints_[i]->Export(element);
  }
  return true;
}
