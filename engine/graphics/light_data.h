// LightData: the graphics configuration document ("GraphicsConfiguration.xml",
// root "GraphicsConfig", with "GraphConf.bak" as the pipeline build's
// fallback) in memory: the tone-mapping blocks "HDRNode" and
// "HDRNode_Reference", the ambient image-based lighting ("IBL"), four shadow
// blocks (0 no document touches; 1-3 "Shadows_Low", "Shadows_Medium",
// "Shadows_High"), the minimum aspect ratio of the main view, and the
// document itself, whose feature elements the render feature set reads.
// It keeps the HDR nodes of the views and pushes the selected HDR block into
// them and the IBL values into the deferred lighting.
//
// Reading: element names without case, any order, a name met twice read
// twice; a missing element keeps its value; a present one that does not
// convert stores the converter's fallback (0, false, "", the zero vector)
// without its clamp; values that converted are clamped at once.
//
// The document is outside data: a missing, unreadable or malformed file, an
// empty document or another root make Load answer false with nothing
// applied (LastError says why).
//
// RunLoop thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/post_process.h"
#include "src/core/text/string.h"

class IAmbientIbl;
class XmlDocument;
class XmlElement;

constexpr const char* kGraphicsConfigurationFile = "GraphicsConfiguration.xml";
constexpr const char* kGraphicsConfigurationFallback = "GraphConf.bak";

// The sixteen rows of a tone-mapping block (all but the tone curve start 0).
using HdrSettings = HdrValues;

struct ShadowFrustumSettings {
  float endDistance = 0.0f;       // "EndDistance", into [0, 3.4028235e38]
  float shaderBias = 0.0f;        // "ShaderBias"
  float shaderSlopeBias = 0.0f;   // "ShaderSlopeBias"
  float depthBias = 0.0f;         // "DepthBias"
  float depthSlopeBias = 0.0f;    // "DepthSlopeBias"
  float filterKernelSize = 0.0f;  // "FilterKernelSize"
  float nearPlaneBias = 500.0f;   // "NearPlaneBias"
  uint32_t texelStability = 2;    // "TexelStability"
};

struct ShadowSettings {
  static constexpr uint32_t kFrustums = 4;
  uint32_t sliceSize = 1024;                  // "SliceSize", at most 2048
  uint32_t numFrustums = 0;                   // "NumFrustums", at most 4
  uint32_t filterQuality = 0;                 // "FilterQuality", at most 2
  float fade = 0.0f;                          // "Fade", into [0, 1]
  bool crossFadeCascades = false;             // "CrossFadeCascades"
  bool adaptiveCascades = false;              // "AdaptiveCascades"
  float adaptivePadding = 100.0f;             // "AdaptivePadding"
  float adaptiveQuantum = 0.05f;              // "AdaptiveQuantum"
  float adaptiveMinRatio = 0.25f;             // "AdaptiveMinRatio"
  float adaptiveTimeStep = 0.125f;            // "AdaptiveTimeStep"
  ShadowFrustumSettings frustums[kFrustums];  // "Frustum%u"
  uint32_t numSpotShadows = 0;                // "NumSpotShadows", at most 8
  uint32_t spotFilterQuality = 0;             // "SpotFilterQuality", at most 1
};

class LightData {
 public:
  static constexpr uint32_t kShadowBlocks = 4;
  static constexpr const char* kShadowBlockNames[kShadowBlocks] = {nullptr, "Shadows_Low", "Shadows_Medium",
                                                                   "Shadows_High"};

  // lighting may be null (the IBL values then reach nothing).
  LightData(const oStringA& path, IAmbientIbl* lighting);
  virtual ~LightData();
  LightData(const LightData&) = delete;
  LightData& operator=(const LightData&) = delete;

  // The pipeline build's load: "GraphicsConfiguration.xml" in the folder,
  // else a new object over "GraphConf.bak"; null (error says why) when
  // neither loads.
  static std::unique_ptr<LightData> LoadConfiguration(const oStringA& folder, IAmbientIbl* lighting,
                                                      oStringA* error = nullptr);

  // Reads and applies the document at the path.
  bool Load();
  // The same for the document's text (kept as the held document).
  bool LoadFromText(const char* text, size_t length);
  // Reads an element tree that was parsed already (the root named
  // "GraphicsConfig", any case); applies on success.
  bool ReadRoot(const XmlElement* root);
  // Rebuilds the document from the live values (the first listed HDR
  // node's values become the "HDRNode" block first).
  void BuildSaveDocument();
  // Writes the held document to a file through a temporary (false when
  // there is none or the file cannot be written).
  bool SaveDocument(const oStringA& path) const;
  // Pushes the selected HDR block into every listed node and the IBL values
  // into the lighting.
  void ApplyHdrAndIbl();
  void AddHdrNode(HDREffectNode* node) { hdrNodes_.push_back(node); }
  const std::vector<HDREffectNode*>& HdrNodes() const { return hdrNodes_; }

  // The held document (null after ReleaseDocument) and its root.
  XmlDocument* Document() const { return document_; }
  const XmlElement* DocumentRoot() const;
  void ReleaseDocument();

  const oStringA& Path() const { return path_; }
  // A new path for the next `Load`.
  void SetPath(const oStringA& path) { path_ = path; }
  const oStringA& LastError() const { return error_; }

  float minimumAspectRatio = 0.0f;
  HdrSettings hdrNode;
  HdrSettings hdrNodeReference;
  bool useReference = true;
  ShadowSettings shadows[kShadowBlocks];
  bool ambientIblEnable = false;
  float power = 0.0f;
  float saturation = 0.0f;
  float scale = 0.0f;
  oStringA irradianceMapName;

 private:
  void ReadHdr(const XmlElement* element, HdrSettings& block);
  void ReadIbl(const XmlElement* element);
  static void ReadShadows(const XmlElement* element, ShadowSettings& block);

  oStringA path_;
  XmlDocument* document_ = nullptr;
  std::vector<HDREffectNode*> hdrNodes_;
  IAmbientIbl* lighting_;
  oStringA error_;
};
