// ICommsPanel: the comms panel (the chat and contacts panel of the cockpit
// and the front end) as the screens that show it in a movie of their own
// see it, minimal for the panel's component to implement. A screen hands
// its binding to the panel once its movie has opened (AttachMovie: the
// panel takes the binding's typed proxy, listens to that movie and sends
// it the group list and the log) and takes it back in its closing hook
// (DetachMovie: the panel stops listening to the movie attached last and
// forgets its proxy). Game thread.
#pragma once

class UIInterfaceRef;

class ICommsPanel {
 public:
  static constexpr const char* kInterfaceName = "ICommsPanel";
  virtual void AttachMovie(UIInterfaceRef* binding) = 0;
  virtual void DetachMovie() = 0;

 protected:
  ~ICommsPanel() = default;
};
