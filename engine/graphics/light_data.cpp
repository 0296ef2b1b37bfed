/*
 * Turns configuration XML into live settings, pushes part of them to the renderer, and turns them
 * back into XML. Loading runs from Load through LoadFromText, which parses the bytes into the held
 * document, to ReadRoot, which checks the root's name, hands its children to the block readers and
 * ends in ApplyHdrAndIbl. Saving takes two calls: BuildSaveDocument replaces the held document
 * with one made from the fields, and SaveDocument writes whichever document is held. Because
 * absent elements leave their fields alone, a second load on the same object layers over the
 * first.
 */
#include "engine/graphics/light_data.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/graphics_setting_readers.h"
#include "engine/graphics/settings_files.h"
#include "engine/renderer/ambient_ibl.h"
#include "src/core/file/path.h"
#include "src/core/xml/xml_document.h"

namespace gs = GraphicsSettings;

namespace {

// The largest finite float. As an upper clamp it leaves finite distances alone and would turn
// infinity into a finite number.
constexpr float kLargestFloat = 3.4028235e38f;

// A present child stores the converter's value (its fallback when the text
// does not convert); the clamp applies only to values that converted.
void ReadFloat(const XmlElement* e, const char* name, float& out) { gs::ReadSettingFloat(e, name, out); }
void ReadUInt(const XmlElement* e, const char* name, uint32_t& out) { gs::ReadSettingUInt(e, name, out); }
void ReadBool(const XmlElement* e, const char* name, bool& out) { gs::ReadSettingBool(e, name, out); }
// With a limit of 2048, a text of "4096" stores 2048 and "512" stays 512.
void ReadUIntAtMost(const XmlElement* e, const char* name, uint32_t& out, uint32_t limit) {
  if (gs::ReadSettingUInt(e, name, out)) out = std::min(out, limit);
}
void ReadFloatInto(const XmlElement* e, const char* name, float& out, float lo, float hi) {
  if (gs::ReadSettingFloat(e, name, out)) out = std::clamp(out, lo, hi);
}

void ReadFrustum(const XmlElement* e, ShadowFrustumSettings& f) {
  ReadFloatInto(e, "EndDistance", f.endDistance, 0.0f, kLargestFloat);
  ReadFloat(e, "ShaderBias", f.shaderBias);
  ReadFloat(e, "ShaderSlopeBias", f.shaderSlopeBias);
  ReadFloat(e, "DepthBias", f.depthBias);
  ReadFloat(e, "DepthSlopeBias", f.depthSlopeBias);
  ReadFloat(e, "FilterKernelSize", f.filterKernelSize);
  ReadFloat(e, "NearPlaneBias", f.nearPlaneBias);
  ReadUInt(e, "TexelStability", f.texelStability);
}

void WriteHdr(XmlElement* parent, const HdrSettings& b) {
  XmlElement* e = gs::GetOrAddChildElement(parent, "HDRNode");
  if (e == nullptr) return;
  gs::WriteXmlChildFloat("KeyValue", e, &b.keyValue);
  gs::WriteXmlChildFloat("WhiteLevel", e, &b.whiteLevel);
  gs::WriteXmlChildFloat("DisplayLumScale", e, &b.displayLumScale);
  gs::WriteXmlChildFloat("HistogramSampleWidth", e, &b.histogramSampleWidth);
  gs::WriteXmlChildFloat("ExposureThreshold", e, &b.exposureThreshold);
  // The vector writer takes a four-component vector, so the three percentiles are packed into one
  // and the fourth component is only padding.
  const oVector4 percentiles(b.percentiles[0], b.percentiles[1], b.percentiles[2], 0.0f);
  gs::WriteXmlChildVector3("Percentiles", e, &percentiles);
  gs::WriteXmlChildUInt("ExposureType", e, &b.exposureType);
  gs::WriteXmlChildUInt("HistogramMode", e, &b.histogramMode);
  gs::WriteXmlChildFloat("ManualExposure", e, &b.manualExposure);
  gs::WriteXmlChildFloat("ShoulderStrength", e, &b.toneCurve.shoulderStrength);
  gs::WriteXmlChildFloat("LinearStrength", e, &b.toneCurve.linearStrength);
  gs::WriteXmlChildFloat("LinearAngle", e, &b.toneCurve.linearAngle);
  gs::WriteXmlChildFloat("ToeStrength", e, &b.toneCurve.toeStrength);
  gs::WriteXmlChildFloat("ToeNumerator", e, &b.toneCurve.toeNumerator);
  gs::WriteXmlChildFloat("ToeDenominator", e, &b.toneCurve.toeDenominator);
  gs::WriteXmlChildFloat("LinearWhite", e, &b.toneCurve.linearWhite);
}

// Adds a new element instead of looking for an old one, which suits BuildSaveDocument because it
// starts from a cleared document.
void WriteShadows(XmlElement* parent, const char* name, const ShadowSettings& s) {
  XmlElement* e = nullptr;
  if (!parent->AddChildCString(name, &e)) return;
  gs::WriteXmlChildUInt("SliceSize", e, &s.sliceSize);
  gs::WriteXmlChildUInt("NumFrustums", e, &s.numFrustums);
  gs::WriteXmlChildUInt("FilterQuality", e, &s.filterQuality);
  gs::WriteXmlChildFloat("Fade", e, &s.fade);
  gs::WriteXmlChildBool("CrossFadeCascades", e, &s.crossFadeCascades);
  gs::WriteXmlChildBool("AdaptiveCascades", e, &s.adaptiveCascades);
  gs::WriteXmlChildFloat("AdaptivePadding", e, &s.adaptivePadding);
  gs::WriteXmlChildFloat("AdaptiveQuantum", e, &s.adaptiveQuantum);
  gs::WriteXmlChildFloat("AdaptiveMinRatio", e, &s.adaptiveMinRatio);
  gs::WriteXmlChildFloat("AdaptiveTimeStep", e, &s.adaptiveTimeStep);
  // The settings are public fields, so code can set a count that never went through the reader's
  // clamp; the minimum keeps the loop inside the array. With a count of 2 only "Frustum0" and
  // "Frustum1" are written, and ReadShadows fills the other two from "Frustum1" when the file is
  // loaded again.
  const uint32_t frustums = std::min(s.numFrustums, ShadowSettings::kFrustums);
  for (uint32_t u = 0; u < frustums; ++u) {
    XmlElement* f = nullptr;
    if (!e->AddChild(oStringA::FromFormat("Frustum%u", u), &f)) continue;
    const ShadowFrustumSettings& r = s.frustums[u];
    gs::WriteXmlChildFloat("EndDistance", f, &r.endDistance);
    gs::WriteXmlChildFloat("ShaderBias", f, &r.shaderBias);
    gs::WriteXmlChildFloat("ShaderSlopeBias", f, &r.shaderSlopeBias);
    gs::WriteXmlChildFloat("DepthBias", f, &r.depthBias);
    gs::WriteXmlChildFloat("DepthSlopeBias", f, &r.depthSlopeBias);
    gs::WriteXmlChildFloat("FilterKernelSize", f, &r.filterKernelSize);
    gs::WriteXmlChildFloat("NearPlaneBias", f, &r.nearPlaneBias);
    gs::WriteXmlChildUInt("TexelStability", f, &r.texelStability);
  }
  gs::WriteXmlChildUInt("NumSpotShadows", e, &s.numSpotShadows);
  gs::WriteXmlChildUInt("SpotFilterQuality", e, &s.spotFilterQuality);
}

}  // namespace

LightData::LightData(const oStringA& path, IAmbientIbl* lighting) : path_(path), lighting_(lighting) {}

// The document is the one thing deleted here. The listed HDR nodes and the lighting are plain
// pointers to objects owned elsewhere, so only the list goes.
LightData::~LightData() {
  ReleaseDocument();
  irradianceMapName = oStringA();
  hdrNodes_.clear();
  hdrNodes_.shrink_to_fit();
  path_ = oStringA();
}

// Ends the life of every element pointer taken from the document. The pointer is set to null
// because loads, saves and the destructor all come through here, and a second call must find
// nothing to delete.
void LightData::ReleaseDocument() {
  delete document_;
  document_ = nullptr;
}

// A root without a name counts as no document. BuildSaveDocument therefore asks the document for
// its root directly, since it gives the root its name only afterwards.
const XmlElement* LightData::DocumentRoot() const {
  if (document_ == nullptr) return nullptr;
  XmlElement* root = nullptr;
  if (!document_->GetRoot(&root) || root == nullptr || root->GetNameField().IsEmpty()) return nullptr;
  return root;
}

// Each file gets its own object, so Path() on the result tells which of the two was loaded. When
// both fail, the error joins both reasons with "; "; when the fallback loads, the first file's
// reason is dropped and the caller's error string stays untouched.
std::unique_ptr<LightData> LightData::LoadConfiguration(const oStringA& folder, IAmbientIbl* lighting,
                                                        oStringA* error) {
  oStringA reasons;
  for (const char* name : {kGraphicsConfigurationFile, kGraphicsConfigurationFallback}) {
    oStringA path;
    CombinePath(path, folder, oStringA(name), 0);
    auto data = std::make_unique<LightData>(path, lighting);
    if (data->Load()) return data;
    if (!reasons.IsEmpty()) reasons.AppendCString("; ");
    reasons.Append(data->LastError());
  }
  if (error != nullptr) *error = reasons;
  return nullptr;
}

bool LightData::Load() {
  error_ = oStringA();
  std::vector<uint8_t> bytes;
  // An unreadable file returns before LoadFromText runs, so a document held from an earlier load
  // stays. Text that fails to parse does replace it, although the setting fields keep their values
  // in both cases.
  if (!ReadWholeFile(path_, bytes)) {
    error_ = path_ + oStringA(": the file cannot be read");
    return false;
  }
  if (LoadFromText(reinterpret_cast<const char*>(bytes.data()), bytes.size())) return true;
  // LoadFromText knows no path, so its reason gets the path in front here, as in "<path>: the
  // document is empty".
  error_ = path_ + oStringA(": ") + error_;
  return false;
}

bool LightData::LoadFromText(const char* text, size_t length) {
  error_ = oStringA();
  ReleaseDocument();
  document_ = new XmlDocument();
  oStringA parseError;
  // The null and length tests come before Parse, so for empty input the parser is not called,
  // parseError stays empty and the generic reason below is used. A parse failure that gives no
  // text gets that reason too.
  if (text == nullptr || length == 0 || !document_->Parse(text, length, &parseError)) {
    error_ = parseError.IsEmpty() ? oStringA("the document is empty") : parseError;
    return false;
  }
  return ReadRoot(DocumentRoot());
}

// Both checks come before the first store, so a refused root changes no setting. The tree is only
// read and is not kept: a caller who passes its own root leaves the held document as it was.
bool LightData::ReadRoot(const XmlElement* root) {
  if (root == nullptr) {
    error_ = oStringA("the document is empty");
    return false;
  }
  if (!oStringA::EqualsNoCase(root->GetNameField(), oStringA("GraphicsConfig"))) {
    error_ = oStringA("Unexpected config root element '") + root->GetNameField() + oStringA("'");
    return false;
  }
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    const XmlElement* child = root->Children().At(i);
    const oStringA& name = child->GetNameField();
    auto is = [&name](const char* text) { return oStringA::EqualsNoCase(name, oStringA(text)); };
    if (is("MinimumAspectRatio")) {
      bool parsed = false;
      minimumAspectRatio = child->GetTextValue().AsFloat(&parsed);
    } else if (is("HDRNode")) {
      ReadHdr(child, hdrNode);
    } else if (is("HDRNode_Reference")) {
      ReadHdr(child, hdrNodeReference);
    } else if (is("IBL")) {
      ReadIbl(child);
    } else {
      // Starts at 1 because the name of block 0 is null and cannot be compared. An element that
      // matches no name is passed over without an error.
      for (uint32_t block = 1; block < kShadowBlocks; ++block) {
        if (is(kShadowBlockNames[block])) ReadShadows(child, shadows[block]);
      }
    }
  }
  // Runs after the loop so that the elements may come in any order and the nodes receive complete
  // blocks, not half-read ones.
  ApplyHdrAndIbl();
  return true;
}

void LightData::ReadHdr(const XmlElement* e, HdrSettings& b) {
  ReadFloat(e, "KeyValue", b.keyValue);
  ReadFloat(e, "WhiteLevel", b.whiteLevel);
  ReadFloat(e, "DisplayLumScale", b.displayLumScale);
  ReadFloat(e, "HistogramSampleWidth", b.histogramSampleWidth);
  ReadFloat(e, "ExposureThreshold", b.exposureThreshold);
  ReadFloat(e, "ManualExposure", b.manualExposure);
  oVector4 percentiles;
  // The percentiles pass through a local vector, so the usual rule that an absent element keeps
  // its value needs this test; without it the local's contents would overwrite the three stored
  // values.
  if (gs::FindChild(e, "Percentiles") != nullptr) {
    gs::ReadSettingVector3(e, "Percentiles", percentiles);
    b.percentiles[0] = percentiles.x();
    b.percentiles[1] = percentiles.y();
    b.percentiles[2] = percentiles.z();
  }
  ReadUInt(e, "ExposureType", b.exposureType);
  ReadUInt(e, "HistogramMode", b.histogramMode);
  ReadFloat(e, "ShoulderStrength", b.toneCurve.shoulderStrength);
  ReadFloat(e, "LinearStrength", b.toneCurve.linearStrength);
  ReadFloat(e, "LinearAngle", b.toneCurve.linearAngle);
  ReadFloat(e, "ToeStrength", b.toneCurve.toeStrength);
  ReadFloat(e, "ToeNumerator", b.toneCurve.toeNumerator);
  ReadFloat(e, "ToeDenominator", b.toneCurve.toeDenominator);
  ReadFloat(e, "LinearWhite", b.toneCurve.linearWhite);
}

// Only stores the values; they reach the lighting through ApplyHdrAndIbl. The map name is not
// among the values pushed there, so whoever needs it reads the field.
void LightData::ReadIbl(const XmlElement* e) {
  ReadBool(e, "AmbientIBLEnable", ambientIblEnable);
  gs::ReadSettingString(e, "IrradianceMapName", irradianceMapName);
  ReadFloat(e, "Power", power);
  ReadFloat(e, "Saturation", saturation);
  ReadFloat(e, "Scale", scale);
}

// The frustum count has to be read before the frustums, since it decides which "Frustum%u"
// elements are looked up. With a count of 2, a "Frustum2" element in the file is ignored.
void LightData::ReadShadows(const XmlElement* e, ShadowSettings& s) {
  ReadUIntAtMost(e, "SliceSize", s.sliceSize, 2048);
  ReadUIntAtMost(e, "NumFrustums", s.numFrustums, ShadowSettings::kFrustums);
  ReadUIntAtMost(e, "FilterQuality", s.filterQuality, 2);
  ReadFloatInto(e, "Fade", s.fade, 0.0f, 1.0f);
  ReadBool(e, "CrossFadeCascades", s.crossFadeCascades);
  ReadBool(e, "AdaptiveCascades", s.adaptiveCascades);
  ReadFloat(e, "AdaptivePadding", s.adaptivePadding);
  ReadFloat(e, "AdaptiveQuantum", s.adaptiveQuantum);
  ReadFloat(e, "AdaptiveMinRatio", s.adaptiveMinRatio);
  ReadFloat(e, "AdaptiveTimeStep", s.adaptiveTimeStep);
  // A frustum count that did not convert stores 0; it never exceeds 4.
  const uint32_t count = std::min(s.numFrustums, ShadowSettings::kFrustums);
  for (uint32_t u = 0; u < count; ++u) {
    const oStringA name = oStringA::FromFormat("Frustum%u", u);
    if (const XmlElement* f = gs::FindChild(e, name.Text())) ReadFrustum(f, s.frustums[u]);
  }
  // Frustums past the count repeat the last counted one, so all four slots hold usable settings: a
  // count of 2 copies frustum 1 into 2 and 3. The test for 0 keeps count - 1 from wrapping to a
  // huge index; frustum 0's current values then fill all four.
  const ShadowFrustumSettings last = s.frustums[count == 0 ? 0 : count - 1];
  for (uint32_t u = count; u < ShadowSettings::kFrustums; ++u) s.frustums[u] = last;
  ReadUIntAtMost(e, "NumSpotShadows", s.numSpotShadows, 8);
  ReadUIntAtMost(e, "SpotFilterQuality", s.spotFilterQuality, 1);
}

void LightData::BuildSaveDocument() {
  // Values changed directly on the first node since the last apply are picked up here, so they
  // reach the file.
  if (!hdrNodes_.empty() && hdrNodes_.front() != nullptr) hdrNode = hdrNodes_.front()->values;
  // The loaded document goes away here, and with it the elements that other code may still point
  // to. The new one holds only what is written below.
  ReleaseDocument();
  document_ = new XmlDocument();
  document_->Clear();
  XmlElement* root = nullptr;
  if (!document_->GetRoot(&root) || root == nullptr) return;
  root->SetName("GraphicsConfig");
  gs::WriteXmlChildFloat("MinimumAspectRatio", root, &minimumAspectRatio);
  WriteHdr(root, hdrNode);
  XmlElement* ibl = nullptr;
  if (root->AddChildCString("IBL", &ibl)) {
    gs::WriteXmlChildBool("AmbientIBLEnable", ibl, &ambientIblEnable);
    gs::WriteXmlChildString("IrradianceMapName", ibl, &irradianceMapName);
    gs::WriteXmlChildFloat("Power", ibl, &power);
    gs::WriteXmlChildFloat("Saturation", ibl, &saturation);
    gs::WriteXmlChildFloat("Scale", ibl, &scale);
  }
  for (uint32_t block = 1; block < kShadowBlocks; ++block) WriteShadows(root, kShadowBlockNames[block], shadows[block]);
}

// Writes the held document as it stands and does not look at the fields. Call BuildSaveDocument
// first to save changed settings; straight after a load this writes the loaded document back.
bool LightData::SaveDocument(const oStringA& path) const {
  if (DocumentRoot() == nullptr) return false;
  return WriteXmlDocumentReplacing(path, *document_);
}

// Changing useReference, a block or an IBL field has no effect until this runs, and a node added
// later keeps its own values until then. Nodes are overwritten whole. The list has no removal, so
// a listed node must stay alive for as long as this can be called.
void LightData::ApplyHdrAndIbl() {
  const HdrSettings& block = useReference ? hdrNodeReference : hdrNode;
  for (HDREffectNode* node : hdrNodes_) {
    if (node != nullptr) node->values = block;
  }
  if (lighting_ != nullptr) {
    lighting_->SetAmbientIbl(ambientIblEnable, power, saturation, scale);
    // The change mark follows the new values, so anything that reacts to it finds them already
    // set.
    lighting_->SetIblChanged();
  }
}
