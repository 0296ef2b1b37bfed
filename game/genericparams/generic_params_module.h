// The registrations of the generic parameter logic: the component types
// (GenericParamsComponent and the seven of generic_param_components.h) and
// the activity types (the eight of generic_param_activities.h), each with
// its pool (blocks of 20; 32 for Consequence; 1 for LockCursor and
// DevelopmentPresetsComponent) and factory, then the "LODGroupDesc"
// resource type ("Project", tag "lodGrp"). Unregister takes them back in
// registration order, the resource type last.
//
// The application's module start-up and shutdown thread.
#pragma once

#include <memory>

class GenericParamsModule {
 public:
  GenericParamsModule();
  ~GenericParamsModule();
  GenericParamsModule(const GenericParamsModule&) = delete;
  GenericParamsModule& operator=(const GenericParamsModule&) = delete;

  // False (everything taken back) when a registration failed.
  bool Register();
  void Unregister();
  bool IsRegistered() const { return registered_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool registered_ = false;
};
