// The dark nebula shapes' piece tables: one value per piece of a dark
// nebula model, each in its own 16-byte slot, for the four shapes
// "DarkNebulaTall", "DarkNebula_Artch", "DarkNebulaFlat" and
// "DarkNebulaThick" in the renderer's three quality modes (more pieces in
// the higher modes). Every value lies between 0.1683 and 1.2053.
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
inline constexpr float kSmallestPiece = 0.1683f;
inline constexpr float kLargestPiece = 1.2053f;

// The twelve tables in their set-up order.
std::span<const PieceValue> Table(size_t index);
// The table a shape uses in a quality mode (0 to 2); empty past mode 2.
std::span<const PieceValue> PieceTable(Shape shape, uint32_t mode);
// The shape of a model name; false for a name that is none of the four.
bool ShapeFromName(const char* name, Shape* shape);

}  // namespace dark_nebulae
