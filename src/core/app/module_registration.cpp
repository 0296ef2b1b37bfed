#include "src/core/app/module_registration.h"

void ApplicationModuleRegistration::StartUp() {
  if (ranStartUp_) return;
  ranStartUp_ = true;
  for (uint32_t i = 0; i < count_; ++i) {
    if (rows_[i].startUp != nullptr) rows_[i].startUp();
    started_ = i + 1;
  }
}

void ApplicationModuleRegistration::ShutDown() {
  while (started_ > 0) {
    --started_;
    if (rows_[started_].shutDown != nullptr) rows_[started_].shutDown();
  }
}
