#include "src/core/cinematic/cinematic_holder.h"

#include "src/core/cinematic/cinematic_player.h"

CinematicHolder::~CinematicHolder() {
  if (IsLinked()) Unlink();
  delete player_;
}

void CinematicHolder::LinkFront(CinematicHolder** head) {
  next_ = *head;
  if (next_ != nullptr) next_->previousNext_ = &next_;
  previousNext_ = head;
  *head = this;
}

void CinematicHolder::Unlink() {
  *previousNext_ = next_;
  if (next_ != nullptr) next_->previousNext_ = previousNext_;
  next_ = nullptr;
  previousNext_ = nullptr;
}

CinematicLoadHandle::CinematicLoadHandle(const CinematicHolderRef& holder) : holder_(holder) {
  if (CinematicPlayer* player = holder_.Player()) player->AddUse();
}

CinematicLoadHandle::~CinematicLoadHandle() {
  if (CinematicPlayer* player = holder_.Player()) player->DropUse();
}
