// The location module's side of the server admin's two location notices
// (LocationNotice and LocationNoticeNext): the server admin on the owner
// machine hands each one here with its values in wire order. What the
// values mean is the location module's; without a registered receiver
// the notices are dropped.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"

class ILocationNoticeReceiver {
 public:
  static constexpr const char* kInterfaceName = "LocationModuleNotices";
  virtual void LocationNotice(uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits, uint32_t e,
                              uint32_t f) = 0;
  virtual void LocationNoticeNext(uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits, uint32_t e,
                                  uint32_t f) = 0;

 protected:
  ~ILocationNoticeReceiver() = default;
};
