#include "engine/replication/net_object.h"

#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/serialisation/type_id.h"

namespace {
struct ObjectInterfaceTag;
struct ContextInterfaceTag;
}  // namespace

InterfaceId oNetObject::ObjectInterfaceId() { return InterfaceIdOf<ObjectInterfaceTag>(); }
InterfaceId oNetObject::ContextInterfaceId() { return InterfaceIdOf<ContextInterfaceTag>(); }

oNetObject::Factory::Factory(oNetObjectContext* context, const oStringA& typeName)
    : context_(context), typeName_(typeName) {
  index_ = context_->AddFactory(this);
}

oNetObject::Factory::~Factory() { context_->RemoveFactory(this); }

oNetObject::oNetObject(Factory* factory, const GameObjectHandle& record)
    : factory_(factory), record_(record), index_(record.GetContextLink()->AcquireObjectIndex()) {
  ENGINE_ASSERT(record_.IsSet() && record_.GetState() == NetObjectRecord::kNoObject);
  registry_.Register(ObjectInterfaceId(), this);
  registry_.Register(ContextInterfaceId(), record_.GetContextLink());
  record_.Record()->AttachObject(this);
}

oNetObject::~oNetObject() {
  oNetObjectContext* context = record_.GetContextLink();
  if (context != nullptr) context->ReleaseObjectIndex(index_);
  NetObjectRecord* record = record_.Record();
  // An object destroyed while still attached detaches itself.
  if (record != nullptr && record->Object() == this) record->ResetForReuse();
}

oNetObjectContext* oNetObject::GetContext() const { return record_.GetContextLink(); }

void oNetObject::FinaliseVariables() { record_.Record()->SetAssigningVariables(); }

void oNetObject::GoLive() { record_.Record()->SetAwaitingReadyToGoLive(); }
