// The device's run-time texture compressor (o3dCompress): fills a
// block-compressed surface (BC_DXT1, BC_DXT3, BC_DXT5) from an uncompressed
// one of the same size. With full compute support it encodes on the GPU:
// one compute program per format writes each 4 x 4 block into one texel of
// an intermediate texture, which one region copy moves into the
// destination. Otherwise (or when a GPU object cannot be made) it reads the
// source back, encodes it with the block codec and uploads the blocks.
//
// Threads: the thread that drives the immediate context (the GPU path
// submits to it); nothing is locked.
// Bad input: surfaces of different sizes and destinations of any other
// format give false without writing; sources the codec refuses are
// reported through the device's failure callback and give false.
#pragma once

#include <cstdint>

class o3dDevice;
class o3dSurface;
class o3dComputeShader;
class o3dComputeContextHolder;

class o3dCompress {
 public:
  explicit o3dCompress(o3dDevice* device);
  ~o3dCompress();
  o3dCompress(const o3dCompress&) = delete;
  o3dCompress& operator=(const o3dCompress&) = delete;

  bool CompressSurface(o3dSurface* source, o3dSurface* destination);
  bool CompressSurfaceOnCpu(o3dSurface* source, o3dSurface* destination);

  // True when the format has a compute program (the GPU path is open).
  bool HasProgram(uint32_t format) const;

 private:
  o3dDevice* device_;
  o3dComputeContextHolder* holder_ = nullptr;
  o3dComputeShader* programs_[3] = {};
};

// The compute programs' byte code: descriptions naming the recording
// device's kernels "bc1", "bc2" and "bc3" (input texture at view 0, output
// texture at unordered-access view 0, groups of 4 x 4 x 1), which this
// module registers with the recording device.
void o3dRegisterCompressionKernels();
