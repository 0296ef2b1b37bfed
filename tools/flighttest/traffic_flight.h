// A traffic flight's log of the location's populations: each ship a
// population spawner makes logs "Traffic: '<group>' spawned '<model>'
// (<role>)", and from Start on each such line, and each a spawner logs
// when it cannot make its ship, is kept as a line "traffic <t> <line>"
// with the flight's time.
//
// Game thread; the log observer is the process's one, held from Start to
// the watch's end.
#pragma once

#include <string>
#include <vector>

#include "src/core/text/string.h"

namespace flighttest {

class TrafficWatch {
 public:
  TrafficWatch() = default;
  ~TrafficWatch();
  TrafficWatch(const TrafficWatch&) = delete;
  TrafficWatch& operator=(const TrafficWatch&) = delete;

  void Start(std::vector<std::string>* lines);

  // The flight's time for the lines that follow.
  double now = 0.0;

 private:
  static void Observe(uint32_t level, const oStringA& line, void* user);

  std::vector<std::string>* lines_ = nullptr;
};

}  // namespace flighttest
