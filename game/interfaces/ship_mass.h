// IShipMass: a ship's registry of mass contributions. A contributor (a
// module, the fuel tank, the cargo hold) adds an entry with its mass and a
// category mask and keeps the returned MassTicketRef; while the reference
// (or a copy) lives the entry counts, and the contributor may write the
// entry's mass in place. Dropping the last reference takes the entry out of
// the registry. Readers sum the entries of one or more categories.
//
// Game thread: the registry and the ticket counts take no lock.
#pragma once

#include <cstdint>

class IShipMass;

// Category bits the readers use; -1 selects every category.
enum MassCategory : int32_t {
  kMassCargo = 4,
  kMassFuel = 8,
  kMassEverything = -1,
};

// One contribution.
struct MassEntry {
  IShipMass* owner = nullptr;
  int32_t categoryMask = 0;
  int32_t id = 0;
  float mass = 0.0f;
};

// The counted record behind an entry: the entry lives while strong
// references exist (a strong reference also holds one weak count), the
// record while weak references exist. Records come from one process pool
// of 64 per chunk.
class MassTicket {
 public:
  // A record for the entry with one strong and one weak count; null when
  // the pool gives none.
  static MassTicket* Make(MassEntry* entry);
  // The shared empty record (never freed, never counted).
  static MassTicket* Empty();

  void AddStrong() { ++strong_; }
  void AddWeak() { ++weak_; }
  // Drops a strong count: the last one takes the entry out of its registry
  // (IShipMass::RemoveMassEntry), frees it, then drops the weak count the
  // strong references held.
  void ReleaseStrong();
  // Drops a weak count: the last one returns the record to the pool.
  void ReleaseWeak();

  int32_t StrongCount() const { return strong_; }
  int32_t WeakCount() const { return weak_; }
  MassEntry* Entry() const { return entry_; }

 private:
  explicit MassTicket(MassEntry* entry) : entry_(entry) {}
  void DestroyEntry();

  int32_t weak_ = 1;
  int32_t strong_ = 1;
  MassEntry* entry_;
};

// The contributor's strong reference (copies count).
class MassTicketRef {
 public:
  MassTicketRef() = default;
  // Adopts one strong count of the ticket.
  MassTicketRef(MassTicket* ticket, MassEntry* entry) : ticket_(ticket), entry_(entry) {}
  MassTicketRef(const MassTicketRef& other) : ticket_(other.ticket_), entry_(other.entry_) {
    if (ticket_ != nullptr) ticket_->AddStrong();
  }
  MassTicketRef(MassTicketRef&& other) noexcept : ticket_(other.ticket_), entry_(other.entry_) {
    other.ticket_ = nullptr;
    other.entry_ = nullptr;
  }
  MassTicketRef& operator=(MassTicketRef other) noexcept {
    MassTicket* ticket = ticket_;
    ticket_ = other.ticket_;
    entry_ = other.entry_;
    other.ticket_ = ticket;
    other.entry_ = nullptr;
    return *this;
  }
  ~MassTicketRef() { Reset(); }

  void Reset() {
    MassTicket* ticket = ticket_;
    ticket_ = nullptr;
    entry_ = nullptr;
    if (ticket != nullptr) ticket->ReleaseStrong();
  }
  MassTicket* Ticket() const { return ticket_; }
  // The entry (null for an empty reference); write its mass freely.
  MassEntry* Entry() const { return entry_; }

 private:
  MassTicket* ticket_ = nullptr;
  MassEntry* entry_ = nullptr;
};

class IShipMass {
 public:
  static constexpr const char* kInterfaceName = "IShipMass";

  // The summed mass of the entries whose category mask shares a bit with
  // mask (entries whose contributor let go add nothing).
  virtual float GetMass(int32_t mask) const = 0;
  // AddMassEntry by another name.
  virtual MassTicketRef AddMass(float mass, int32_t mask) { return AddMassEntry(mass, mask); }
  // A new entry, counted until the last reference to its ticket goes. With
  // an exhausted ticket pool the reference holds no ticket but the entry
  // is registered and counted all the same.
  virtual MassTicketRef AddMassEntry(float mass, int32_t mask) = 0;
  // Takes the entry out; false when no entry has the id.
  virtual bool RemoveMassEntry(int32_t id) = 0;
  // No effect in the registry.
  virtual void Notify(int32_t value) { (void)value; }

 protected:
  ~IShipMass() = default;
};
