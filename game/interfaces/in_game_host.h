// IInGameHost: the game flow's host of the in-game world as the galaxy map
// asks it: whether its hosted game object exists (the map's camera glides
// from its home view on opening only then). Declared minimal for its owner
// to implement. Game thread.
#pragma once

class IInGameHost {
 public:
  static constexpr const char* kInterfaceName = "IInGameHost";
  virtual bool HasHostedObject() const = 0;

 protected:
  ~IInGameHost() = default;
};
