// ICommsPanel: the comms panel (the chat and contacts panel of the cockpit
// and the front end) as the screens that show it in a movie of their own
// and the code that feeds it see it. A screen hands its binding to the
// panel once its movie has opened (AttachMovie: the panel takes the
// binding's typed proxy, listens to that movie and sends it the group list
// and the log) and takes it back in its closing hook (DetachMovie: the
// panel stops listening to the movie attached last and forgets its
// proxy). The open count counts attachments plus explicit increments.
// AddMessage queues a player line (its text shown literally unless it is
// to be translated). The tracked objects are handles the panel holds a
// reference to; HasId tests the panel's set of 32-bit ids.
// CollectInputControls appends the input control group requests the panel
// makes while it takes the keys: one turning off each group its record
// names, then one turning on its own group (a null request for a name no
// group has). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class ControlGroupRequestRef;
class ITextChat;
class UIInterfaceRef;
class UIMovieBinding;

class ICommsPanel {
 public:
  static constexpr const char* kInterfaceName = "ICommsPanel";
  virtual void AttachMovie(UIInterfaceRef* binding) = 0;
  virtual void DetachMovie() = 0;
  virtual void IncrementOpenCount() = 0;
  virtual void DecrementOpenCount() = 0;
  // The panel's own "CockpitChatPanel" binding (null before the panel is
  // ready).
  virtual UIMovieBinding* GetOwnMovie() const = 0;
  virtual void AddMessage(const oStringA& sender, const oStringA& text, bool translate, bool showInMode1,
                          bool showInMode0) = 0;
  virtual void ClearObjects() = 0;
  // True when the handle was not tracked yet.
  virtual bool AddObject(const GameObjectHandle& object) = 0;
  // Whether the handle was tracked.
  virtual bool RemoveObject(const GameObjectHandle& object) = 0;
  virtual bool HasId(int32_t id) const = 0;
  // A chat line from another player (id -1: a computer sender; the ship
  // may be empty); false when it was dropped (a muted sender).
  virtual bool OnChatMessageReceived(int32_t senderId, const GameObjectHandle& sender, const oStringA& senderName,
                                     const oStringA& text, bool isToken, bool channel0) = 0;
  // The local player's ship's text chat while it is active.
  virtual void RegisterChat(ITextChat* chat) { (void)chat; }
  virtual void UnregisterChat(ITextChat* chat) { (void)chat; }
  virtual void CollectInputControls(std::vector<ControlGroupRequestRef>* requests) { (void)requests; }

 protected:
  ~ICommsPanel() = default;
};
