// The layer's own state descriptions (blend 48 bytes, depth-stencil 52,
// rasterizer 20, sampler 44), fixed layouts the effect layer writes into by
// offset, and the built-in default descriptions. Plain data; values out of
// their ranges are tolerated here and mapped by the state caches.
#pragma once

#include <cstddef>
#include <cstdint>

// Comparison: 0 never, 1 less, 2 equal, 3 less-or-equal, 4 greater,
// 5 not-equal, 6 greater-or-equal, 7 always.
enum o3dCompare : uint32_t {
  o3dCompare_Never = 0,
  o3dCompare_Less = 1,
  o3dCompare_Equal = 2,
  o3dCompare_LessEqual = 3,
  o3dCompare_Greater = 4,
  o3dCompare_NotEqual = 5,
  o3dCompare_GreaterEqual = 6,
  o3dCompare_Always = 7,
};

// Blend factors 0-11: zero, one, source colour, inverse source colour,
// source alpha, inverse source alpha, destination alpha, inverse destination
// alpha, destination colour, inverse destination colour, blend factor,
// inverse blend factor.
enum o3dBlend : uint32_t {
  o3dBlend_Zero = 0,
  o3dBlend_One = 1,
  o3dBlend_SrcColour = 2,
  o3dBlend_InvSrcColour = 3,
  o3dBlend_SrcAlpha = 4,
  o3dBlend_InvSrcAlpha = 5,
  o3dBlend_DestAlpha = 6,
  o3dBlend_InvDestAlpha = 7,
  o3dBlend_DestColour = 8,
  o3dBlend_InvDestColour = 9,
  o3dBlend_BlendFactor = 10,
  o3dBlend_InvBlendFactor = 11,
};

struct o3dBlendDesc {
  uint8_t alphaToCoverage;
  uint8_t padding0[3];
  uint32_t ignored;
  uint8_t enable[8];
  uint32_t srcBlend;
  uint32_t destBlend;
  uint32_t blendOp;
  uint32_t srcBlendAlpha;
  uint32_t destBlendAlpha;
  uint32_t blendOpAlpha;
  uint8_t writeMask[8];
};
static_assert(sizeof(o3dBlendDesc) == 48);
static_assert(offsetof(o3dBlendDesc, enable) == 8 && offsetof(o3dBlendDesc, srcBlend) == 16 &&
              offsetof(o3dBlendDesc, blendOpAlpha) == 36 && offsetof(o3dBlendDesc, writeMask) == 40);

struct o3dStencilFace {
  uint32_t failOp;
  uint32_t depthFailOp;
  uint32_t passOp;
  uint32_t func;
};

struct o3dDepthStencilDesc {
  uint8_t depthEnable;
  uint8_t depthWrite;
  uint8_t padding0[2];
  uint32_t depthFunc;
  uint8_t stencilEnable;
  uint8_t stencilReadMask;
  uint8_t stencilWriteMask;
  uint8_t padding1;
  o3dStencilFace front;
  o3dStencilFace back;
  uint8_t keyFlagA;
  uint8_t keyFlagB;
  uint8_t padding2[2];
  uint32_t keyFlagC;
};
static_assert(sizeof(o3dDepthStencilDesc) == 52);
static_assert(offsetof(o3dDepthStencilDesc, depthFunc) == 4 && offsetof(o3dDepthStencilDesc, stencilEnable) == 8 &&
              offsetof(o3dDepthStencilDesc, front) == 12 && offsetof(o3dDepthStencilDesc, back) == 28 &&
              offsetof(o3dDepthStencilDesc, keyFlagA) == 44 && offsetof(o3dDepthStencilDesc, keyFlagC) == 48);

struct o3dRasterizerDesc {
  uint32_t fillMode;  // 0 point, 1 wireframe, 2 solid
  uint32_t cullMode;  // 0 none, 1 front, 2 back
  float depthBias;
  float slopeScaledDepthBias;
  uint8_t depthClip;
  uint8_t padding[3];
};
static_assert(sizeof(o3dRasterizerDesc) == 20);
static_assert(offsetof(o3dRasterizerDesc, depthBias) == 8 && offsetof(o3dRasterizerDesc, depthClip) == 16);

struct o3dSamplerDesc {
  uint32_t filterKind;  // bit 0 mip linear, bit 1 magnification linear, bit 2 minification linear; 8 anisotropic
  uint32_t addressU;    // 0 wrap, 1 mirror, 2 clamp, 3 border, 4 mirror once
  uint32_t addressV;
  uint32_t addressW;
  uint32_t maxAnisotropy;
  uint32_t maxLod;  // 0-15
  uint32_t minLod;  // 0-15
  float lodBias;
  uint32_t borderColour;  // 0xAARRGGBB
  uint32_t keyBitsA;      // 4 bits
  uint32_t keyBitsB;      // 2 bits
};
static_assert(sizeof(o3dSamplerDesc) == 44);
static_assert(offsetof(o3dSamplerDesc, lodBias) == 28 && offsetof(o3dSamplerDesc, keyBitsB) == 40);

// The built-in defaults.
o3dBlendDesc o3dDefaultBlendDesc();
o3dDepthStencilDesc o3dDefaultDepthStencilDesc();
o3dRasterizerDesc o3dDefaultRasterizerDesc();
