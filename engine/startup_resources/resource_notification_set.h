// Resource notification sets: typed resources that want their items known
// to game components publish each validated item (resource name, item,
// type) into a numbered set; listeners registered with a set hear every
// item published from then on and, at registration, every item published
// before that is still loaded. An item that goes away is withdrawn first.
//
// The start-up resource manager hands the sets out (its
// IStellarResourceNotifications); set 1 carries the typed descriptions of
// the game-object logic (LOD groups).
//
// Any thread: publishing runs on the resource loader's thread, registration
// on the game thread; a set's lock is held while listeners are called, so a
// listener copies what it needs and returns (it must not call the set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/platform/locks.h"

class ResourceTypeInfo;

class IResourceNotificationListener {
 public:
  virtual void OnResourceItem(const char* name, const void* item, const ResourceTypeInfo* type) = 0;

 protected:
  ~IResourceNotificationListener() = default;
};

class ResourceNotificationSet {
 public:
  static constexpr uint32_t kSets = 4;

  // The set of an index; null past the sets.
  static ResourceNotificationSet* Get(uint32_t index);

  // Registers and replays the loaded items; false for null.
  bool AddListener(IResourceNotificationListener* listener);
  void RemoveListener(IResourceNotificationListener* listener);
  void Publish(const char* name, const void* item, const ResourceTypeInfo* type);
  // The item is going: it is not replayed any more.
  void Withdraw(const void* item);
  uint32_t ListenerCount() const;

 private:
  struct Published {
    std::string name;
    const void* item;
    const ResourceTypeInfo* type;
  };
  mutable oCriticalSection lock_;
  std::vector<IResourceNotificationListener*> listeners_;
  std::vector<Published> published_;
};

// The start-up resource manager's face to the components that listen.
class IStellarResourceNotifications {
 public:
  static constexpr const char* kInterfaceName = "IStellarResourceNotifications";
  virtual bool IsReady() const = 0;
  virtual ResourceNotificationSet* GetNotificationSet(uint32_t index) = 0;

 protected:
  ~IStellarResourceNotifications() = default;
};
