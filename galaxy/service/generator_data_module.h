// GeneratorDataModule: the start-up registration of the generator data
// (RegisterGeneratorDataTypes) and its mirror. In order: the planet-colour
// pool and factory (key 0xCA91D2F9), then the element, compound and
// reaction components with their kinds ("element", "compound",
// "reaction"), the ratio tables, the station quantity and station name
// components with "station" and "snames", the nebula component with
// "nebulae", the metadata kinds ("sysmeta", "sysmetagen", "sdbm",
// "systemNames", "sysDesc") with the metadata component, and the palette
// component (0xC472E181). Every pool holds 20 components a block with 20
// reserved. Unregister destroys them in the same order, then the metadata
// registrations. One object, on the start-up and shutdown thread.
#pragma once

#include <memory>

class GeneratorDataModule {
 public:
  GeneratorDataModule();
  ~GeneratorDataModule();
  GeneratorDataModule(const GeneratorDataModule&) = delete;
  GeneratorDataModule& operator=(const GeneratorDataModule&) = delete;

  void Register();
  void Unregister();
  bool IsRegistered() const { return registered_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool registered_ = false;
};
