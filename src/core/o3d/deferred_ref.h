// DeferredRef::Release: the release rule of a holder of a counted device
// object. The holder's reference goes (o3dDeviceObject::Release: a last
// release off the device thread leaves the deletion to the device's next
// drain, at begin-frame) and the holder is cleared in every case.
//
// Any thread; the holder itself belongs to the caller.
#pragma once

namespace DeferredRef {

template <class T>
void Release(T*& holder) {
  if (holder != nullptr) holder->Release();
  holder = nullptr;
}

}  // namespace DeferredRef
