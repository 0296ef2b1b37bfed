// Service registry and resolver.
//
// Subsystems find each other's services by interface id. A ServiceRegistry
// maps an InterfaceId to every implementation registered under it, newest
// first. A consumer holds a ServiceRef per interface it needs and resolves it
// through a ServiceResolver, which knows where to look (the owner's registry,
// its ancestors', the global one) and can defer resolution into a binding
// batch until the registries it depends on are complete.
//
// Registries and resolvers belong to the thread that owns their object and
// take no locks; their nodes and batches come from lock-free allocators.
#pragma once

#include <cstdint>

// Handed out once per interface type from the interface family of type ids
// (see type_id.h); only compared for equality and hashed.
using InterfaceId = int32_t;

// A reference to one service: {interface id, implementation}. The id -1
// marks a resolved reference; the pointer then holds the implementation
// found, null when none was registered.
struct ServiceRef {
  static constexpr InterfaceId kResolved = -1;

  ServiceRef() = default;
  explicit ServiceRef(InterfaceId interfaceId) : id(interfaceId) {}

  bool IsResolved() const { return id == kResolved; }
  template <typename T>
  T* Get() const {
    return static_cast<T*>(pointer);
  }

  InterfaceId id = kResolved;
  void* pointer = nullptr;
};

// Finding the newest implementation of an interface.
class ServiceFinder {
 public:
  virtual void* FindNewest(InterfaceId id) const = 0;

 protected:
  ~ServiceFinder() = default;
};

// Receives each implementation that an enumeration visits.
class ServiceVisitor {
 public:
  virtual void Visit(void* implementation) = 0;

 protected:
  ~ServiceVisitor() = default;
};

class ServiceEnumerator {
 public:
  // The number of implementations registered under the id; with a visitor,
  // visits each of them, newest first.
  virtual uint32_t Enumerate(InterfaceId id, ServiceVisitor* visitor) const = 0;

 protected:
  ~ServiceEnumerator() = default;
};

// A multimap from interface id to implementations: buckets of singly linked
// chains (a prime number of them), nodes {next, id, implementation} from one
// process-wide fixed allocator. Nodes with equal ids sit together in their
// chain, the newest first.
class ServiceRegistry final : public ServiceFinder, public ServiceEnumerator {
 public:
  ServiceRegistry() = default;
  ~ServiceRegistry();
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // Inserts the implementation before the first node with the same id in its
  // chain (at the chain's end when there is none), then grows the buckets
  // when the node count has reached the bucket count. False (nothing
  // registered) when no node or bucket array can be had.
  bool Register(InterfaceId id, void* implementation);

  void* FindNewest(InterfaceId id) const override;
  uint32_t Enumerate(InterfaceId id, ServiceVisitor* visitor) const override;

  uint32_t Count() const { return count_; }
  uint32_t BucketCount() const { return bucketCount_; }

  // Bob Jenkins' 32-bit integer mix, which places ids in buckets.
  static uint32_t HashId(uint32_t key);
  // The bucket count that follows `bucketCount` when the table grows: the
  // smallest prime not below count + count / 2 + 1, or 17 when
  // count + count / 2 is below 16.
  static uint32_t NextBucketCount(uint32_t bucketCount);

 private:
  struct Node {
    Node* next;
    InterfaceId id;
    void* implementation;
  };

  const Node* FirstWithId(InterfaceId id) const;
  bool Rebuild(uint32_t newBucketCount);

  Node** buckets_ = nullptr;
  uint32_t bucketCount_ = 0;
  uint32_t count_ = 0;
};

struct ServiceBindingBatch;

// The binding context of an owner object. Owners supply the registry they
// own, its enumerator, and finders over their ancestors and the global
// registry. Every resolver starts with an open binding batch; references
// resolved while the batch is open wait in it until the owner completes its
// own registry (CompleteOwn) and its place below its parent
// (CompleteParents).
class ServiceResolver {
 public:
  ServiceResolver();
  // An open batch is discarded: references still waiting in it stay
  // unresolved.
  virtual ~ServiceResolver();
  ServiceResolver(const ServiceResolver&) = delete;
  ServiceResolver& operator=(const ServiceResolver&) = delete;

  // The owner's registry.
  virtual const ServiceFinder* OwnRegistry() = 0;
  virtual const ServiceEnumerator* OwnEnumerator() = 0;
  // The owner's registry first and, when it finds nothing, the ancestors'
  // chain.
  virtual const ServiceFinder* HierarchyFinder();
  // The ancestors' registries, parent first, then the global registry.
  virtual const ServiceFinder* ParentsFinder() = 0;
  // The application's registry.
  virtual const ServiceFinder* GlobalFinder() = 0;

  // Resolve at once when there is no open batch or its list is complete,
  // else wait in the batch.
  void Resolve(ServiceRef& ref);
  void ResolveInHierarchy(ServiceRef& ref);
  void ResolveInParents(ServiceRef& ref);

  // Resolves the references waiting for the owner's registry.
  void CompleteOwn();
  // Resolves the references waiting for the hierarchy and for the parents.
  void CompleteParents();

  bool HasOpenBatch() const { return batch_ != nullptr; }

 private:
  class ChainedFinder final : public ServiceFinder {
   public:
    explicit ChainedFinder(ServiceResolver* owner) : owner_(owner) {}
    void* FindNewest(InterfaceId id) const override;

   private:
    ServiceResolver* owner_;
  };

  void ReleaseBatchWhenComplete();

  ServiceBindingBatch* batch_ = nullptr;
  ChainedFinder chained_{this};
};
