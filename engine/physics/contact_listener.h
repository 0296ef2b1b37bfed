// Told of each manifold of a pair in which a body is an island seed, before
// the contacts are merged into the pair's persistent manifold: it may
// disable single contacts (15 bytes), all of them, or the response on
// either side. Called on the stepping thread during the contact replay; the
// contacts are only valid during the call.
#pragma once

#include <cstdint>

namespace oPhysics {

class Body;
struct Contact;

class ContactListener {
 public:
  virtual ~ContactListener() = default;
  virtual void ContactsFound(Body* a, Body* b, Contact* contacts, uint32_t count, uint8_t disable[15],
                             uint8_t* disableAll, uint8_t* ignoreA, uint8_t* ignoreB) = 0;
};

}  // namespace oPhysics
