// The engine's data layouts (o3dFormat): one 8-bit value per layout with its
// name, block geometry, bytes per block and the two device formats it maps to
// (the one used for views, swap chains and index data, and the one used to
// create texture resources), plus the size rules every creation and memory
// count of the graphics layer uses. Constant data, callable from any thread.
// A value outside the table (134 and above, read from a file) answers as
// "Unknown": no device format and size 0.
#pragma once

#include <cstdint>

enum o3dFormat : uint8_t {
  o3dFormat_Unknown = 0,
  o3dFormat_R32G32B32A32f_In32 = 1,
  o3dFormat_R32G32B32A32u_In32 = 2,
  o3dFormat_R32G32B32A32s_In32 = 3,
  o3dFormat_R32G32B32A32un_In32 = 4,
  o3dFormat_R32G32B32A32sn_In32 = 5,
  o3dFormat_R32G32B32f_In32 = 6,
  o3dFormat_R32G32B32u_In32 = 7,
  o3dFormat_R32G32B32s_In32 = 8,
  o3dFormat_R32G32B32un_In32 = 9,
  o3dFormat_R32G32B32sn_In32 = 10,
  o3dFormat_R32G32f_In32 = 11,
  o3dFormat_R32G32u_In32 = 12,
  o3dFormat_R32G32s_In32 = 13,
  o3dFormat_R32G32un_In32 = 14,
  o3dFormat_R32G32sn_In32 = 15,
  o3dFormat_R32f_In32 = 16,
  o3dFormat_R32u_In32 = 17,
  o3dFormat_R32s_In32 = 18,
  o3dFormat_R32un_In32 = 19,
  o3dFormat_R32sn_In32 = 20,
  o3dFormat_R11G11B10f_In32 = 21,
  o3dFormat_R11G11B10u_In32 = 22,
  o3dFormat_R11G11B10s_In32 = 23,
  o3dFormat_R11G11B10un_In32 = 24,
  o3dFormat_R11G11B10sn_In32 = 25,
  o3dFormat_R10G10B10fA2un_In32 = 26,
  o3dFormat_R10G10B10A2u_In32 = 27,
  o3dFormat_R10G10B10A2un_In32 = 28,
  o3dFormat_R10G10B10X2u_In32 = 29,
  o3dFormat_R10G10B10X2s_In32 = 30,
  o3dFormat_R10G10B10X2un_In32 = 31,
  o3dFormat_R10G10B10X2sn_In32 = 32,
  o3dFormat_R8G8B8A8u_In32 = 33,
  o3dFormat_R8G8B8A8s_In32 = 34,
  o3dFormat_R8G8B8A8un_In32 = 35,
  o3dFormat_R8G8B8A8sn_In32 = 36,
  o3dFormat_R8G8B8A8un_sRGB_In32 = 37,
  o3dFormat_R16G16B16A16f_In16 = 38,
  o3dFormat_R16G16B16A16u_In16 = 39,
  o3dFormat_R16G16B16A16s_In16 = 40,
  o3dFormat_R16G16B16A16un_In16 = 41,
  o3dFormat_R16G16B16A16sn_In16 = 42,
  o3dFormat_R16G16f_In16 = 43,
  o3dFormat_R16G16u_In16 = 44,
  o3dFormat_R16G16s_In16 = 45,
  o3dFormat_R16G16un_In16 = 46,
  o3dFormat_R16G16sn_In16 = 47,
  o3dFormat_R16f_In16 = 48,
  o3dFormat_R16u_In16 = 49,
  o3dFormat_R16s_In16 = 50,
  o3dFormat_R16un_In16 = 51,
  o3dFormat_R16sn_In16 = 52,
  o3dFormat_R8G8u_In16 = 53,
  o3dFormat_R8G8s_In16 = 54,
  o3dFormat_R8G8un_In16 = 55,
  o3dFormat_R8G8sn_In16 = 56,
  o3dFormat_R8G8B8A8u_In8 = 57,
  o3dFormat_R8G8B8A8s_In8 = 58,
  o3dFormat_R8G8B8A8un_In8 = 59,
  o3dFormat_R8G8B8A8sn_In8 = 60,
  o3dFormat_R8G8B8A8un_sRGB_In8 = 61,
  o3dFormat_R8G8u_In8 = 62,
  o3dFormat_R8G8s_In8 = 63,
  o3dFormat_R8G8un_In8 = 64,
  o3dFormat_R8G8sn_In8 = 65,
  o3dFormat_R8u_In8 = 66,
  o3dFormat_R8s_In8 = 67,
  o3dFormat_R8un_In8 = 68,
  o3dFormat_R8sn_In8 = 69,
  o3dFormat_B10G10R10A2un_In32 = 70,
  o3dFormat_B10G10R10X2un_In32 = 71,
  o3dFormat_B10G10R10A2un_In8 = 72,
  o3dFormat_B10G10R10X2un_In8 = 73,
  o3dFormat_B8G8R8A8un_In32 = 74,
  o3dFormat_B8G8R8A8un_sRGB_In32 = 75,
  o3dFormat_B8G8R8X8un_In32 = 76,
  o3dFormat_B8G8R8A8un_In8 = 77,
  o3dFormat_B8G8R8A8un_sRGB_In8 = 78,
  o3dFormat_B8G8R8X8un_In8 = 79,
  o3dFormat_B5G6R5un_In16 = 80,
  o3dFormat_B5G5R5A1un_In16 = 81,
  o3dFormat_B5G5R5X1un_In16 = 82,
  o3dFormat_B8G8un_In16 = 83,
  o3dFormat_B8un_In8 = 84,
  o3dFormat_D32un_In32 = 85,
  o3dFormat_D32f_In32 = 86,
  o3dFormat_D24unS8u_In32 = 87,
  o3dFormat_D24fS8u_In32 = 88,
  o3dFormat_D24unX8_In32 = 89,
  o3dFormat_D24fX8_In32 = 90,
  o3dFormat_D16un_In16 = 91,
  o3dFormat_D16f_In16 = 92,
  o3dFormat_L16un_In16 = 93,
  o3dFormat_L8A8un_In16 = 94,
  o3dFormat_L8un_In8 = 95,
  o3dFormat_A8un_In8 = 96,
  o3dFormat_BC_DXT1 = 97,
  o3dFormat_BC_DXT1_sRGB = 98,
  o3dFormat_BC_DXT3 = 99,
  o3dFormat_BC_DXT3_sRGB = 100,
  o3dFormat_BC_DXT5 = 101,
  o3dFormat_BC_DXT5_sRGB = 102,
  o3dFormat_BC_DXT3A = 103,
  o3dFormat_BC_DXT5A = 104,
  o3dFormat_BC_DXN = 105,
  o3dFormat_R16G16B16f_In16 = 106,
  o3dFormat_G16R16f_In16 = 107,
  o3dFormat_CompressedIndices = 108,
  o3dFormat_R10G10B10A2sn_In32 = 109,
  o3dFormat_R4G4B4A4un_In16 = 110,
  o3dFormat_R5G6B5un_In16 = 111,
  o3dFormat_R5G5B5A1un_In16 = 112,
  o3dFormat_BC_ETC1_RGB8 = 113,
  o3dFormat_BC_RGB_PVRTC_4BPPV1 = 114,
  o3dFormat_BC_RGB_PVRTC_2BPPV1 = 115,
  o3dFormat_BC_RGBA_PVRTC_4BPPV1 = 116,
  o3dFormat_BC_RGBA_PVRTC_2BPPV1 = 117,
  o3dFormat_BC_RGB_ATITC = 118,
  o3dFormat_BC_RGBA_ATITC = 119,
  o3dFormat_G8R8_G8B8un = 120,
  o3dFormat_BC_BC4_TYPELESS = 121,
  o3dFormat_BC_BC4_UNORM = 122,
  o3dFormat_BC_BC4_SNORM = 123,
  o3dFormat_BC_BC5_TYPELESS = 124,
  o3dFormat_BC_BC5_UNORM = 125,
  o3dFormat_BC_BC5_SNORM = 126,
  o3dFormat_BC_BC6_TYPELESS = 127,
  o3dFormat_BC_BC6_UF16 = 128,
  o3dFormat_BC_BC6_SF16 = 129,
  o3dFormat_BC_BC7_TYPELESS = 130,
  o3dFormat_BC_BC7_UNORM = 131,
  o3dFormat_BC_BC7_UNORM_SRGB = 132,
  o3dFormat_D32fS8u_In32 = 133,
};

constexpr uint32_t kO3dFormatCount = 134;

// Component type a vertex element feeds a shader input with (the numbers of a
// shader input signature: 1 unsigned, 2 signed, 3 float).
enum o3dComponentType : uint8_t {
  o3dComponent_Unknown = 0,
  o3dComponent_Unsigned = 1,
  o3dComponent_Signed = 2,
  o3dComponent_Float = 3,
};

struct o3dFormatInfo {
  const char* name;
  uint8_t blockWidthLog2;
  uint8_t blockHeightLog2;
  uint8_t bytesPerBlock;
  uint32_t viewFormat;      // device format for views; 0 = none
  uint32_t resourceFormat;  // device format for texture resources
};

// The table row of a value; "Unknown"'s row for values outside the table.
const o3dFormatInfo& o3dGetFormatInfo(uint32_t format);
inline const char* o3dFormatName(uint32_t format) { return o3dGetFormatInfo(format).name; }
inline uint32_t o3dFormatViewFormat(uint32_t format) { return o3dGetFormatInfo(format).viewFormat; }
inline uint32_t o3dFormatResourceFormat(uint32_t format) { return o3dGetFormatInfo(format).resourceFormat; }
inline uint32_t o3dFormatBytesPerBlock(uint32_t format) { return o3dGetFormatInfo(format).bytesPerBlock; }
// Looks a format up by its exact name; false when no row carries it.
bool o3dFormatFromName(const char* name, o3dFormat* out);

// The readable format a shader view of a depth format uses (20 -> 21,
// 40 -> 41, 45 -> 46, 55 -> 56); other device formats are returned unchanged.
uint32_t o3dShaderViewFormat(uint32_t viewFormat);

// Index data: 49 "R16u_In16" holds 2-byte indices, every other value 4-byte.
uint32_t o3dIndexSize(uint32_t format);
uint32_t o3dIndexDeviceFormat(uint32_t format);

// Vertex element formats input layouts accept: the device input format and
// the component type of the shader input the element must meet. False for
// every other format.
bool o3dVertexElementFormat(uint32_t format, uint32_t* inputFormat, o3dComponentType* componentType);

// Blocks across a level of width w at mip level m: max(1, w >> (log2 block
// width + m)); the shift truncates. Shifts of 32 or more give 1.
uint32_t o3dBlocksAcross(uint32_t format, uint32_t width, uint32_t mip);
uint32_t o3dBlocksDown(uint32_t format, uint32_t height, uint32_t mip);
// Bytes of one level of one face of a surface of the given size.
uint64_t o3dSurfaceSize(uint32_t format, uint32_t width, uint32_t height);
// Bytes of a 1D, 2D (faces 1) or cube (faces 6) texture over `levels` mips.
uint64_t o3dTextureSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces);
// Bytes of a volume texture: block geometry is not applied.
uint64_t o3dVolumeSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels);
// Number of levels of a full mip chain for sizes up to n (significant bits).
uint32_t o3dFullMipChainLength(uint32_t n);
