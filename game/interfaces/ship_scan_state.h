// What a scanner asks of a target ship: IShipScanState::IsScannable (the
// ship may be scanned with scan type 2) and IScanBlocker::IsBlocking (the
// ship cannot be scanned now). Declared minimal here for the ship to
// implement. Game thread.
#pragma once

class IShipScanState {
 public:
  static constexpr const char* kInterfaceName = "IShipScanState";
  virtual bool IsScannable() const { return false; }

 protected:
  ~IShipScanState() = default;
};

class IScanBlocker {
 public:
  static constexpr const char* kInterfaceName = "IScanBlocker";
  virtual bool IsBlocking() const { return false; }

 protected:
  ~IScanBlocker() = default;
};
