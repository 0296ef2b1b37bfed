// The location kind table of the location panel: which marker icon a star
// location gets from its star's class bytes. Each row holds a type key
// (four bytes, byte 0 the least significant), a variant and the marker
// type. Bytes 1 to 3 and the variant may hold their wildcard (byte 1 21,
// byte 2 4, byte 3 15, variant 4); byte 0 is always compared.
//
// The table stays sorted so that rows naming more of the tested bytes
// (holding fewer wildcards) come first: a lookup takes the first row that
// matches, which is then the most particular one. The rows of the binding leave no two
// rows of the same byte 0 equal under that order, so the answer does not
// depend on the sort being stable. Game thread.
#pragma once

#include <cstdint>
#include <vector>

// The five class bytes of a star record.
struct StarClassBytes {
  uint8_t byte0 = 0;
  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  uint8_t byte3 = 0;
  uint8_t variant = 0;
};

class LocationKindTable {
 public:
  static constexpr uint8_t kAnyByte1 = 21;
  static constexpr uint8_t kAnyByte2 = 4;
  static constexpr uint8_t kAnyByte3 = 15;
  static constexpr uint8_t kAnyVariant = 4;
  // The marker type of a star location no row matches.
  static constexpr int32_t kNoMatch = 3;
  static constexpr uint32_t kBindingRows = 18;

  struct Row {
    uint32_t typeKey = 0;
    uint8_t variant = 0;
    int32_t value = 0;
  };

  static uint32_t TypeKey(uint8_t byte3, uint8_t byte2, uint8_t byte1, uint8_t byte0) {
    return (uint32_t{byte3} << 24) | (uint32_t{byte2} << 16) | (uint32_t{byte1} << 8) | byte0;
  }
  // The table's order: tested in turn for byte 1, byte 2, byte 3 and the
  // variant, a row that names the value comes before one that holds the
  // wildcard.
  static bool Less(const Row& a, const Row& b);

  // Appends the row and sorts the whole table again.
  void Append(const Row& row);
  // Appends the binding's eighteen rows in their order.
  void AppendBindingRows();
  void Clear() { rows_.clear(); }
  const std::vector<Row>& Rows() const { return rows_; }

  // The first matching row's value; kNoMatch when none matches.
  int32_t Lookup(const StarClassBytes& star) const;

 private:
  std::vector<Row> rows_;
};

// The icon of a location marker by the location's type (0 to 9), for a
// location the commander has scanned; one not scanned gets 18. A star
// location (type 2) looks its star up in the table; without the star
// (its system not ready) it gets the no-match type.
int32_t LocationMarkerTypeOf(int32_t locationType, bool scanned, const LocationKindTable& table,
                             const StarClassBytes* star);
