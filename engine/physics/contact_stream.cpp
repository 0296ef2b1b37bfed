#include "engine/physics/contact_stream.h"

#include <cstring>

#include "src/core/diagnostics/report_channel.h"

namespace oPhysics {

void ContactStreamWriter::Flush() {
  const uint32_t n = staged_;
  if (n == 0) return;
  uint64_t at = area_->cursor.load(std::memory_order_relaxed);
  for (;;) {
    const auto* place = reinterpret_cast<uint8_t*>(at);
    if (place > area_->end || static_cast<uint64_t>(area_->end - place) < n) {
      area_->droppedBlocks.fetch_add(1, std::memory_order_relaxed);
      if (!area_->reported.exchange(true)) {
        ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                        oStringA("Physics contact stream full: a block of contact records was dropped"), nullptr);
      }
      break;
    }
    if (area_->cursor.compare_exchange_weak(at, at + n, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      std::memcpy(reinterpret_cast<uint8_t*>(at), staging_, n);
      break;
    }
  }
  staged_ = 0;
}

uint8_t* ContactStreamWriter::Reserve(uint32_t bytes) {
  if (Free() < bytes) Flush();
  return staging_ + staged_;
}

}  // namespace oPhysics
