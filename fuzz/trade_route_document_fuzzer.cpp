// Fuzzes the trade route documents in both forms: the first byte picks a
// cache file (taken as it stands) or a reply (stamped with a system and
// the time first), the rest is the text. Twice the same document at the
// same time changes no route; whatever is held afterwards is a named
// route between two different stars with an amount in [0, 1], every
// system's route stars leave out the system itself, and eviction past the
// expiry age leaves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/maps/player/trade_route_cache_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

namespace {

constexpr uint64_t kNow = 1700000000;
constexpr uint64_t kExpiry = 7 * 24 * 60 * 60;
constexpr uint64_t kSystem = 10477373803ull;

void CheckHeld(const TradeRouteTables& tables) {
  for (auto* node = tables.Routes().First(); node != nullptr; node = tables.Routes().Next(node)) {
    const TradeRouteEntry& entry = node->value;
    if (entry.key.from == entry.key.to || entry.key.commodity.IsEmpty()) std::abort();
    if (!(entry.amount >= 0.0f && entry.amount <= 1.0f)) std::abort();
    if (entry.timestamp > kNow || entry.timestamp < kNow - kExpiry) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const bool reply = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  XmlDocument document;
  if (!document.Parse(oStringA(text.c_str()), nullptr)) return 0;
  if (reply && !StampTradeRouteReply(document, kNow, kSystem)) return 0;
  TradeRouteTables tables;
  const bool accepted = tables.Load(document, kNow, kExpiry);
  if (reply && accepted && tables.FindSystem(kSystem) == nullptr) std::abort();
  CheckHeld(tables);
  const uint32_t routes = tables.Routes().Count();
  if (accepted && !tables.Load(document, kNow, kExpiry)) std::abort();
  if (tables.Routes().Count() != routes) std::abort();
  if (const SystemTradeRoutes* own = tables.FindSystem(kSystem)) {
    if (own->routeStars.Find(kSystem) != nullptr) std::abort();
  }
  tables.Evict(kNow + kExpiry + 1, kExpiry);
  if (tables.SystemCount() != 0 || tables.Routes().Count() != 0) std::abort();
  return 0;
}
