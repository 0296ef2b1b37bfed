/*
 * Implements a Direct3D 11 style device that checks, creates and records objects. A create call
 * turns its arguments into a text, asks Gate for a scripted or device-removed result, checks the
 * description, constructs the object and ends in Finish, which fills the out pointer and logs the
 * call. The four view methods share CreateView and the three shader methods share CreateShader.
 * The device counts its live children and outlives its last reference until they are gone.
 * CreateDevice picks the feature level that later limits texture sizes and compute shaders, and
 * gives the device its immediate context.
 */
#include "platform/d3d11/sd3d_device.h"

#include <strings.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_format.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_renderer_kernels.h"

namespace sd3d {
namespace {

// Resources larger than this are refused.
constexpr uint64_t kMaxResourceBytes = uint64_t{1} << 31;

// The thresholds are tested from the highest level down, so the first match is the largest size
// the level allows. A level below 9.3 falls through to 2048.
uint32_t MaxTextureSize(uint32_t level) {
  if (level >= kFeatureLevel11_0) return 16384;
  if (level >= kFeatureLevel10_0) return 8192;
  if (level >= kFeatureLevel9_3) return 4096;
  return 2048;
}

// Counts the significant bits of n, which equals the number of mip levels from size n down to 1.
// For 256 the loop runs nine times (256, 128, ... 1), and for 300 also nine, as halving rounds
// down. Zero gives 0.
uint32_t FullChain(uint32_t n) {
  uint32_t bits = 0;
  for (; n != 0; n >>= 1) ++bits;
  return bits;
}

// Component type a vertex input format feeds: 1 unsigned, 2 signed, 3 float.
uint8_t ComponentTypeOf(uint32_t format) {
  static const uint32_t kUnsigned[] = {3, 7, 12, 17, 25, 30, 36, 42, 50, 57, 62};
  static const uint32_t kSigned[] = {4, 8, 14, 18, 32, 38, 43, 52, 59, 64};
  for (uint32_t f : kUnsigned) {
    if (f == format) return 1;
  }
  for (uint32_t f : kSigned) {
    if (f == format) return 2;
  }
  // A format in neither list counts as float, so a new integer format must be added to one of the
  // lists or CreateInputLayout will report a mismatch for it.
  return 3;
}

// Tells whether a resource of this format may be bound as depth. The listed typeless families
// qualify as well as true depth formats, because CreateTexture2D refuses a shader binding on a
// true depth format and a texture that is both has to be typeless.
bool DepthCapable(uint32_t format) {
  const FormatLayout& l = GetFormatLayout(format);
  return l.depth || (l.typeless && (l.family == 19 || l.family == 39 || l.family == 44 || l.family == 53));
}

// Usage and CPU-access rules shared by buffers and textures; null when valid.
const char* CheckUsage(uint32_t usage, uint32_t bind, uint32_t cpu, bool hasInitial) {
  // The message returned is a string literal, so callers can keep the pointer and append it to
  // their report without owning it. Each usage has its own rule for the CPU flags, and only the
  // first broken rule is named.
  switch (usage) {
    case kUsageDefault:
      return cpu == 0 ? nullptr : "default usage with CPU access";
    case kUsageImmutable:
      if (!hasInitial) return "immutable resource without initial data";
      return cpu == 0 ? nullptr : "immutable usage with CPU access";
    case kUsageDynamic:
      // The comparison is exact: write access combined with read access is refused, and so is no
      // access at all.
      if (cpu != kCpuAccessWrite) return "dynamic usage needs CPU write access only";
      return (bind & (kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess)) == 0
                 ? nullptr
                 : "dynamic resource bound as target";
    case kUsageStaging:
      if (bind != 0) return "staging resource with bind flags";
      return cpu != 0 ? nullptr : "staging resource without CPU access";
    default:
      return "unknown usage";
  }
}

}  // namespace

// The adapter must not be null, since it is referenced here. The reference is held until the
// destructor because later calls still read the adapter's setup, for instance for compute support
// and the sample count limit.
Device::Device(Recorder& recorder, Adapter* adapter, uint32_t featureLevel)
    : Object(recorder, ObjectKind::Device, nullptr), adapter_(adapter), featureLevel_(featureLevel) {
  adapter_->AddRef();
  // The renderer's built-in effects draw with these kernels on this device.
  RegisterRendererKernels();
}

// Runs only once the last child is gone, so the adapter stays referenced for as long as an object
// of this device lives.
Device::~Device() { adapter_->Release(); }

// Handles the end of the outside references, which is not always the end of the device. Deletion
// happens here when no children remain, and otherwise in ChildDestroyed when the last one goes.
void Device::OnLastRelease() {
  DeviceContext* immediate = immediate_;
  // The member is cleared before the release so that nothing reached from the release can hand out
  // the context through GetImmediateContext. Dropping the device's own reference first also keeps
  // the context out of the live-object report, unless the application still holds it.
  immediate_ = nullptr;
  if (immediate != nullptr) immediate->Release();
  if (children_.load() != 0) {
    std::string text = Label() + " released with live objects:";
    for (const std::string& label : GetRecorder().LiveObjectLabels(this)) text += " " + label;
    GetRecorder().Report(Rule::LiveObjectsAtRelease, text);
  }
  // Set only after the immediate context was released. If it were set earlier, the destruction of
  // that context could bring the count to zero in ChildDestroyed and delete the device while this
  // method is still running.
  released_.store(true);
  // The device stays until its last object is gone.
  if (children_.load() == 0) delete this;
}

void Device::ChildDestroyed() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last child. While
  // released_ is false the device is still referenced from outside and must survive with no
  // children. Callers must not touch the device after this call.
  if (children_.fetch_sub(1) == 1 && released_.load()) delete this;
}

uint32_t Device::LiveChildren() const {
  const uint32_t n = children_.load();
  // The immediate context is itself counted as a child, but the device owns it, so it is left out.
  // With a count of 3 and the context present the result is 2. The test for n > 0 keeps the
  // unsigned subtraction from wrapping.
  return immediate_ != nullptr && n > 0 ? n - 1 : n;
}

// Decides whether a call may go on before its own work is done. A scripted result is taken first
// and returned as it is, so a scripted success lets the call proceed even when a removal reason is
// set. Without a script, a removed device fails the call.
Result Device::Gate(Call call) {
  Result scripted = kOk;
  if (GetRecorder().TakeScripted(call, &scripted)) return scripted;
  if (GetRecorder().RemovedReason() != 0) return kErrorDeviceRemoved;
  return kOk;
}

// Common exit of the create methods. On success it passes the new object's reference to the
// caller, and on failure it sets the out pointer to null if there is one. Callers with no object
// name T explicitly, since it cannot be deduced from a nullptr argument.
template <typename T>
Result Device::Finish(Call call, Result result, T* object, T** out, std::string text) {
  if (Succeeded(result) && object != nullptr) {
    // The label is added before the text is moved into the log, so the record names the object the
    // call produced.
    text += " -> " + object->Label();
    *out = object;
  } else if (out != nullptr) {
    *out = nullptr;
  }
  // A failed call logs id 0 in place of an object id.
  GetRecorder().Log(0, call, result, {object != nullptr && Succeeded(result) ? object->Id() : 0u}, std::move(text));
  return result;
}

Result Device::CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) {
  const Call call = Call::CreateBuffer;
  // Null arguments are refused before Gate, so such a call does not use up a scripted result. The
  // log still gets an entry through Finish.
  if (desc == nullptr || out == nullptr) return Finish<Buffer>(call, kInvalidArg, nullptr, out, "CreateBuffer(null)");
  std::string text = FormatText("CreateBuffer(%u bytes, usage %u, bind 0x%x, cpu 0x%x, misc 0x%x, stride %u%s)",
                                desc->byteWidth, desc->usage, desc->bindFlags, desc->cpuAccessFlags, desc->miscFlags,
                                desc->structureByteStride, initial != nullptr ? ", data" : "");
  // Gate comes before the checks, so a scripted failure or a removed device is returned without a
  // rule report about the description.
  Result result = Gate(call);
  if (!Succeeded(result)) return Finish<Buffer>(call, result, nullptr, out, text);
  // Checks are chained on problem being null, so the first failure is the one reported and later
  // checks can rely on earlier ones having passed.
  const char* problem = CheckUsage(desc->usage, desc->bindFlags, desc->cpuAccessFlags, initial != nullptr);
  if (problem == nullptr && desc->byteWidth == 0) problem = "zero byte width";
  // A constant buffer may carry no other bind flag. A width of 100 leaves a remainder of 4 when
  // divided by 16 and is refused, while 112 passes; 65536 itself is still allowed.
  if (problem == nullptr && (desc->bindFlags & kBindConstantBuffer) != 0 &&
      (desc->bindFlags != kBindConstantBuffer || desc->byteWidth % 16 != 0 || desc->byteWidth > 65536)) {
    problem = "constant buffer not a multiple of 16 bytes up to 65536, or bound otherwise too";
  }
  // The zero stride is tested first because the remainder would otherwise divide by zero. A width
  // of 100 with a stride of 12 leaves 4 bytes over and is refused; 96 passes.
  if (problem == nullptr && (desc->miscFlags & kMiscBufferStructured) != 0 &&
      (desc->structureByteStride == 0 || desc->byteWidth % desc->structureByteStride != 0)) {
    problem = "structured buffer with a bad stride";
  }
  if (problem == nullptr && desc->byteWidth > kMaxResourceBytes) problem = "buffer larger than 2 GiB";
  if (problem != nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem);
    return Finish<Buffer>(call, kInvalidArg, nullptr, out, text);
  }
  Buffer* buffer = new Buffer(GetRecorder(), this, *desc);
  if (!buffer->Allocate(desc->byteWidth, 1, 1)) {
    // The object exists already but has no storage, so it is dropped through its reference count
    // instead of being handed out.
    buffer->Release();
    return Finish<Buffer>(call, kOutOfMemory, nullptr, out, text);
  }
  // Copies the full byteWidth, so the caller's memory must hold at least that many bytes. The
  // pitch fields play no part for a buffer.
  if (initial != nullptr && initial->sysMem != nullptr) std::memcpy(buffer->Bytes(), initial->sysMem, desc->byteWidth);
  return Finish(call, kOk, buffer, out, text);
}

Result Device::CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) {
  const Call call = Call::CreateTexture2D;
  if (desc == nullptr || out == nullptr) {
    return Finish<Texture2D>(call, kInvalidArg, nullptr, out, "CreateTexture2D(null)");
  }
  std::string text = FormatText(
      "CreateTexture2D(%ux%u, levels %u, slices %u, format %u, samples %u, usage %u, bind 0x%x, cpu 0x%x, "
      "misc 0x%x%s)",
      desc->width, desc->height, desc->mipLevels, desc->arraySize, desc->format, desc->sampleDesc.count, desc->usage,
      desc->bindFlags, desc->cpuAccessFlags, desc->miscFlags, initial != nullptr ? ", data" : "");
  Result result = Gate(call);
  if (!Succeeded(result)) return Finish<Texture2D>(call, result, nullptr, out, text);
  // A copy is taken because a level count of 0 is replaced below. The texture is built from the
  // adjusted copy, and the caller's description stays as it was.
  Texture2DDesc d = *desc;
  const uint32_t maxSize = MaxTextureSize(featureLevel_);
  const char* problem = CheckUsage(d.usage, d.bindFlags, d.cpuAccessFlags, initial != nullptr);
  if (problem == nullptr && !IsSupportedFormat(d.format)) problem = "unsupported format";
  if (problem == nullptr && (d.width == 0 || d.height == 0 || d.width > maxSize || d.height > maxSize)) {
    problem = "size outside the feature level's range";
  }
  if (problem == nullptr && (d.arraySize == 0 || d.arraySize > 2048)) problem = "bad array size";
  // The array size must be a multiple of six, so 12 slices are accepted as well as 6.
  if (problem == nullptr && (d.miscFlags & kMiscTextureCube) != 0 && (d.arraySize % 6 != 0 || d.width != d.height)) {
    problem = "cube texture that is not square or not six faces";
  }
  // The chain follows the larger side: a 256x64 texture has 9 levels, because the shorter side
  // stays at 1 while the longer one keeps halving.
  const uint32_t chain = FullChain(std::max(d.width, d.height));
  if (problem == nullptr && d.mipLevels > chain) problem = "more levels than the size allows";
  // Zero asks for the full chain. It is resolved before the sample check below, so a 256x256
  // texture with 4 samples and 0 levels becomes one with 9 levels and is refused; a multisampled
  // texture has to ask for 1 level.
  if (d.mipLevels == 0) d.mipLevels = chain;
  if (problem == nullptr && (d.sampleDesc.count == 0 || (d.sampleDesc.count > 1 && d.mipLevels != 1))) {
    problem = "bad sample count";
  }
  const FormatLayout& layout = GetFormatLayout(d.format);
  // This one condition covers two cases: a format that cannot hold depth, and a texture bound as
  // both depth and render target.
  if (problem == nullptr && (d.bindFlags & kBindDepthStencil) != 0 &&
      (!DepthCapable(d.format) || (d.bindFlags & kBindRenderTarget) != 0)) {
    problem = "depth binding of a format without depth";
  }
  if (problem == nullptr && (d.bindFlags & kBindRenderTarget) != 0 && (layout.depth || layout.blockSize != 1)) {
    problem = "render-target binding of a depth or block format";
  }
  // Sampling a depth texture takes a typeless resource format, which DepthCapable accepts for
  // depth binding, with the concrete formats named in the views.
  if (problem == nullptr && layout.depth && (d.bindFlags & kBindShaderResource) != 0) {
    problem = "shader binding of a depth format (use its typeless family)";
  }
  // Counts the top mip level only, times slices and samples. At 4 bytes a texel a 16384x16384
  // texture takes 1 GiB, so two slices exactly reach the limit and pass, while three are refused.
  if (problem == nullptr &&
      RowBytes(d.format, d.width) * BlockRows(d.format, d.height) * d.arraySize * d.sampleDesc.count >
          kMaxResourceBytes) {
    problem = "texture larger than 2 GiB";
  }
  if (problem != nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem);
    return Finish<Texture2D>(call, kInvalidArg, nullptr, out, text);
  }
  Texture2D* texture = new Texture2D(GetRecorder(), this, d);
  if (!texture->Allocate(d.width, d.height, 1)) {
    texture->Release();
    return Finish<Texture2D>(call, kOutOfMemory, nullptr, out, text);
  }
  if (initial != nullptr) {
    // The caller's array must have one entry for each subresource, in the order the texture
    // numbers them, because it is indexed with no count to check against.
    for (uint32_t s = 0; s < texture->SubresourceCount(); ++s) {
      const SubresourceLayout& l = texture->Layout(s);
      const uint64_t row = RowBytes(d.format, l.width);
      // An entry with no memory, or with a pitch shorter than one row of this level, is skipped
      // and the remaining subresources are still filled.
      if (initial[s].sysMem == nullptr || initial[s].sysMemPitch < row) continue;
      // Rows are copied one by one because the source pitch and the stored pitch may differ. Only
      // the bytes of the row itself are copied, not the padding. The offsets are widened to 64
      // bits so that row times pitch cannot wrap.
      for (uint32_t r = 0; r < l.rows; ++r) {
        std::memcpy(texture->SubresourceBytes(s) + uint64_t{r} * l.rowPitch,
                    static_cast<const uint8_t*>(initial[s].sysMem) + uint64_t{r} * initial[s].sysMemPitch, row);
      }
    }
  }
  return Finish(call, kOk, texture, out, text);
}

Result Device::CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) {
  const Call call = Call::CreateTexture3D;
  if (desc == nullptr || out == nullptr) {
    return Finish<Texture3D>(call, kInvalidArg, nullptr, out, "CreateTexture3D(null)");
  }
  std::string text = FormatText("CreateTexture3D(%ux%ux%u, levels %u, format %u, usage %u, bind 0x%x, cpu 0x%x)",
                                desc->width, desc->height, desc->depth, desc->mipLevels, desc->format, desc->usage,
                                desc->bindFlags, desc->cpuAccessFlags);
  Result result = Gate(call);
  if (!Succeeded(result)) return Finish<Texture3D>(call, result, nullptr, out, text);
  Texture3DDesc d = *desc;
  // The same limit applies to all three sides, depth included.
  const uint32_t maxExtent = featureLevel_ >= kFeatureLevel10_0 ? 2048 : 256;
  const char* problem = CheckUsage(d.usage, d.bindFlags, d.cpuAccessFlags, initial != nullptr);
  if (problem == nullptr && (!IsSupportedFormat(d.format) || GetFormatLayout(d.format).depth)) {
    problem = "unsupported format";
  }
  if (problem == nullptr && (d.width == 0 || d.height == 0 || d.depth == 0 || d.width > maxExtent ||
                             d.height > maxExtent || d.depth > maxExtent)) {
    problem = "size outside the feature level's range";
  }
  // Depth counts towards the chain too: 64x32x128 follows the 128 and has 8 levels.
  const uint32_t chain = FullChain(std::max({d.width, d.height, d.depth}));
  if (problem == nullptr && d.mipLevels > chain) problem = "more levels than the size allows";
  if (d.mipLevels == 0) d.mipLevels = chain;
  if (problem == nullptr && RowBytes(d.format, d.width) * BlockRows(d.format, d.height) * d.depth > kMaxResourceBytes) {
    problem = "texture larger than 2 GiB";
  }
  if (problem != nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem);
    return Finish<Texture3D>(call, kInvalidArg, nullptr, out, text);
  }
  Texture3D* texture = new Texture3D(GetRecorder(), this, d);
  if (!texture->Allocate(d.width, d.height, d.depth)) {
    texture->Release();
    return Finish<Texture3D>(call, kOutOfMemory, nullptr, out, text);
  }
  return Finish(call, kOk, texture, out, text);
}

// Shared body of the four view methods. The kind selects the bind flag required, the checks that
// apply and the class constructed. It ends in Finish, so on failure the caller's view pointer is
// set to null.
Result Device::CreateView(Call call, ObjectKind kind, Resource* resource, const ViewDesc* desc, View** out) {
  std::string text = std::string(CallName(call)) + "(" + LabelOf(resource);
  if (desc != nullptr) {
    text += FormatText(", format %u, dimension %u, mip %u, mips %u+%u, slices %u+%u", desc->format, desc->dimension,
                       desc->mipSlice, desc->mostDetailedMip, desc->mipLevels, desc->firstSlice, desc->sliceCount);
  }
  text += ")";
  Result result = Gate(call);
  if (!Succeeded(result) || resource == nullptr) {
    return Finish<View>(call, Succeeded(result) ? kInvalidArg : result, nullptr, out, text);
  }
  ViewDesc d{};
  // Without a description the view covers the whole resource in the resource's own format: all
  // levels and all slices from the first. The remaining fields stay zero from the initializer.
  if (desc != nullptr) {
    d = *desc;
  } else {
    d.format = resource->Format();
    d.dimension = resource->Kind() == ObjectKind::Texture3D ? kViewTexture3D
                  : resource->Kind() == ObjectKind::Buffer  ? kViewBuffer
                  : resource->Slices() > 1                  ? kViewTexture2DArray
                                                            : kViewTexture2D;
    d.mipLevels = resource->Levels();
    d.sliceCount = resource->Slices();
  }
  // Depth stencil is the fallback of this chain, so a new view kind needs its own branch here or
  // it will be checked against the depth binding.
  const uint32_t needBind = kind == ObjectKind::ShaderResourceView    ? kBindShaderResource
                            : kind == ObjectKind::RenderTargetView    ? kBindRenderTarget
                            : kind == ObjectKind::UnorderedAccessView ? kBindUnorderedAccess
                                                                      : kBindDepthStencil;
  const bool isBuffer = resource->Kind() == ObjectKind::Buffer;
  const char* problem = nullptr;
  if ((resource->BindFlags() & needBind) == 0) problem = "resource not bound for this view";
  if (problem == nullptr && !isBuffer && !IsViewCompatible(resource->Format(), d.format)) {
    problem = "view format does not fit the resource format";
  }
  // The range check applies only to a description given by the caller. The derived one leaves
  // elementCount at 0, which would fail it.
  if (problem == nullptr && isBuffer && desc != nullptr) {
    // Typed views count elements of the view format; extended views count
    // structures of the buffer's stride.
    const Buffer* buffer = static_cast<const Buffer*>(resource);
    // A dimension that is neither of the two buffer kinds gets unit 0 and is refused below.
    const uint64_t unit = d.dimension == kViewBufferEx ? buffer->Desc().structureByteStride
                          : d.dimension == kViewBuffer ? GetFormatLayout(d.format).bytesPerBlock
                                                       : 0;
    if (unit == 0 || (d.dimension == kViewBufferEx && (buffer->Desc().miscFlags & kMiscBufferStructured) == 0)) {
      // The sum is done in 64 bits so that a large first element cannot wrap round. With a 16-byte
      // unit, first element 4 and count 4 end at byte 128, so a 128-byte buffer passes and a
      // 112-byte one fails.
      problem = "buffer view of a format or buffer that has no element size";
    } else if (d.elementCount == 0 || (uint64_t{d.firstElement} + d.elementCount) * unit > buffer->Desc().byteWidth) {
      problem = "element range outside the buffer";
    }
  }
  if (problem == nullptr && !isBuffer && (d.dimension == kViewBuffer || d.dimension == kViewBufferEx)) {
    problem = "buffer view of a texture";
  }
  // A typeless texture needs a description that names a depth format, since the default would copy
  // the resource's typeless one.
  if (problem == nullptr && kind == ObjectKind::DepthStencilView && !GetFormatLayout(d.format).depth) {
    problem = "depth view of a format without depth";
  }
  if (problem == nullptr && kind != ObjectKind::ShaderResourceView && !isBuffer && d.mipSlice >= resource->Levels()) {
    problem = "mip slice outside the resource";
  }
  if (problem == nullptr && kind == ObjectKind::ShaderResourceView && !isBuffer &&
      (d.mipLevels == 0 || d.mostDetailedMip + d.mipLevels > resource->Levels())) {
    problem = "mip range outside the resource";
  }
  if (problem == nullptr && d.dimension == kViewTexture2DArray &&
      (d.sliceCount == 0 || d.firstSlice + d.sliceCount > resource->Slices())) {
    problem = "slice range outside the resource";
  }
  if (problem != nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem);
    return Finish<View>(call, kInvalidArg, nullptr, out, text);
  }
  // One branch runs for the kind passed in. The public wrappers cast the returned View down to the
  // matching class, so the kind and the class constructed here must stay in step with those casts.
  View* view = nullptr;
  if (kind == ObjectKind::ShaderResourceView) view = new ShaderResourceView(GetRecorder(), kind, this, resource, d);
  if (kind == ObjectKind::RenderTargetView) view = new RenderTargetView(GetRecorder(), kind, this, resource, d);
  if (kind == ObjectKind::DepthStencilView) view = new DepthStencilView(GetRecorder(), kind, this, resource, d);
  if (kind == ObjectKind::UnorderedAccessView) view = new UnorderedAccessView(GetRecorder(), kind, this, resource, d);
  return Finish(call, kOk, view, out, text);
}

Result Device::CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** out) {
  View* view = nullptr;
  const Result r = CreateView(Call::CreateUnorderedAccessView, ObjectKind::UnorderedAccessView, resource, desc, &view);
  // The cast relies on the kind passed just above. After a failure view is null, so the caller's
  // pointer becomes null too.
  if (out != nullptr) *out = static_cast<UnorderedAccessView*>(view);
  return r;
}

Result Device::CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** out) {
  View* view = nullptr;
  const Result r = CreateView(Call::CreateShaderResourceView, ObjectKind::ShaderResourceView, resource, desc, &view);
  if (out != nullptr) *out = static_cast<ShaderResourceView*>(view);
  return r;
}

Result Device::CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** out) {
  View* view = nullptr;
  const Result r = CreateView(Call::CreateRenderTargetView, ObjectKind::RenderTargetView, resource, desc, &view);
  if (out != nullptr) *out = static_cast<RenderTargetView*>(view);
  return r;
}

Result Device::CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** out) {
  View* view = nullptr;
  const Result r = CreateView(Call::CreateDepthStencilView, ObjectKind::DepthStencilView, resource, desc, &view);
  if (out != nullptr) *out = static_cast<DepthStencilView*>(view);
  return r;
}

Result Device::CreateBlendState(const BlendDesc* desc, BlendState** out) {
  const Call call = Call::CreateBlendState;
  if (desc == nullptr) return Finish<BlendState>(call, kInvalidArg, nullptr, out, "CreateBlendState(null)");
  std::string text =
      FormatText("CreateBlendState(a2c %d, independent %d", desc->alphaToCoverageEnable, desc->independentBlendEnable);
  bool valid = true;
  for (int i = 0; i < 8; ++i) {
    const RenderTargetBlendDesc& t = desc->renderTarget[i];
    text += FormatText(", [%d] %d %u %u %u %u %u %u mask %u", i, t.blendEnable, t.srcBlend, t.destBlend, t.blendOp,
                       t.srcBlendAlpha, t.destBlendAlpha, t.blendOpAlpha, t.renderTargetWriteMask);
    // Factors and operations are checked only where blending is enabled, so a disabled target may
    // hold zeros. All eight targets are checked whatever independentBlendEnable says: an enabled
    // target 5 with a source factor of 0 fails the whole description.
    if (t.blendEnable != 0 &&
        (t.srcBlend < 1 || t.srcBlend > 19 || t.destBlend < 1 || t.destBlend > 19 || t.blendOp < 1 || t.blendOp > 5 ||
         t.srcBlendAlpha < 1 || t.srcBlendAlpha > 19 || t.destBlendAlpha < 1 || t.destBlendAlpha > 19 ||
         t.blendOpAlpha < 1 || t.blendOpAlpha > 5)) {
      valid = false;
    }
  }
  text += ")";
  Result result = Gate(call);
  // A rule is reported only if Gate let the call through, so a scripted failure keeps its own
  // result and adds no report.
  if (Succeeded(result) && !valid) {
    GetRecorder().Report(Rule::InvalidArgument, text);
    result = kInvalidArg;
  }
  if (!Succeeded(result)) return Finish<BlendState>(call, result, nullptr, out, text);
  return Finish(call, kOk, new BlendState(GetRecorder(), this, *desc), out, text);
}

Result Device::CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) {
  const Call call = Call::CreateDepthStencilState;
  if (desc == nullptr) {
    return Finish<DepthStencilState>(call, kInvalidArg, nullptr, out, "CreateDepthStencilState(null)");
  }
  const StencilOpDesc& f = desc->frontFace;
  const StencilOpDesc& b = desc->backFace;
  std::string text = FormatText(
      "CreateDepthStencilState(depth %d, write %u, func %u, stencil %d, masks 0x%02x 0x%02x, front %u %u %u %u, "
      "back %u %u %u %u)",
      desc->depthEnable, desc->depthWriteMask, desc->depthFunc, desc->stencilEnable, desc->stencilReadMask,
      desc->stencilWriteMask, f.failOp, f.depthFailOp, f.passOp, f.func, b.failOp, b.depthFailOp, b.passOp, b.func);
  auto badOps = [](const StencilOpDesc& s) {
    return s.failOp < 1 || s.failOp > 8 || s.depthFailOp < 1 || s.depthFailOp > 8 || s.passOp < 1 || s.passOp > 8 ||
           s.func < 1 || s.func > 8;
  };
  // The depth function matters only with depth enabled, and the stencil operations of both faces
  // only with stencil enabled. The write mask must be 0 or 1 in either case.
  const bool valid = (desc->depthEnable == 0 || (desc->depthFunc >= 1 && desc->depthFunc <= 8)) &&
                     desc->depthWriteMask <= 1 && (desc->stencilEnable == 0 || (!badOps(f) && !badOps(b)));
  Result result = Gate(call);
  if (Succeeded(result) && !valid) {
    GetRecorder().Report(Rule::InvalidArgument, text);
    result = kInvalidArg;
  }
  if (!Succeeded(result)) return Finish<DepthStencilState>(call, result, nullptr, out, text);
  return Finish(call, kOk, new DepthStencilState(GetRecorder(), this, *desc), out, text);
}

Result Device::CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) {
  const Call call = Call::CreateRasterizerState;
  if (desc == nullptr) {
    return Finish<RasterizerState>(call, kInvalidArg, nullptr, out, "CreateRasterizerState(null)");
  }
  std::string text = FormatText("CreateRasterizerState(fill %u, cull %u, bias %d, slope %g, clip %d, scissor %d)",
                                desc->fillMode, desc->cullMode, desc->depthBias, desc->slopeScaledDepthBias,
                                desc->depthClipEnable, desc->scissorEnable);
  // Values start above zero, so a zero-filled description is refused and not treated as a default.
  const bool valid = desc->fillMode >= 2 && desc->fillMode <= 3 && desc->cullMode >= 1 && desc->cullMode <= 3;
  Result result = Gate(call);
  if (Succeeded(result) && !valid) {
    GetRecorder().Report(Rule::InvalidArgument, text);
    result = kInvalidArg;
  }
  if (!Succeeded(result)) return Finish<RasterizerState>(call, result, nullptr, out, text);
  return Finish(call, kOk, new RasterizerState(GetRecorder(), this, *desc), out, text);
}

Result Device::CreateSamplerState(const SamplerDesc* desc, SamplerState** out) {
  const Call call = Call::CreateSamplerState;
  if (desc == nullptr) return Finish<SamplerState>(call, kInvalidArg, nullptr, out, "CreateSamplerState(null)");
  std::string text = FormatText(
      "CreateSamplerState(filter %u, address %u %u %u, bias %g, anisotropy %u, compare %u, border %g %g %g "
      "%g, lod %g..%g)",
      desc->filter, desc->addressU, desc->addressV, desc->addressW, desc->mipLodBias, desc->maxAnisotropy,
      desc->comparisonFunc, desc->borderColor[0], desc->borderColor[1], desc->borderColor[2], desc->borderColor[3],
      desc->minLod, desc->maxLod);
  auto badAddress = [](uint32_t a) { return a < 1 || a > 5; };
  const bool anisotropic = desc->filter == 85 || desc->filter == 213;
  // The anisotropy range is enforced only for the two filters tested above, but the comparison
  // function must be 1 to 8 for every filter. A NaN in either LOD limit also fails, because its
  // comparison is false.
  const bool valid = !badAddress(desc->addressU) && !badAddress(desc->addressV) && !badAddress(desc->addressW) &&
                     (!anisotropic || (desc->maxAnisotropy >= 1 && desc->maxAnisotropy <= 16)) &&
                     desc->comparisonFunc >= 1 && desc->comparisonFunc <= 8 && desc->minLod <= desc->maxLod;
  Result result = Gate(call);
  if (Succeeded(result) && !valid) {
    GetRecorder().Report(Rule::InvalidArgument, text);
    result = kInvalidArg;
  }
  if (!Succeeded(result)) return Finish<SamplerState>(call, result, nullptr, out, text);
  return Finish(call, kOk, new SamplerState(GetRecorder(), this, *desc), out, text);
}

Result Device::CreateShader(Call call, uint8_t stage, const void* code, size_t size, Shader** out) {
  ShaderCode parsed;
  std::string error;
  // Parsing comes before Gate so that the logged text can name the kernel even when the call fails
  // for another reason. The outcome is acted on only after Gate.
  const bool ok = ParseShaderCode(code, size, &parsed, &error);
  std::string text =
      FormatText("%s(%zu bytes%s%s)", CallName(call), size, ok ? ", kernel " : "", ok ? parsed.kernel.c_str() : "");
  Result result = Gate(call);
  if (Succeeded(result) && (!ok || parsed.stage != stage)) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + (ok ? "shader code of another stage" : error));
    result = kInvalidArg;
  }
  // Level 11.0 and up always passes, level 10.x passes only if the adapter's setup has
  // computeOn10, and anything below 10.0 fails whatever that setting is.
  if (Succeeded(result) && stage == kStageCompute && featureLevel_ < kFeatureLevel11_0 &&
      (featureLevel_ < kFeatureLevel10_0 || !adapter_->Setup().computeOn10)) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": compute shaders need level 11.0 or compute on 10.x");
    result = kInvalidArg;
  }
  if (!Succeeded(result)) return Finish<Shader>(call, result, nullptr, out, text);
  // The bytecode is copied, so the caller may free its buffer once the call returns. The kernel
  // name is already in the text, which is why parsed can be moved away below.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size);
  const ObjectKind kind = stage == kStageVertex  ? ObjectKind::VertexShader
                          : stage == kStagePixel ? ObjectKind::PixelShader
                                                 : ObjectKind::ComputeShader;
  return Finish(call, kOk, new Shader(GetRecorder(), kind, this, std::move(parsed), std::move(copy)), out, text);
}

// The unnamed pointer argument is ignored. The out pointer is passed on without a cast, which
// compiles only because the stage-specific shader names are the same type as Shader.
Result Device::CreateVertexShader(const void* code, size_t size, void*, VertexShader** out) {
  return CreateShader(Call::CreateVertexShader, kStageVertex, code, size, out);
}

Result Device::CreatePixelShader(const void* code, size_t size, void*, PixelShader** out) {
  return CreateShader(Call::CreatePixelShader, kStagePixel, code, size, out);
}

Result Device::CreateComputeShader(const void* code, size_t size, void*, ComputeShader** out) {
  return CreateShader(Call::CreateComputeShader, kStageCompute, code, size, out);
}

Result Device::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* code, size_t size,
                                 InputLayout** out) {
  const Call call = Call::CreateInputLayout;
  std::string text = "CreateInputLayout(";
  std::vector<InputElement> copied;
  const char* problem = nullptr;
  if (count > 32) problem = "more than 32 elements";
  if (problem == nullptr && count != 0 && elements == nullptr) problem = "no elements";
  // Stops at the first bad element. Its values are added to the text before they are checked, so
  // the log shows the element that failed, except for one without a name, which cannot be printed.
  for (uint32_t i = 0; problem == nullptr && i < count; ++i) {
    const InputElementDesc& e = elements[i];
    if (e.semanticName == nullptr) {
      problem = "element without a semantic name";
      break;
    }
    text += FormatText("%s%s%u %u slot %u +%u %s%u", i == 0 ? "" : ", ", e.semanticName, e.semanticIndex, e.format,
                       e.inputSlot, e.alignedByteOffset,
                       e.inputSlotClass == kInputPerInstance ? "instance " : "vertex ", e.instanceDataStepRate);
    if (!IsSupportedFormat(e.format) || GetFormatLayout(e.format).blockSize != 1) problem = "bad element format";
    if (e.inputSlot >= kVertexBufferSlots) problem = "input slot beyond 31";
    // The element is copied with its name into storage the layout will own, so the caller's array
    // and strings need not outlive the call.
    copied.push_back(InputElement{e.semanticName, e.semanticIndex, e.format, e.inputSlot, e.alignedByteOffset,
                                  e.inputSlotClass, e.instanceDataStepRate});
  }
  text += ")";
  ShaderCode parsed;
  std::string error;
  // Runs only if the elements passed, as the signature is needed just for matching them against
  // the shader's inputs.
  if (problem == nullptr && !ParseShaderCode(code, size, &parsed, &error)) problem = "signature is not shader code";
  if (problem == nullptr && parsed.stage != kStageVertex) problem = "signature of a shader that is not a vertex shader";
  std::string detail;
  if (problem == nullptr) {
    for (const ShaderParameter& input : parsed.inputs) {
      const InputElement* match = nullptr;
      for (const InputElement& e : copied) {
        // Names match without regard to case and the index must be equal, so "texcoord" with index
        // 1 satisfies TEXCOORD1 but not TEXCOORD0. If two elements match, the first is used.
        // Elements that no input asks for are accepted.
        if (strcasecmp(e.semanticName.c_str(), input.semantic.c_str()) == 0 && e.semanticIndex == input.index) {
          match = &e;
          break;
        }
      }
      if (match == nullptr) {
        problem = "a signature input has no element";
        // Kept apart from the fixed message so the report can name the missing input, such as
        // TEXCOORD1.
        detail = input.semantic + std::to_string(input.index);
        break;
      }
      if (ComponentTypeOf(match->format) != input.componentType) {
        // A debug-layer warning: the draw reads the element converted.
        GetRecorder().Report(Rule::InvalidArgument, text + ": element " + input.semantic + std::to_string(input.index) +
                                                        " does not match the input's component type");
      }
    }
  }
  Result result = Gate(call);
  if (Succeeded(result) && problem != nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem + (detail.empty() ? "" : " " + detail));
    result = kInvalidArg;
  }
  if (!Succeeded(result)) return Finish<InputLayout>(call, result, nullptr, out, text);
  return Finish(call, kOk, new InputLayout(GetRecorder(), this, std::move(copied)), out, text);
}

Result Device::CreateQuery(const QueryDesc* desc, Query** out) {
  const Call call = Call::CreateQuery;
  if (desc == nullptr) return Finish<Query>(call, kInvalidArg, nullptr, out, "CreateQuery(null)");
  std::string text = FormatText("CreateQuery(%u, misc %u)", desc->query, desc->miscFlags);
  Result result = Gate(call);
  // An unknown query type fails with an invalid argument but, unlike the state objects, without a
  // rule report.
  if (Succeeded(result) && desc->query > kQueryTimestampDisjoint) result = kInvalidArg;
  if (!Succeeded(result)) return Finish<Query>(call, result, nullptr, out, text);
  return Finish(call, kOk, new Query(GetRecorder(), this, *desc), out, text);
}

Result Device::CreateDeferredContext(uint32_t flags, DeviceContext** out) {
  const Call call = Call::CreateDeferredContext;
  std::string text = FormatText("CreateDeferredContext(%u)", flags);
  Result result = Gate(call);
  if (!Succeeded(result)) return Finish<DeviceContext>(call, result, nullptr, out, text);
  // The false marks the context as not immediate; CreateDevice passes true for the device's own.
  // The flags are only logged.
  return Finish(call, kOk, new DeviceContext(GetRecorder(), this, false), out, text);
}

Result Device::CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) {
  const Call call = Call::CheckFeatureSupport;
  Result result = Gate(call);
  // The size must equal that of the options struct exactly, and only this one feature is answered.
  // On failure the caller's memory is left untouched.
  if (Succeeded(result) &&
      (feature != kFeatureD3D10XHardwareOptions || data == nullptr || size != sizeof(HardwareOptions))) {
    result = kInvalidArg;
  }
  if (Succeeded(result)) {
    const bool compute = featureLevel_ >= kFeatureLevel11_0 || adapter_->Setup().computeOn10;
    static_cast<HardwareOptions*>(data)->computeShadersPlusRawAndStructuredBuffersViaShader4x = compute ? 1 : 0;
  }
  GetRecorder().Log(0, call, result, {Id()}, FormatText("CheckFeatureSupport(%u, %u bytes)", feature, size));
  return result;
}

Result Device::CheckMultisampleQualityLevels(uint32_t format, uint32_t sampleCount, uint32_t* levels) {
  const Call call = Call::CheckMultisampleQualityLevels;
  Result result = Gate(call);
  if (Succeeded(result) && levels == nullptr) result = kInvalidArg;
  if (Succeeded(result)) {
    // An unsupported combination is still a successful call with 0 levels; an error is returned
    // only by Gate or for a null pointer. A count of 3 gives 0, as does 8 on an adapter whose
    // maximum is 4.
    const FormatLayout& l = GetFormatLayout(format);
    const bool countOk = sampleCount == 1 || sampleCount == 2 || sampleCount == 4 || sampleCount == 8;
    *levels = countOk && IsSupportedFormat(format) && l.blockSize == 1 && !l.typeless &&
                      sampleCount <= adapter_->Setup().maxSampleCount
                  ? 1
                  : 0;
  }
  // The level count is read back only after success, since on failure the pointer may be null.
  GetRecorder().Log(
      0, call, result, {Id()},
      FormatText("CheckMultisampleQualityLevels(%u, %u) -> %u", format, sampleCount, Succeeded(result) ? *levels : 0));
  return result;
}

Result Device::GetDeviceRemovedReason() {
  // Does not go through Gate, which would replace the stored reason with the general
  // device-removed error and could use up a scripted result.
  const Result reason = GetRecorder().RemovedReason();
  GetRecorder().Log(0, Call::GetDeviceRemovedReason, reason, {Id()}, "GetDeviceRemovedReason()");
  return reason;
}

void Device::GetImmediateContext(DeviceContext** out) {
  if (out == nullptr) return;
  // The caller receives a reference of its own and must release it. The device keeps a separate
  // one until OnLastRelease.
  if (immediate_ != nullptr) immediate_->AddRef();
  *out = immediate_;
}

Result Device::SetMaximumFrameLatency(uint32_t frames) {
  const Call call = Call::SetMaximumFrameLatency;
  Result result = Gate(call);
  if (Succeeded(result) && frames > 16) result = kInvalidArg;
  // Zero selects a latency of 3. A value of 16 is accepted, and 17 fails and leaves the previous
  // setting in place.
  if (Succeeded(result)) frameLatency_ = frames == 0 ? 3 : frames;
  GetRecorder().Log(0, call, result, {Id()}, FormatText("SetMaximumFrameLatency(%u)", frames));
  return result;
}

Result CreateDevice(Adapter* adapter, uint32_t driverType, void*, uint32_t flags, const uint32_t* levels,
                    uint32_t levelCount, uint32_t sdkVersion, Device** device, uint32_t* featureLevel,
                    DeviceContext** context) {
  // Both outputs are cleared first so that every early return and failure leaves them null. The
  // feature level output is written only on success.
  if (device != nullptr) *device = nullptr;
  if (context != nullptr) *context = nullptr;
  // With no adapter the installed recorder is used, so that the invalid call can still be logged.
  // If there is none either, the call fails without a record.
  Recorder* recorder = adapter != nullptr ? &adapter->GetRecorder() : Installed();
  if (recorder == nullptr) return kFail;
  std::string text =
      FormatText("CreateDevice(%s, driver %u, flags %u, levels", LabelOf(adapter).c_str(), driverType, flags);
  for (uint32_t i = 0; levels != nullptr && i < levelCount; ++i) text += FormatText(" 0x%x", levels[i]);
  text += FormatText(", sdk %u)", sdkVersion);
  Result result = kOk;
  uint32_t chosen = 0;
  // A scripted result replaces all the checks below, including the choice of a feature level.
  if (!recorder->TakeScripted(Call::CreateDevice, &result)) {
    result = kOk;
    if (adapter == nullptr || sdkVersion != kSdkVersion || driverType != kDriverTypeUnknown) {
      result = kInvalidArg;
    } else {
      const AdapterSetup& setup = adapter->Setup();
      // Without a list the adapter's own level is used. This comes before the failingProbe test,
      // so such an adapter fails only calls that pass a list.
      if (levels == nullptr || levelCount == 0) {
        chosen = setup.featureLevel;
      } else if (setup.failingProbe) {
        result = kFail;
      } else {
        // Takes the first level in the caller's order that the adapter reaches, not the highest.
        // On a 10.0 adapter the list 11.0, 10.0, 9.3 gives 10.0, but 9.3, 10.0 gives 9.3.
        for (uint32_t i = 0; i < levelCount && chosen == 0; ++i) {
          if (levels[i] <= setup.featureLevel) chosen = levels[i];
        }
        if (chosen == 0) result = kFail;
      }
    }
  }
  Device* made = nullptr;
  // With a null device pointer the call is only a probe: the feature level is still returned, but
  // nothing is created and the context output stays null.
  if (Succeeded(result) && device != nullptr) {
    made = new Device(*recorder, adapter, chosen);
    // This first reference belongs to the device and is dropped in OnLastRelease.
    made->immediate_ = new DeviceContext(*recorder, made, true);
    text += " -> " + made->Label();
  }
  if (Succeeded(result) && featureLevel != nullptr) *featureLevel = chosen;
  recorder->Log(0, Call::CreateDevice, result, {made != nullptr ? made->Id() : 0u}, text);
  if (made != nullptr) {
    *device = made;
    // Goes through GetImmediateContext so that the caller's reference is added to the device's
    // own.
    if (context != nullptr) made->GetImmediateContext(context);
  }
  return result;
}

}  // namespace sd3d
