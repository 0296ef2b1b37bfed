// The dark nebula shapes' piece tables: one value per piece of a dark
// nebula model, each in its own 16-byte slot, for the four shapes
// "DarkNebulaTall", "DarkNebula_Artch", "DarkNebulaFlat" and
// "DarkNebulaThick" in the renderer's three quality modes (more pieces in
// the higher modes). A piece's value is its sprite's size factor; every
// value lies between 0.18 and 0.44.
//
// Beside them the shapes' particles: each piece's offset from the nebula's
// centre (inside its shape's bounds, within about 0.53 of the centre) with
// the piece's size factor, made once on first use.
//
// Constant data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dark_nebulae {

struct alignas(16) PieceValue {
  float value;
};
static_assert(sizeof(PieceValue) == 16);

enum class Shape : uint8_t { kTall, kArch, kFlat, kThick };
inline constexpr uint32_t kModes = 3;
inline constexpr size_t kTables = 12;
inline constexpr float kSmallestPiece = 0.18f;
inline constexpr float kLargestPiece = 0.44f;

// The twelve tables in their set-up order.
std::span<const PieceValue> Table(size_t index);
// The table a shape uses in a quality mode (0 to 2); empty past mode 2.
std::span<const PieceValue> PieceTable(Shape shape, uint32_t mode);
// The shape of a model name; false for a name that is none of the four.
bool ShapeFromName(const char* name, Shape* shape);

// A particle of a shape: its offset from the centre (in units of the
// nebula's size) and its sprite's size factor.
struct Particle {
  float x, y, z;
  float size;
};
// The bounds of a shape's offsets, per axis.
struct OffsetBounds {
  float min[3];
  float max[3];
};
OffsetBounds ShapeBounds(Shape shape);
// The particles a shape draws in a quality mode (0 to 2), one per piece
// of its table; empty past mode 2.
std::span<const Particle> Particles(Shape shape, uint32_t mode);

}  // namespace dark_nebulae
