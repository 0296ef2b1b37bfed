// The values of one SSAO quality level, as the graphics settings read them
// (the children of a level element) and the SSAO node draws with them. The
// colour, the filter aspect, AveragePositions and UseDoubleResDepth are set
// by no level: they keep the places the SSAO pass defines.
#pragma once

#include <cstdint>

struct SSAOSettings {
  float Colour[4] = {0.3f, 0.3f, 0.3f, 0.0f};
  float DepthThreshold = 0.05f;
  float MinWorldFilterSize = 0.001f;
  float MaxWorldFilterSize = 0.25f;
  float MinFilterSize = 8.0f;   // pixels
  float MaxFilterSize = 48.0f;  // pixels
  float FilterAdjust = 0.7f;
  float FilterAspect = 1.0f;
  float Scale = 1.0f;
  float Offset = 0.97f;
  float Curve = 2.2f;
  float LumLerpScale = 0.8f;
  float LumLerpOffset = 0.0f;
  float BackProjectLerp = 0.9f;
  float BackProjectDepthThreshold = 0.05f;
  float BackProjectSSAOThreshold = 0.333f;
  float AttenuationAdjust = 0.45f;
  float DistanceFadeStart = 5000.0f;
  float DistanceFadeEnd = 10000.0f;
  float VignetteScale = 7.0f;
  float BilateralBlurXYSoftness = 0.3f;
  float BilateralBlurDepthSoftness = 0.05f;
  float AffectDiffuse = 1.0f;
  float AffectSpecular = 1.0f;
  float AlchemyBias = 0.01f;
  float AlchemyIntensity = 1.0f;
  int32_t NumBlurPasses = 1;
  int32_t MaxPrevFrames = 4;
  bool Jitter = true;
  bool AnimateJitter = true;
  bool RegularSamples = true;
  bool BackProjection = true;
  bool ExtraSamples = true;
  bool ExtraBilateralBlurSamples = false;
  bool GaussianBlur = false;
  bool BilateralBlur = true;
  bool Dilate = true;
  bool JitterDepthSamples = false;
  bool AveragePositions = true;
  bool UseAlchemyAO = true;
  bool UseDoubleResDepth = false;
};
