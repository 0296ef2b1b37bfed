// Plain values of the recording graphics device: result codes, format and
// enumeration numbers and the description records its calls take. The
// numbers are the ones the engine's graphics layer passes (device format
// numbers, topology 32 + n, usage and bind bits); the names are this stand-in's
// own. Values only: usable from any thread.
#pragma once

#include <cstdint>

namespace sd3d {

using Result = int32_t;

constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kFail = static_cast<Result>(0x80004005u);
constexpr Result kNoInterface = static_cast<Result>(0x80004002u);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kInvalidArg = static_cast<Result>(0x80070057u);
constexpr Result kErrorInvalidCall = static_cast<Result>(0x887A0001u);
constexpr Result kErrorNotFound = static_cast<Result>(0x887A0002u);
constexpr Result kErrorMoreData = static_cast<Result>(0x887A0003u);
constexpr Result kErrorDeviceRemoved = static_cast<Result>(0x887A0005u);
constexpr Result kErrorDeviceHung = static_cast<Result>(0x887A0006u);
constexpr Result kStatusModeChangeInProgress = static_cast<Result>(0x087A0008u);

inline bool Succeeded(Result r) { return r >= 0; }

// Device format numbers used by name in the stand-in (the full range 0-132
// is accepted; see sd3d_format.h for sizes).
enum Format : uint32_t {
  kFormatUnknown = 0,
  kFormatR32G32B32A32Float = 2,
  kFormatR32G32B32Float = 6,
  kFormatR16G16B16A16Float = 10,
  kFormatR32G32Float = 16,
  kFormatD32FloatS8X24Uint = 20,
  kFormatR8G8B8A8Typeless = 27,
  kFormatR8G8B8A8Unorm = 28,
  kFormatR8G8B8A8Uint = 30,
  kFormatR8G8B8A8Sint = 32,
  kFormatR32Typeless = 39,
  kFormatD32Float = 40,
  kFormatR32Float = 41,
  kFormatR32Uint = 42,
  kFormatR24G8Typeless = 44,
  kFormatD24UnormS8Uint = 45,
  kFormatR24UnormX8Typeless = 46,
  kFormatD16Unorm = 55,
  kFormatR16Unorm = 56,
  kFormatR16Uint = 57,
  kFormatBC1Typeless = 70,
  kFormatBC1Unorm = 71,
  kFormatB8G8R8A8Unorm = 87,
  kFormatB8G8R8A8Typeless = 90,
};

enum FeatureLevel : uint32_t {
  kFeatureLevel9_1 = 0x9100,
  kFeatureLevel9_2 = 0x9200,
  kFeatureLevel9_3 = 0x9300,
  kFeatureLevel10_0 = 0xA000,
  kFeatureLevel10_1 = 0xA100,
  kFeatureLevel11_0 = 0xB000,
};

enum Usage : uint32_t { kUsageDefault = 0, kUsageImmutable = 1, kUsageDynamic = 2, kUsageStaging = 3 };

enum BindFlags : uint32_t {
  kBindVertexBuffer = 0x1,
  kBindIndexBuffer = 0x2,
  kBindConstantBuffer = 0x4,
  kBindShaderResource = 0x8,
  kBindStreamOutput = 0x10,
  kBindRenderTarget = 0x20,
  kBindDepthStencil = 0x40,
  kBindUnorderedAccess = 0x80,
};

enum CpuAccess : uint32_t { kCpuAccessWrite = 0x10000, kCpuAccessRead = 0x20000 };

enum MiscFlags : uint32_t {
  kMiscGenerateMips = 0x1,
  kMiscTextureCube = 0x4,
  kMiscBufferStructured = 0x40,
};

enum MapType : uint32_t {
  kMapRead = 1,
  kMapWrite = 2,
  kMapReadWrite = 3,
  kMapWriteDiscard = 4,
  kMapWriteNoOverwrite = 5,
};

enum ClearFlags : uint32_t { kClearDepth = 1, kClearStencil = 2 };

// Topologies: 1 point list, 2 line list, 3 line strip, 4 triangle list,
// 5 triangle strip, 33-64 patch lists of 1-32 control points.
enum Topology : uint32_t {
  kTopologyUndefined = 0,
  kTopologyPointList = 1,
  kTopologyLineList = 2,
  kTopologyLineStrip = 3,
  kTopologyTriangleList = 4,
  kTopologyTriangleStrip = 5,
  kTopologyPatchList1 = 33,
  kTopologyPatchList32 = 64,
};

enum ViewDimension : uint32_t {
  kViewUnknown = 0,
  kViewBuffer = 1,
  kViewTexture1D = 2,
  kViewTexture2D = 4,
  kViewTexture2DArray = 5,
  kViewTexture2DMs = 6,
  kViewTexture3D = 8,
  kViewTextureCube = 9,
  kViewBufferEx = 11,  // shader views of structured buffers
};

enum ScanlineOrder : uint32_t {
  kScanlineUnspecified = 0,
  kScanlineProgressive = 1,
  kScanlineUpperFieldFirst = 2,
  kScanlineLowerFieldFirst = 3,
};

constexpr uint32_t kEnumModesInterlaced = 1;
constexpr uint32_t kSwapChainFlagAllowModeSwitch = 2;
constexpr uint32_t kUsageRenderTargetOutput = 0x20;
constexpr uint32_t kSwapEffectSequential = 1;
constexpr uint32_t kSdkVersion = 7;
constexpr uint32_t kDriverTypeUnknown = 0;
constexpr uint32_t kFeatureD3D10XHardwareOptions = 4;

enum QueryKind : uint32_t { kQueryEvent = 0, kQueryOcclusion = 1, kQueryTimestamp = 2, kQueryTimestampDisjoint = 3 };

struct Rational {
  uint32_t numerator;
  uint32_t denominator;
};

// A display mode (28 bytes).
struct ModeDesc {
  uint32_t width;
  uint32_t height;
  Rational refreshRate;
  uint32_t format;
  uint32_t scanlineOrdering;
  uint32_t scaling;
};
static_assert(sizeof(ModeDesc) == 28);

struct SampleDesc {
  uint32_t count;
  uint32_t quality;
};

struct SwapChainDesc {
  ModeDesc bufferDesc;
  SampleDesc sampleDesc;
  uint32_t bufferUsage;
  uint32_t bufferCount;
  void* outputWindow;
  int32_t windowed;
  uint32_t swapEffect;
  uint32_t flags;
};

struct AdapterDesc {
  char16_t description[128];
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subSysId;
  uint32_t revision;
  uint64_t dedicatedVideoMemory;
  uint64_t dedicatedSystemMemory;
  uint64_t sharedSystemMemory;
  uint32_t luidLow;
  int32_t luidHigh;
};

struct OutputDesc {
  char16_t deviceName[32];
  int32_t desktopLeft, desktopTop, desktopRight, desktopBottom;
  int32_t attachedToDesktop;
  uint32_t rotation;
  intptr_t monitor;
};

struct BufferDesc {
  uint32_t byteWidth;
  uint32_t usage;
  uint32_t bindFlags;
  uint32_t cpuAccessFlags;
  uint32_t miscFlags;
  uint32_t structureByteStride;
};

struct Texture2DDesc {
  uint32_t width;
  uint32_t height;
  uint32_t mipLevels;
  uint32_t arraySize;
  uint32_t format;
  SampleDesc sampleDesc;
  uint32_t usage;
  uint32_t bindFlags;
  uint32_t cpuAccessFlags;
  uint32_t miscFlags;
};

struct Texture3DDesc {
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t mipLevels;
  uint32_t format;
  uint32_t usage;
  uint32_t bindFlags;
  uint32_t cpuAccessFlags;
  uint32_t miscFlags;
};

struct SubresourceData {
  const void* sysMem;
  uint32_t sysMemPitch;
  uint32_t sysMemSlicePitch;
};

struct MappedSubresource {
  void* data;
  uint32_t rowPitch;
  uint32_t depthPitch;
};

struct Box {
  uint32_t left, top, front, right, bottom, back;
};

// One view description for every view kind: which fields count depends on
// the dimension (mip slice for target and unordered-access views; most
// detailed mip and level count for shader views; first slice and slice count
// for arrays and volumes; first element and element count for buffer views).
struct ViewDesc {
  uint32_t format;
  uint32_t dimension;
  uint32_t mipSlice;
  uint32_t mostDetailedMip;
  uint32_t mipLevels;
  uint32_t firstSlice;
  uint32_t sliceCount;
  uint32_t firstElement = 0;
  uint32_t elementCount = 0;
};

struct RenderTargetBlendDesc {
  int32_t blendEnable;
  uint32_t srcBlend, destBlend, blendOp;
  uint32_t srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  uint8_t renderTargetWriteMask;
};

struct BlendDesc {
  int32_t alphaToCoverageEnable;
  int32_t independentBlendEnable;
  RenderTargetBlendDesc renderTarget[8];
};

struct StencilOpDesc {
  uint32_t failOp, depthFailOp, passOp, func;
};

struct DepthStencilDesc {
  int32_t depthEnable;
  uint32_t depthWriteMask;
  uint32_t depthFunc;
  int32_t stencilEnable;
  uint8_t stencilReadMask;
  uint8_t stencilWriteMask;
  StencilOpDesc frontFace;
  StencilOpDesc backFace;
};

struct RasterizerDesc {
  uint32_t fillMode;
  uint32_t cullMode;
  int32_t frontCounterClockwise;
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
  int32_t depthClipEnable;
  int32_t scissorEnable;
  int32_t multisampleEnable;
  int32_t antialiasedLineEnable;
};

struct SamplerDesc {
  uint32_t filter;
  uint32_t addressU, addressV, addressW;
  float mipLodBias;
  uint32_t maxAnisotropy;
  uint32_t comparisonFunc;
  float borderColor[4];
  float minLod;
  float maxLod;
};

constexpr uint32_t kInputPerVertex = 0;
constexpr uint32_t kInputPerInstance = 1;

struct InputElementDesc {
  const char* semanticName;
  uint32_t semanticIndex;
  uint32_t format;
  uint32_t inputSlot;
  uint32_t alignedByteOffset;
  uint32_t inputSlotClass;
  uint32_t instanceDataStepRate;
};

struct QueryDesc {
  uint32_t query;
  uint32_t miscFlags;
};

struct Viewport {
  float topLeftX, topLeftY, width, height, minDepth, maxDepth;
};

struct Rect {
  int32_t left, top, right, bottom;
};

struct HardwareOptions {
  int32_t computeShadersPlusRawAndStructuredBuffersViaShader4x;
};

}  // namespace sd3d
