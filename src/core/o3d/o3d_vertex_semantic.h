// Vertex semantic kinds: the kind numbers of a shader's input signature and
// the device semantic names used for them. Constant data, any thread; a kind
// outside 0-14 has no name (null).
#pragma once

#include <cstdint>

enum o3dVertexSemantic : int8_t {
  o3dSemantic_None = 0,
  o3dSemantic_Position = 1,
  o3dSemantic_BlendWeight = 2,
  o3dSemantic_BlendIndices = 3,
  o3dSemantic_Normal = 4,
  o3dSemantic_PSize = 5,
  o3dSemantic_TexCoord = 6,
  o3dSemantic_Tangent = 7,
  o3dSemantic_Binormal = 8,
  o3dSemantic_TessFactor = 9,
  o3dSemantic_Color = 10,
  o3dSemantic_Fog = 11,
  o3dSemantic_Depth = 12,
  o3dSemantic_Sample = 13,
  o3dSemantic_Index = 14,
};

constexpr int kO3dVertexSemanticCount = 15;

inline const char* o3dVertexSemanticName(int kind) {
  static const char* const kNames[kO3dVertexSemanticCount] = {
      "NONE",     "POSITION",   "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",  "TEXCOORD", "TANGENT",
      "BINORMAL", "TESSFACTOR", "COLOR",       "FOG",          "DEPTH",  "SAMPLE", "INDEX"};
  return kind >= 0 && kind < kO3dVertexSemanticCount ? kNames[kind] : nullptr;
}
