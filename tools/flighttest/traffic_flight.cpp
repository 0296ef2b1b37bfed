/*
 * Routes the process-wide object log through one static callback, which keeps lines by prefix and
 * appends them to a vector owned by the caller; that vector must outlive the watch.
 */
#include "tools/flighttest/traffic_flight.h"

#include <cstdio>
#include <cstring>

#include "engine/replication/object_log.h"

namespace flighttest {

TrafficWatch::~TrafficWatch() {
  if (lines_ != nullptr) SetObjectLogObserver(nullptr, nullptr);
}

void TrafficWatch::Start(std::vector<std::string>* lines) {
  lines_ = lines;
  SetObjectLogObserver(&TrafficWatch::Observe, this);
}

void TrafficWatch::Observe(uint32_t, const oStringA& line, void* user) {
  auto* watch = static_cast<TrafficWatch*>(user);
  const char* text = line.Text();
  if (text == nullptr) return;
  // The lengths 8 and 21 cover each literal exactly, so only prefixes are compared.
  if (std::strncmp(text, "Traffic:", 8) != 0 && std::strncmp(text, "ShipPopulationSpawner", 21) != 0) return;
  char at[48];
  std::snprintf(at, sizeof at, "traffic %.3f ", watch->now);
  watch->lines_->push_back(at + std::string(text));
}

}  // namespace flighttest
