// The application's ordered module table: one row per module, {start-up,
// shutdown}. Start-up runs the rows in table order; shutdown runs the
// mirrors of the rows that were started, in reverse order.
#pragma once

#include <cstdint>

struct ModuleStartUp {
  void (*startUp)();   // may be null
  void (*shutDown)();  // may be null
};

class ApplicationModuleRegistration {
 public:
  // The table is not copied: it must outlive this object.
  ApplicationModuleRegistration(const ModuleStartUp* rows, uint32_t count) : rows_(rows), count_(count) {}
  ApplicationModuleRegistration(const ApplicationModuleRegistration&) = delete;
  ApplicationModuleRegistration& operator=(const ApplicationModuleRegistration&) = delete;

  // Runs every row's start-up in order (once; later calls do nothing).
  void StartUp();
  // Runs the shutdown of every started row in reverse order; nothing when
  // nothing was started.
  void ShutDown();

  uint32_t StartedCount() const { return started_; }

 private:
  const ModuleStartUp* rows_;
  uint32_t count_;
  uint32_t started_ = 0;
  bool ranStartUp_ = false;
};
