// IStationLightingState: the lighting state a station part offers to the
// module objects below it: whether its lights follow the automatic cycle,
// whether a state is forced on them and whether they are on. Declared
// minimal for the station parts to answer. Game thread.
#pragma once

class IStationLightingState {
 public:
  static constexpr const char* kInterfaceName = "IStationLightingState";
  virtual bool IsAutomatic() const = 0;
  virtual bool IsForced() const = 0;
  virtual bool IsOn() const = 0;

 protected:
  ~IStationLightingState() = default;
};
