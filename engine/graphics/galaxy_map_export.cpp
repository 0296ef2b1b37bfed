/*
 * Turns the render settings into an XML document in memory and then writes its text to the path in
 * one go. BuildText creates the named group elements and hands each to the static writer for its
 * record type, which fills in the values through the small helpers below. Because the text is
 * complete before the file is touched, a failed build leaves an earlier export as it was. The
 * settings are read through a pointer at the time of the call, so each export shows the values of
 * that moment.
 */
#include "engine/graphics/galaxy_map_export.h"

#include "engine/graphics/graphics_setting_readers.h"
#include "engine/graphics/settings_files.h"
#include "src/core/xml/xml_document.h"

namespace {

// A child that can't be had is skipped without a report, so one missing value doesn't stop the
// export. Children are looked up by name, so a name should be used once under a parent.
void Float(XmlElement* parent, const char* name, float value) {
  if (XmlElement* child = GraphicsSettings::GetOrAddChildElement(parent, name)) child->TextValue().SetFloat(value);
}
// Byte fields such as pageIndex and numCells widen to int32_t on the way in, so 65 is written as
// the number and not as a character.
void Int(XmlElement* parent, const char* name, int32_t value) {
  if (XmlElement* child = GraphicsSettings::GetOrAddChildElement(parent, name)) child->TextValue().SetInt(value);
}
// Folds any non-zero byte to 1, so a stored 255 is written as 1.
void Switch(XmlElement* parent, const char* name, uint8_t value) { Int(parent, name, value != 0 ? 1 : 0); }
XmlElement* Element(XmlElement* parent, const char* name) {
  return GraphicsSettings::GetOrAddChildElement(parent, name);
}

}  // namespace

ExportSettings::ExportSettings(const GalaxyMapRenderSettings* settings, const oStringA& path)
    : path_(path), settings_(settings) {}

// fetch_sub returns the count before the subtraction, so 1 marks the last reference: from a count
// of 2, the first call sees 2 and the second sees 1 and deletes. The acquire-release order makes
// other threads' earlier work on the object visible before the delete. The object must come from
// new, and the count starts at 1 for its creator.
void ExportSettings::Release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// The element names are fixed strings, not derived from the fields, and some differ from them:
// minSystemNameSize is written as MinSystemNamesSize, and hoverSectorMaskEnable starts in lower
// case. Renaming a field leaves the file unchanged; altering a string changes its format. The
// three mask switches come after the numbers here although the struct stores them near its start.
void ExportSettings::WriteScalars(XmlElement* e, const GalaxyMapRenderSettings& s) {
  Float(e, "NebulaSizeScale", s.nebulaSizeScale);
  Float(e, "LocationMarkerScale", s.locationMarkerScale);
  Float(e, "FocusedSystemRenderRadius", s.focusedSystemRenderRadius);
  Float(e, "SystemRenderRadius", s.systemRenderRadius);
  Float(e, "DarkSystemRenderRadius", s.darkSystemRenderRadius);
  Float(e, "MinSystemNamesSize", s.minSystemNameSize);
  Float(e, "MaxSystemNameSize", s.maxSystemNameSize);
  Float(e, "MaxDistanceToRenderSystemName", s.maxDistanceToRenderSystemName);
  Float(e, "MaxDistanceToRenderAltSystemName", s.maxDistanceToRenderAltSystemName);
  Float(e, "DistanceToStartScaling", s.distanceToStartScaling);
  Float(e, "AltSystemNameScale", s.altSystemNameScale);
  Float(e, "RegionRenderDistanceMin", s.regionRenderDistanceMin);
  Float(e, "RegionRenderDistanceMax", s.regionRenderDistanceMax);
  Float(e, "SelectionCursorBaseScale", s.selectionCursorBaseScale);
  Float(e, "SelectionCursorDistanceScale", s.selectionCursorDistanceScale);
  Float(e, "MaxDistanceToRenderImportantSysName", s.maxDistanceToRenderImportantSysName);
  Int(e, "ImportantSystemPopulationThreshold", s.importantSystemPopulationThreshold);
  Switch(e, "FocusSectorMaskEnable", s.focusSectorMask);
  Switch(e, "hoverSectorMaskEnable", s.hoverSectorMask);
  Switch(e, "wayPointSectorMaskEnable", s.wayPointSectorMask);
  // The array is spread over three sibling elements, one for each axis.
  Float(e, "PlaneStdMapScale_X", s.planeStdMapScale[0]);
  Float(e, "PlaneStdMapScale_Y", s.planeStdMapScale[1]);
  Float(e, "PlaneStdMapScale_Z", s.planeStdMapScale[2]);
}

// Written as a near pair and a far pair, while the struct holds both ranges before both radii.
// Fields are picked by name, so the two orders needn't agree.
void ExportSettings::WriteCamAlphaFade(XmlElement* e, const CamAlphaFade& f) {
  Float(e, "RangeNear", f.rangeNear);
  Float(e, "RadiusNear", f.radiusNear);
  Float(e, "RangeFar", f.rangeFar);
  Float(e, "RadiusFar", f.radiusFar);
}

void ExportSettings::WriteCamAlphaFades(XmlElement* e, const GalaxyMapRenderSettings& s) {
  WriteCamAlphaFade(Element(e, "CamAlphaFadeStar"), s.starFade);
  WriteCamAlphaFade(Element(e, "CamAlphaFadeGlow"), s.glowFade);
  WriteCamAlphaFade(Element(e, "CamAlphaFadeLine"), s.lineFade);
}

// Puts the values in a child element of their own, one level below the line or point they belong
// to. If that child can't be made, only this group is left out and the parent's other values stay.
void ExportSettings::WriteColourCorrection(XmlElement* e, const GalaxyMapColourCorrection& c) {
  XmlElement* cc = Element(e, "ColourCorrection");
  if (cc == nullptr) return;
  Float(cc, "Hue", c.hue);
  Float(cc, "Saturation", c.saturation);
  Float(cc, "Lightness", c.lightness);
  Float(cc, "Brightness", c.brightness);
  Float(cc, "BrightnessExp", c.brightnessExp);
}

// Callers pass the result of Element directly, so null is accepted here and drops just this line
// kind; BuildText carries on with the rest.
void ExportSettings::WriteLineRenderData(XmlElement* e, const LineRenderData& l) {
  if (e == nullptr) return;
  Float(e, "Red", l.red);
  Float(e, "Green", l.green);
  Float(e, "Blue", l.blue);
  Float(e, "Alpha", l.alpha);
  Float(e, "Scale", l.scale);
  Float(e, "Width", l.width);
  Int(e, "PageIndex", l.pageIndex);
  WriteColourCorrection(e, l.colourCorrection);
}

// The grid's line sits in a nested LineData element, so its hue ends up at GridLineRenderData,
// LineData, ColourCorrection, Hue.
void ExportSettings::WriteGridLineRenderData(XmlElement* e, const GridLineRenderData& g) {
  if (e == nullptr) return;
  WriteLineRenderData(Element(e, "LineData"), g.line);
  Switch(e, "RenderX", g.renderX);
  Switch(e, "RenderY", g.renderY);
  Switch(e, "RenderZ", g.renderZ);
  Int(e, "NumCells", g.numCells);
}

// Uses the same colour layout as a line but has no Scale, Width or PageIndex.
void ExportSettings::WritePointParams(XmlElement* e, const PointParams& p) {
  if (e == nullptr) return;
  Float(e, "Red", p.red);
  Float(e, "Green", p.green);
  Float(e, "Blue", p.blue);
  Float(e, "Alpha", p.alpha);
  WriteColourCorrection(e, p.colourCorrection);
}

// Returns false with out untouched when there are no settings or no root element; otherwise the
// result is that of SaveToString. Groups that could not be created do not make it fail.
bool ExportSettings::BuildText(oStringA& out) const {
  if (settings_ == nullptr) return false;
  const GalaxyMapRenderSettings& s = *settings_;
  XmlDocument document;
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  // XML allows a single top element, so the many groups need this wrapper around them.
  root->SetName(kRootName);
  WriteScalars(root, s);
  WriteCamAlphaFades(root, s);
  // The seven line kinds share one layout and are told apart only by the name of their group
  // element.
  WriteLineRenderData(Element(root, "InfoLineRenderData"), s.infoLine);
  WriteLineRenderData(Element(root, "RouteLineRenderData"), s.routeLine);
  WriteLineRenderData(Element(root, "VisibleRouteLineRenderData"), s.visibleRouteLine);
  WriteLineRenderData(Element(root, "SectorLocationLineRenderData"), s.sectorLocationLine);
  WriteLineRenderData(Element(root, "FocusSectorLineRenderData"), s.focusSectorLine);
  WriteLineRenderData(Element(root, "HoverSectorLineRenderData"), s.hoverSectorLine);
  WriteLineRenderData(Element(root, "WayPointSectorLineRenderData"), s.wayPointSectorLine);
  WriteGridLineRenderData(Element(root, "GridLineRenderData"), s.grid);
  WritePointParams(Element(root, "WayPointParams"), s.wayPoints);
  WritePointParams(Element(root, "AvoidPointParams"), s.avoidPoints);
  return document.SaveToString(out);
}

// Has no result to give: a failed build returns before the write, and the outcome of the write is
// not passed on.
void ExportSettings::Save() const {
  oStringA text;
  if (!BuildText(text)) return;
  WriteFileReplacing(path_, text.Text(), static_cast<size_t>(text.Length()));
}
