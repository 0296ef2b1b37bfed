/*
 * Chooses render target formats from a normals setting, a shader model and a shadow count. Both
 * layouts take their normals format from one function, so a new setting has one place to change.
 */
#include "engine/renderer/gbuffer_layout.h"

#include "engine/renderer/render_node.h"
#include "src/core/o3d/o3d_format.h"

uint32_t GBufferNormalsFormat(int32_t normalsFormat) {
  switch (normalsFormat) {
    case 1:
      return o3dFormat_R16G16B16A16un_In16;
    case 2:
      return o3dFormat_B8G8R8A8un_In32;
    default:
      return o3dFormat_R10G10B10A2un_In32;
  }
}

// Must stay in step with GBufferNormalsFormat: the encoding is 1 only where that picks the 8-bit
// format, and unknown settings fall back to 0 in both.
int32_t NormalsEncodingForFormat(int32_t normalsFormat) { return normalsFormat == 2 ? 1 : 0; }

void GBufferLayout4(RenderTargetDescription* description, int32_t normalsFormat) {
  description->SetCount(4);
  description->formats[0] = GBufferNormalsFormat(normalsFormat);
  description->formats[1] = o3dFormat_B8G8R8A8un_sRGB_In8;
  description->formats[2] = o3dFormat_B8G8R8A8un_sRGB_In8;
  description->formats[3] = o3dFormat_R16G16B16A16f_In16;
}

void GBufferLayout5(RenderTargetDescription* description, int32_t normalsFormat) {
  description->SetCount(5);
  description->formats[0] = o3dFormat_R32f_In32;
  description->formats[1] = GBufferNormalsFormat(normalsFormat);
  description->formats[2] = o3dFormat_B8G8R8A8un_sRGB_In8;
  description->formats[3] = o3dFormat_B8G8R8A8un_sRGB_In8;
  description->formats[4] = o3dFormat_R16G16B16A16f_In16;
}

uint32_t ShadowCollectTargetFormat(uint32_t shaderModel, int32_t maximumCollected) {
  // Below 0x500 the maximum is ignored, so even 0 gets a target. From 0x500 on, 2 gives two
  // channels and 3 or more four.
  if (shaderModel < 0x500) return o3dFormat_B8G8R8A8un_In32;
  if (maximumCollected <= 0) return 0;
  if (maximumCollected == 1) return o3dFormat_R8un_In8;
  if (maximumCollected == 2) return o3dFormat_R8G8un_In8;
  return o3dFormat_B8G8R8A8un_In32;
}
