// IDockingComputer: what the pilot's docking computer tells of the
// docking: its status code, 0 nothing to say, 1 in progress, 2 under
// attack, 3 approach the entrance, 4 slow down, 5 flight assist off, 6
// waiting in the queue. Declared minimal here for the docking computer to
// implement and extend. Game thread.
#pragma once

#include <cstdint>

class IDockingComputer {
 public:
  static constexpr const char* kInterfaceName = "IDockingComputer";

  virtual int32_t GetStatus() const = 0;

 protected:
  ~IDockingComputer() = default;
};
