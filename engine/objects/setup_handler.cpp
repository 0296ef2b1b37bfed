#include "engine/objects/setup_handler.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/object_log.h"

bool RecordSetupHandler::Apply(ServiceResolver*, const GameObjectHandle& handle, const void* record, uint32_t bytes) {
  return function_ != nullptr && function_(handle, record, bytes);
}

bool TextArgumentCustomiser::Apply(ServiceResolver*, const GameObjectHandle& handle, const void* record,
                                   uint32_t bytes) {
  const char* text = static_cast<const char*>(record);
  if (function_ == nullptr || text == nullptr || bytes == 0 || std::memchr(text, 0, bytes) == nullptr) {
    ObjectLogFormat(0, "Set-up of %s: the argument text is not terminated inside its record",
                    handle.GetDebugName().Text());
    return false;
  }
  GameObject* object = GameObject::FromHandle(handle);
  return object != nullptr && function_(object, text);
}

bool PrototypeDataApplier::Apply(ServiceResolver*, const GameObjectHandle& handle, const void* record, uint32_t) {
  return function_ != nullptr && function_(handle, record);
}

ISetupHandler* FindSetupHandler(uint32_t typeKey) {
  return static_cast<ISetupHandler*>(FactoryRegistry::Find(gObjectCustomisationFactoryRegistry, typeKey));
}

uint32_t ApplySetupRecords(const ObjectPrototype& prototype, GameObject* object, const GameObjectHandle& handle) {
  uint32_t accepted = 0;
  for (const ObjectPrototype::SetupRecord& record : prototype.SetupRecords()) {
    ISetupHandler* handler = FindSetupHandler(record.typeKey);
    if (handler == nullptr) {
      ObjectLogFormat(0, "Prototype %s: unknown set-up type 0x%08X skipped", prototype.Name().Text(), record.typeKey);
      continue;
    }
    if (handler->Apply(object, handle, record.record.Get(), record.bytes)) {
      ++accepted;
    } else {
      ObjectLogFormat(0, "Prototype %s: set-up type 0x%08X refused its record", prototype.Name().Text(),
                      record.typeKey);
    }
  }
  return accepted;
}
