// A growable bit stream that carries a replication context with full ids,
// so that object handles written into it travel as their objects' ids; the
// ids read through it share one record table, as a letter's readers do.
#pragma once

#include "engine/replication/replication_stream.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"

namespace test_support {

class ContextStream final : public oBitStream {
 public:
  ContextStream(oBitField& field, oNetObjectContext* context) : oBitStream(field, 0) {
    info_.context = context;
    info_.fullIds = true;
    info_.records = &records_;
  }
  void* FindInterface(InterfaceId id) override {
    if (id == InterfaceIdOf<ReplicationStreamInfo>()) return &info_;
    return oBitStream::FindInterface(id);
  }
  void Rewind() { position_ = 0; }

 private:
  StreamRecordTable records_;
  ReplicationStreamInfo info_;
};

}  // namespace test_support
