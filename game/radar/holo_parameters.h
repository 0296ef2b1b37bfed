// The holographic displays' material parameters: three blocks of named
// shader values that a holographic display (the location schematic) keeps
// and updates every frame, bound by reference into a material parameter
// set so that the materials see later changes.
//
//   HoloParameterBlock        "pDiffuse_AlphaTexture" (no texture),
//                             "pSobelTintHigh" and "pSobelTintLow"
//                             (10, 3.5, 0, 0), "pReferenceUp" (0, 1, 0, 0),
//                             "pReferenceRight" (1, 0, 0, 0),
//                             "pScanlineOffset" (0, 0, 0, 0), the
//                             schematic's "pSchematicScaleA",
//                             "pSchematicScaleB" and "pSchematicElementId"
//                             (the id in x), each (0, 0, 0, 0);
//   HoloGridParameterBlock    "pGridXColour", "pGridYColour",
//                             "pRadialColour", each (1, 0.6, 0, 0);
//   HoloColourParameterBlock  "pStalkColour" or "pSilhouetteColour"
//                             (1, 0.6, 0, 0), by the constructor's kind.
//
// Each parameter is a material value record (version 1 and no users at
// construction). Bind (the source's Contribute) finds or makes the set of
// the block's name (the empty name for a null or empty one) and adds every
// parameter to it: the texture to the reference list, the tints, the axes
// and the colours to the first vector list, the scanline offset to the
// second; the set keeps a reference with the record's version minus one,
// so the value is pushed on the first sync and after every change. The
// setters store the whole new value and move the version only when the
// compared components differ (the first three floats; the scanline
// offset's first two; the texture itself).
//
// Game thread (the owner's update). A block must outlive the sets that
// reference it (its records assert that no set still counts them).
#pragma once

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "src/core/text/string.h"

class o3dTexture;

class HoloParameterBlock final : public MaterialParameterSource {
 public:
  static constexpr const char* kAlphaTextureName = "pDiffuse_AlphaTexture";
  static constexpr const char* kSobelTintHighName = "pSobelTintHigh";
  static constexpr const char* kSobelTintLowName = "pSobelTintLow";
  static constexpr const char* kReferenceUpName = "pReferenceUp";
  static constexpr const char* kReferenceRightName = "pReferenceRight";
  static constexpr const char* kScanlineOffsetName = "pScanlineOffset";
  static constexpr const char* kScaleAName = "pSchematicScaleA";
  static constexpr const char* kScaleBName = "pSchematicScaleB";
  static constexpr const char* kElementIdName = "pSchematicElementId";

  explicit HoloParameterBlock(const char* name);

  void Contribute(MaterialParamBindings& parameters) override;

  void SetAlphaTexture(o3dTexture* texture) { alphaTexture_.Change(texture); }
  void SetSobelTintHigh(const MaterialParamVector& v) { sobelTintHigh_.ChangeXyz(v); }
  void SetSobelTintLow(const MaterialParamVector& v) { sobelTintLow_.ChangeXyz(v); }
  void SetReferenceUp(const MaterialParamVector& v) { referenceUp_.ChangeXyz(v); }
  void SetReferenceRight(const MaterialParamVector& v) { referenceRight_.ChangeXyz(v); }
  void SetScanlineOffset(const MaterialParamVector& v);
  void SetScaleA(const MaterialParamVector& v) { scaleA_.ChangeXyz(v); }
  void SetScaleB(const MaterialParamVector& v) { scaleB_.ChangeXyz(v); }
  // The element id in x.
  void SetElementId(uint32_t id) {
    elementId_.ChangeXyz(MaterialParamVector{{static_cast<float>(id), 0.0f, 0.0f, 0.0f}});
  }

  const oStringA& Name() const { return name_; }
  const ReferenceParamValue& AlphaTexture() const { return alphaTexture_; }
  const VectorParamValueA& SobelTintHigh() const { return sobelTintHigh_; }
  const VectorParamValueA& SobelTintLow() const { return sobelTintLow_; }
  const VectorParamValueA& ReferenceUp() const { return referenceUp_; }
  const VectorParamValueA& ReferenceRight() const { return referenceRight_; }
  const VectorParamValueB& ScanlineOffset() const { return scanlineOffset_; }
  const VectorParamValueA& ScaleA() const { return scaleA_; }
  const VectorParamValueA& ScaleB() const { return scaleB_; }
  const VectorParamValueA& ElementId() const { return elementId_; }

 private:
  oStringA name_;
  ReferenceParamValue alphaTexture_{kAlphaTextureName};
  VectorParamValueA sobelTintHigh_{kSobelTintHighName};
  VectorParamValueA sobelTintLow_{kSobelTintLowName};
  VectorParamValueA referenceUp_{kReferenceUpName};
  VectorParamValueA referenceRight_{kReferenceRightName};
  VectorParamValueB scanlineOffset_{kScanlineOffsetName};
  VectorParamValueA scaleA_{kScaleAName};
  VectorParamValueA scaleB_{kScaleBName};
  VectorParamValueA elementId_{kElementIdName};
};

class HoloGridParameterBlock final : public MaterialParameterSource {
 public:
  static constexpr const char* kGridXColourName = "pGridXColour";
  static constexpr const char* kGridYColourName = "pGridYColour";
  static constexpr const char* kRadialColourName = "pRadialColour";

  explicit HoloGridParameterBlock(const char* name);

  void Contribute(MaterialParamBindings& parameters) override;

  // The first colour is the grid's X colour.
  void SetFirstColour(const MaterialParamVector& v) { gridXColour_.ChangeXyz(v); }
  void SetGridYColour(const MaterialParamVector& v) { gridYColour_.ChangeXyz(v); }
  void SetRadialColour(const MaterialParamVector& v) { radialColour_.ChangeXyz(v); }

  const oStringA& Name() const { return name_; }
  const VectorParamValueA& GridXColour() const { return gridXColour_; }
  const VectorParamValueA& GridYColour() const { return gridYColour_; }
  const VectorParamValueA& RadialColour() const { return radialColour_; }

 private:
  oStringA name_;
  VectorParamValueA gridXColour_{kGridXColourName};
  VectorParamValueA gridYColour_{kGridYColourName};
  VectorParamValueA radialColour_{kRadialColourName};
};

class HoloColourParameterBlock final : public MaterialParameterSource {
 public:
  static constexpr const char* kStalkColourName = "pStalkColour";
  static constexpr const char* kSilhouetteColourName = "pSilhouetteColour";
  enum class Kind { kStalk, kSilhouette };

  HoloColourParameterBlock(Kind kind, const char* name);

  void Contribute(MaterialParamBindings& parameters) override;

  void SetFirstColour(const MaterialParamVector& v) { colour_.ChangeXyz(v); }

  const oStringA& Name() const { return name_; }
  const VectorParamValueA& Colour() const { return colour_; }

 private:
  oStringA name_;
  VectorParamValueA colour_;
};
