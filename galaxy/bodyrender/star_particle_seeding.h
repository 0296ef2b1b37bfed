// The CPU side of a star's surface sprites: the flow map (a texture of
// directions in the sphere's tangent frame, kept bottom-up per column) and
// the seeding that turns a mask into points on the unit sphere, either by
// random samples kept with the mask's brightness or, with no sample count,
// along the ridges of the mask's signed distance field.
//
// Bad input: pixels are read through the caller's row pitch, and a pitch
// shorter than a row, a missing buffer or a zero size read nothing. A
// sample at the sphere's last row or column (t or u of 1) reads the last
// row or column.
//
// Pure CPU work; any thread, one caller per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class o3dTexture;

// A view of 8-bit or 32-bit pixels: width x height texels, rows `pitch`
// bytes apart, `bytesPerTexel` each.
struct PixelView {
  const uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerTexel = 4;

  bool IsUsable() const {
    return bits != nullptr && width != 0 && height != 0 && bytesPerTexel != 0 &&
           uint64_t(pitch) >= uint64_t(width) * bytesPerTexel;
  }
  const uint8_t* Texel(uint32_t x, uint32_t y) const { return bits + size_t(y) * pitch + size_t(x) * bytesPerTexel; }
};

class FlowMap {
 public:
  struct Entry {
    float x, y, z, weight;
  };
  FlowMap() = default;
  // Bytes 1, 2 and 3 of each 4-byte flow texel give (b / 255) 2 - 1 for x,
  // y and z (normalised; (0, 0, 1) when that fails); the weight is byte 1
  // of the weight texel / 255, or 1 without a weight view or when its size
  // differs. An unusable flow view gives a map without columns.
  FlowMap(const PixelView& flow, const PixelView* weight);
  // From the first surfaces of the textures (locked for reading).
  static FlowMap FromTextures(o3dTexture* flow, o3dTexture* weight);

  bool HasColumns() const { return !columns_.empty(); }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // Column x, entry k: the texel of image row height - 1 - k.
  const Entry& At(uint32_t x, uint32_t k) const { return columns_[x][k]; }
  // The entry under the unit vector p (u from the azimuth, t from the
  // polar angle), clamped to the map.
  const Entry& Sample(float px, float py, float pz) const;

 private:
  std::vector<std::vector<Entry>> columns_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

struct ParticleSeed {
  float position[4];
  float second[4];
  uint8_t flag;
};

namespace star_seeding {

// floor(size x f) for f in [0, 1], kept inside [0, size - 1] (f = 1 reads
// the last index; below 0 or NaN the first).
uint32_t SampleCell(float f, uint32_t size);

// N random unit vectors, each kept with probability mask / 255 of the
// texel under it; second vector 3.4028235e38 in every lane.
void SeedFromSamples(const PixelView& mask, uint32_t samples, std::vector<ParticleSeed>* seeds);
// The wrapping signed distance field of the mask (on above 127: positive).
std::vector<int32_t> SignedDistanceField(const PixelView& mask);
// Clears every positive cell below a neighbour until only ridges remain.
void ThinToRidges(uint32_t width, uint32_t height, std::vector<int32_t>* field);
// One seed per positive cell at its place on the sphere.
void SeedParticlesOnSphere(uint32_t width, uint32_t height, const std::vector<int32_t>& field,
                           std::vector<ParticleSeed>* seeds);
// Samples when N > 0, else the ridges.
void SeedFromMask(const PixelView& mask, uint32_t samples, std::vector<ParticleSeed>* seeds);

}  // namespace star_seeding
