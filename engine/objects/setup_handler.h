// Set-up handlers: what an object made from a prototype is given after its
// components, one record per set-up entry of the prototype. Handlers are
// registered in the "objcust" registry under the record's 32-bit type key
// and are all called through one Apply(resolver, handle, record, bytes).
// The three kinds of handler the game registers reach it through adapters:
// a handler of (handle, record), a customiser of (object, argument text)
// and a prototype-data applier of (handle, data block).
//
// Registrations are made and dropped by module start-up and shutdown;
// ApplySetupRecords runs on the game thread. An unknown key is logged with
// the prototype's name and skipped; a text argument not terminated inside
// its record is refused with a log line and the customiser is not called.
#pragma once

#include <cstdint>

#include "src/core/app/factory_registry.h"

class GameObject;
class GameObjectHandle;
class ObjectPrototype;
class ServiceResolver;

class ISetupHandler {
 public:
  virtual ~ISetupHandler() = default;
  // False when the handler refused the record (logged by the caller).
  virtual bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t bytes) = 0;
};

// The names other parts of the game know the registry's handlers by.
using SetupHandler = ISetupHandler;

// A handler of (object handle, set-up record).
class RecordSetupHandler final : public ISetupHandler {
 public:
  using Function = bool (*)(const GameObjectHandle& handle, const void* record, uint32_t bytes);
  explicit RecordSetupHandler(Function function) : function_(function) {}
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t bytes) override;

 private:
  Function function_;
};

// A customiser of (object, argument text): the record is the text with its
// terminating zero.
class TextArgumentCustomiser final : public ISetupHandler {
 public:
  using Function = bool (*)(GameObject* object, const char* argument);
  explicit TextArgumentCustomiser(Function function) : function_(function) {}
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t bytes) override;

 private:
  Function function_;
};

// An applier of (object handle, data block).
class PrototypeDataApplier final : public ISetupHandler {
 public:
  using Function = bool (*)(const GameObjectHandle& handle, const void* data);
  explicit PrototypeDataApplier(Function function) : function_(function) {}
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t bytes) override;

 private:
  Function function_;
};

// One handler registered under a key (refused, and reported, when the key is
// taken).
class SetupHandlerRegistration {
 public:
  SetupHandlerRegistration(uint32_t typeKey, ISetupHandler* handler)
      : registration_(gObjectCustomisationFactoryRegistry, typeKey, handler) {}
  bool IsRegistered() const { return registration_.IsRegistered(); }

 private:
  FactoryRegistration registration_;
};
using SetupHandlerRegistry = SetupHandlerRegistration;
using ObjectCustomiserRegistry = SetupHandlerRegistration;

// The handler registered under a key (null when none).
ISetupHandler* FindSetupHandler(uint32_t typeKey);

// Applies every set-up record of the prototype to the object, in order.
// Answers how many handlers accepted their record.
uint32_t ApplySetupRecords(const ObjectPrototype& prototype, GameObject* object, const GameObjectHandle& handle);
