// The countermeasure devices of a ship's utility hardpoints as the ship's
// countermeasure trigger and the heat model reach them:
//   IHeatsinkLauncher  launches its loaded heat sink on the pilot's trigger
//                      or on request;
//   IChaffLauncher     deploys a chaff burst on request, and tells whether
//                      it is deploying or reloading and how far;
//   ICountermeasureController  an AI ship's controller of those devices.
// Game thread.
#pragma once

class IHeatsinkLauncher {
 public:
  static constexpr const char* kInterfaceName = "IHeatsinkLauncher";

  virtual void LaunchHeatsink() = 0;
  // Deployed, switched on, loaded, idle and with the launch energy.
  virtual bool CanLaunch() const = 0;
  // Honoured in the next update only.
  virtual void RequestLaunch() = 0;
  virtual bool IsBusyOrLoaded() const = 0;
  virtual bool IsDeploying() const = 0;
  virtual float GetDeployTime() const = 0;

 protected:
  ~IHeatsinkLauncher() = default;
};

class IChaffLauncher {
 public:
  static constexpr const char* kInterfaceName = "IChaffLauncher";

  virtual bool CanDeploy() const = 0;
  // Honoured in the next update only.
  virtual void RequestDeploy() = 0;
  virtual bool IsDeploying() const { return false; }
  virtual bool IsReloading() const { return false; }
  // The remaining shares (1 to 0) of the deploy (or jam) and reload times.
  virtual float ActiveRemaining() const { return 0.0f; }
  virtual float ReloadRemaining() const { return 0.0f; }

 protected:
  ~IChaffLauncher() = default;
};

// ICountermeasureController: an AI ship's countermeasure controller, which
// uses the ship's defensive modules by itself; it has no operations.
class ICountermeasureController {
 public:
  static constexpr const char* kInterfaceName = "ICountermeasureController";

 protected:
  ~ICountermeasureController() = default;
};
