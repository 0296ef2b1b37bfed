#include "engine/replication/id_provider.h"

#include "engine/replication/object_log.h"

uint64_t LocalIdBlockSource::GrantBlock() {
  const uint64_t base = next_;
  next_ += IDProvider::kBlockSize;
  return base;
}

ObjectId IDProvider::AllocateId() {
  if (index_ >= kBlockSize) {
    if (reservedBase_ == 0) {
      ObjectLogWrite(0, "IDProvider: no id block is left; no id handed out");
      return 0;
    }
    currentBase_ = reservedBase_;
    index_ = 0;
    reservedBase_ = 0;
    RequestBlock();
  }
  return currentBase_ + index_++;
}

void IDProvider::RequestBlock() {
  if (source_ == nullptr || source_->IsUnavailable()) return;
  reservedBase_ = source_->GrantBlock();
  if (firstBlockBase_ == 0) firstBlockBase_ = reservedBase_;
}

void IDProvider::Update() {
  if (source_ != nullptr && index_ >= kBlockSize && reservedBase_ == 0) RequestBlock();
}
