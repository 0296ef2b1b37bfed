// IShipScanNotify: told by the body scanner that a body scan started
// (declared minimal here for the ship's flight components to implement).
// Game thread.
#pragma once

class IShipScanNotify {
 public:
  static constexpr const char* kInterfaceName = "IShipScanNotify";

  virtual void ScanStarted(bool started) = 0;

 protected:
  ~IShipScanNotify() = default;
};
