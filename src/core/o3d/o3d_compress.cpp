/*
 * Compresses a surface into one of three block formats, with a compute program where one is
 * available and on the CPU otherwise. The kernels are registered once per process, before the
 * constructor creates the programs that name them. On the device path a dispatch writes one block
 * into each texel of an intermediate surface, which is then copied to the destination. When a
 * program or an object needed for the dispatch is missing, CompressSurfaceOnCpu locks the surfaces
 * in turn and runs the codec between the two locks.
 */
#include "src/core/o3d/o3d_compress.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/blockcodec/block_compressor.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_compute.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_swap_chain.h"

namespace {

constexpr const char* kCompressSource = "src/core/o3d/o3d_compress";

// A texel of the intermediate format must be as large as a block, so that the copy can move blocks
// unchanged: two 32-bit channels for 8 bytes, four for 16.
struct CompressRow {
  uint32_t target;        // o3dFormat
  uint32_t deviceFormat;  // block format of the target
  uint32_t blockBytes;
  uint32_t intermediate;  // o3dFormat of the one-texel-per-block texture
  const char* kernel;
};

constexpr CompressRow kCompressFormats[3] = {
    {o3dFormat_BC_DXT1, 71, 8, o3dFormat_R32G32u_In32, "bc1"},
    {o3dFormat_BC_DXT3, 74, 16, o3dFormat_R32G32B32A32u_In32, "bc2"},
    {o3dFormat_BC_DXT5, 77, 16, o3dFormat_R32G32B32A32u_In32, "bc3"},
};

// The index also selects the entry of programs_, so table order and program order must agree; it
// is left untouched when no row matches.
const CompressRow* FindCompressRow(uint32_t format, int* index) {
  for (int i = 0; i < 3; ++i) {
    if (kCompressFormats[i].target == format) {
      *index = i;
      return &kCompressFormats[i];
    }
  }
  return nullptr;
}

// The kernel name must be the one o3dRegisterCompressionKernels registers, which holds because
// both take it from the same table row.
std::vector<uint8_t> CompressProgramCode(const char* kernel) {
  sd3d::ShaderCode code;
  code.stage = sd3d::kStageCompute;
  code.kernel = kernel;
  code.bindings = {{1, 0}, {3, 0}};  // InputBuffer (view 0), OutputBuffer (unordered access 0)
  return sd3d::WriteShaderCode(code);
}

// One dispatch of a compression program: each thread of a 4 x 4 group
// encodes the block at its coordinates into its texel of the output.
void RunCompressionKernel(const sd3d::ComputeDispatch& d, uint32_t deviceFormat, uint32_t blockBytes) {
  sd3d::ShaderResourceView* input = d.inputs.View(0);
  sd3d::UnorderedAccessView* output = d.unorderedAccess[0];
  if (input == nullptr || output == nullptr) return;
  sd3d::Resource* in = input->GetResource();
  sd3d::Resource* out = output->GetResource();
  // Subresources are numbered mip by mip within each slice: with 5 levels, slice 2 and mip 1 give
  // 2 * 5 + 1 = 11.
  const uint32_t inSub = input->Desc().firstSlice * in->Levels() + input->Desc().mostDetailedMip;
  const uint32_t outSub = output->Desc().firstSlice * out->Levels() + output->Desc().mipSlice;
  if (inSub >= in->SubresourceCount() || outSub >= out->SubresourceCount()) return;
  const sd3d::SubresourceLayout& il = in->Layout(inSub);
  const sd3d::SubresourceLayout& ol = out->Layout(outSub);
  const blockcodec::o3dImage source{il.width,    il.height,     input->Desc().format,
                                    il.rowPitch, il.depthPitch, in->SubresourceBytes(inSub)};
  for (uint32_t gy = 0; gy < d.groups[1]; ++gy) {
    for (uint32_t gx = 0; gx < d.groups[0]; ++gx) {
      for (uint32_t t = 0; t < 16; ++t) {
        // Group 1 across and 0 down, thread 6: bx = 4 + 2 = 6 and by = 0 + 1 = 1, so the block
        // starts at source texel (24, 4).
        const uint32_t bx = 4 * gx + t % 4, by = 4 * gy + t / 4;
        // Group counts are rounded up, so threads of the last groups can fall past the output or
        // the source; they write nothing.
        if (bx >= ol.width || by >= ol.height || 4 * bx >= il.width || 4 * by >= il.height) continue;
        blockcodec::CompressOneBlock(
            source, deviceFormat, 4 * bx, 4 * by,
            out->SubresourceBytes(outSub) + uint64_t{by} * ol.rowPitch + uint64_t{bx} * blockBytes);
      }
    }
  }
}

}  // namespace

void o3dRegisterCompressionKernels() {
  static std::once_flag once;
  // Kernels are process-wide while an o3dCompress belongs to one device, so constructing another
  // must not register them again.
  std::call_once(once, [] {
    for (const CompressRow& row : kCompressFormats) {
      const uint32_t format = row.deviceFormat, bytes = row.blockBytes;
      sd3d::RegisterComputeKernel(
          row.kernel, [format, bytes](const sd3d::ComputeDispatch& d) { RunCompressionKernel(d, format, bytes); });
    }
  });
}

o3dCompress::o3dCompress(o3dDevice* device) : device_(device) {
  if (device_->Caps().computeLevel < 2) return;
  o3dRegisterCompressionKernels();
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> code = CompressProgramCode(kCompressFormats[i].kernel);
    o3dComputeShader* program = device_->CreateComputeShader(code.data(), static_cast<uint32_t>(code.size()));
    // A program object can exist without a device shader behind it. Dropping it here lets a
    // non-null entry stand for a usable program, which is all the later checks test.
    if (program != nullptr && program->GetD3D() == nullptr) {
      program->Release();
      program = nullptr;
    }
    programs_[i] = program;
  }
  holder_ = device_->GetComputeContextHolder();
}

o3dCompress::~o3dCompress() {
  if (holder_ != nullptr) holder_->Release();
  for (o3dComputeShader*& p : programs_) {
    if (p != nullptr) p->Release();
    p = nullptr;
  }
}

// The same test opens the device path in CompressSurface, but true is no promise of it: the
// objects made for each call can still fail and send that call to the CPU.
bool o3dCompress::HasProgram(uint32_t format) const {
  int index = 0;
  return FindCompressRow(format, &index) != nullptr && programs_[index] != nullptr && holder_ != nullptr;
}

bool o3dCompress::CompressSurface(o3dSurface* source, o3dSurface* destination) {
  if (source == nullptr || destination == nullptr) return false;
  // Neither path scales, so both surfaces must have the same size in texels.
  if (source->Width() != destination->Width() || source->Height() != destination->Height()) return false;
  int index = 0;
  const CompressRow* row = FindCompressRow(destination->Format(), &index);
  if (row == nullptr) return false;
  if (programs_[index] != nullptr && holder_ != nullptr) {
    // Partial blocks at the edges count as whole ones: 10 x 6 texels give 3 x 2 blocks, and the
    // dispatch below rounds those up again to 1 x 1 groups of 4 x 4 threads.
    const uint32_t across = (source->Width() + 3) / 4, down = (source->Height() + 3) / 4;
    o3dComputeCommandBuffer* buffer = device_->CreateComputeCommandBuffer();
    o3dSurface* intermediate = device_->CreateSurface(row->intermediate, 0, across, down, kO3dUsageUnorderedAccess);
    o3dBufferUAV* view = intermediate != nullptr ? device_->CreateBufferUAV(intermediate, row->intermediate) : nullptr;
    // Settled before anything is recorded, so a missing piece leads to the CPU path with no
    // half-recorded work.
    const bool ready = buffer != nullptr && buffer->Context() != nullptr && view != nullptr && source->HasResource();
    if (ready) {
      buffer->SetSurfaceResource(0, source);
      buffer->SetUnorderedAccess(0, view);
      buffer->SetShader(programs_[index]);
      buffer->Dispatch((across + 3) / 4, (down + 3) / 4, 1);
      // Recorded after the dispatch because it reads the blocks the kernel writes.
      buffer->CopySurface(destination, intermediate);
      buffer->Finish();
      holder_->ExecuteComputeCommandBuffers(&buffer, 1);
    }
    // Reached on both outcomes, since some of the three objects may exist even when another could
    // not be made.
    if (view != nullptr) view->Release();
    if (intermediate != nullptr) intermediate->Release();
    if (buffer != nullptr) buffer->Release();
    if (ready) return true;
  }
  return CompressSurfaceOnCpu(source, destination);
}

bool o3dCompress::CompressSurfaceOnCpu(o3dSurface* source, o3dSurface* destination) {
  // The codec is given view formats rather than o3dFormat values, so both surfaces' formats are
  // converted before they reach it.
  const uint32_t sourceFormat = o3dFormatViewFormat(source->Format());
  const uint32_t width = source->Width(), height = source->Height();
  blockcodec::o3dImageSet image;
  // The rows are copied as pixel rows: a block-compressed source (which the
  // codec refuses anyway) has fewer rows than its height and is refused here.
  if (blockcodec::IsBlockFormat(sourceFormat) ||
      image.Allocate2D(sourceFormat, width, height, 1, 1, 0) != blockcodec::kResultOk) {
    o3dCheckResult(blockcodec::kResultInvalidArg, device_->GetD3DDevice(), kCompressSource, __LINE__);
    return false;
  }
  const blockcodec::o3dImage& pixels = image.Images()[0];
  const o3dLockedRect read = source->Lock(nullptr, 0);
  if (read.bits == nullptr) return false;
  // Bits per pixel are rounded up to whole bytes: 100 pixels of 32 bits make 400 bytes.
  const uint64_t rowBytes = uint64_t{width} * ((blockcodec::FormatBitsPerPixel(sourceFormat) + 7) / 8);
  // Capped by both pitches, so a copy never runs beyond one row of the locked surface or of the
  // image.
  const uint64_t copied = std::min<uint64_t>({rowBytes, read.pitch, pixels.rowPitch});
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(pixels.pixels + uint64_t{y} * pixels.rowPitch,
                static_cast<const uint8_t*>(read.bits) + uint64_t{y} * read.pitch, copied);
  }
  // The pixels are now in the image, so the source need not stay locked while the codec runs.
  source->Unlock();

  blockcodec::o3dImageSet blocks;
  const int32_t result =
      blockcodec::CompressImage(pixels, o3dFormatViewFormat(destination->Format()), 0, 0.5f, &blocks);
  // A codec failure returns before the destination is locked, which leaves its contents as they
  // were.
  if (!o3dCheckResult(result, device_->GetD3DDevice(), kCompressSource, __LINE__)) return false;
  const blockcodec::o3dImage& packed = blocks.Images()[0];
  const o3dLockedRect write = destination->Lock(nullptr, 2);
  if (write.bits == nullptr) return false;
  // From here a row is a row of blocks, and each pitch steps over four texel rows: a height of 6
  // gives 2 rows to copy.
  const uint32_t blockRows = (height + 3) / 4;
  const uint64_t rowCopy = std::min<uint64_t>(packed.rowPitch, write.pitch);
  for (uint32_t r = 0; r < blockRows; ++r) {
    std::memcpy(static_cast<uint8_t*>(write.bits) + uint64_t{r} * write.pitch,
                packed.pixels + uint64_t{r} * packed.rowPitch, rowCopy);
  }
  destination->Unlock();
  return true;
}
