/*
 * Changes a test object's values, calls its numbered methods with generated arguments and hashes
 * both, so that machines can be compared by numbers. CallMethod derives arguments from the object
 * id and method number through Samples, hashes them and passes them to the handler the constructor
 * registered. That handler hashes what arrives with the same HashArguments, so equal hashes mean
 * the arguments came through unchanged. Step and Set alter fields and raise changed_, which
 * GatherChanges later turns into marks on the fields. Kill only flags an object and goes on to
 * those made under it; the factory owns the memory and frees it in Collect.
 */
#include "tools/replpeer/repl_test_object.h"

#include <cmath>
#include <cstring>

#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"

namespace replpeer {
namespace {

// FNV-1a over the canonical bytes of values.
struct Hasher {
  uint64_t value = 0xcbf29ce484222325ull;
  void Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      value ^= bytes[i];
      value *= 0x100000001b3ull;
    }
  }
  // Feeds the value's bytes as they lie in memory, padding included. A struct therefore goes in
  // field by field through a HashOne overload, or equal values could hash differently.
  template <class T>
  void Plain(const T& v) {
    Bytes(&v, sizeof(v));
  }
};

// Fixes a bool to one byte of 0 or 1, whatever size the platform gives the type.
void HashOne(Hasher& h, bool v) { h.Plain(static_cast<uint8_t>(v ? 1 : 0)); }
void HashOne(Hasher& h, uint8_t v) { h.Plain(v); }
void HashOne(Hasher& h, uint16_t v) { h.Plain(v); }
void HashOne(Hasher& h, uint32_t v) { h.Plain(v); }
void HashOne(Hasher& h, uint64_t v) { h.Plain(v); }
void HashOne(Hasher& h, int32_t v) { h.Plain(v); }
// The length goes in first to keep neighbouring strings apart: without it "ab","c" and "a","bc"
// would both feed the bytes abc and hash alike.
void HashOne(Hasher& h, const oStringA& v) {
  h.Plain(static_cast<uint32_t>(v.Length()));
  h.Bytes(v.Text(), static_cast<size_t>(v.Length()));
}
void HashOne(Hasher& h, const oNet2::MachineHandle& v) {
  const oNet2::Address address = v.GetAddress();
  h.Plain(static_cast<uint8_t>(v ? 1 : 0));
  h.Plain(address.ipv4);
  h.Plain(address.port);
}
// Reads bit by bit up to Count(), so stray bits in the last word cannot alter the hash. Bit 36
// comes from word 1 (36 >> 5), position 4 (36 & 31).
void HashOne(Hasher& h, const oBitField& v) {
  h.Plain(v.Count());
  for (uint32_t i = 0; i < v.Count(); ++i) h.Plain(static_cast<uint8_t>((v.Words()[i >> 5] >> (i & 31)) & 1));
}
void HashOne(Hasher& h, const SignedPair& v) {
  h.Plain(v.first);
  h.Plain(v.second);
}
// Frames are compared by key, position and the rotation vector rounded to
// 1e-9, which survives the round trip through a rotation vector.
void HashOne(Hasher& h, const DoubleTransform& v) {
  h.Plain(v.frameKey);
  for (int i = 0; i < 3; ++i) h.Plain(v.matrix.rows[3][i]);
  const oVector3d r = v.matrix.ToRotationVector();
  // The cast cuts toward zero, so half a unit is added away from zero first: -2.6e-9 becomes -2.6,
  // then -3.1, then -3. Working in integers also makes 0.0 and -0.0 hash alike. The position above
  // gets no such rounding and must match to the last bit.
  for (double c : {r.x, r.y, r.z}) h.Plain(static_cast<int64_t>(c * 1e9 + (c < 0 ? -0.5 : 0.5)));
}
void HashOne(Hasher& h, const NamedFrame& v) {
  HashOne(h, v.transform);
  HashOne(h, v.name);
  h.Plain(v.value);
}
// The size leads, as with strings, so two adjacent lists cannot trade elements unnoticed. The
// overload for an element type must be declared above this template, because lookup for a built-in
// type such as uint32_t sees only what precedes it.
template <class T>
void HashOne(Hasher& h, const std::vector<T>& v) {
  h.Plain(static_cast<uint32_t>(v.size()));
  for (const T& e : v) HashOne(h, e);
}

// The fold runs left to right through one Hasher, so the order of the arguments counts. With no
// arguments, as for method 0, the result is the hasher's unchanged starting value.
template <class... Args>
uint64_t HashArguments(const Args&... args) {
  Hasher h;
  (HashOne(h, args), ...);
  return h.value;
}

// Sample values of each field type, from a seed.
struct Samples {
  uint64_t seed;
  // Declared without a general body: a type that has no specialization below fails to build
  // instead of getting a meaningless sample.
  template <class T>
  T Make(uint32_t salt) const;
};

// Picks one bit of the seed; the remainder keeps the shift below the 64 bits of the seed. Salt 14
// reads bit 14.
template <>
bool Samples::Make<bool>(uint32_t salt) const { return ((seed >> (salt % 64)) & 1) != 0; }
// The cast keeps the low 8 bits: seed 10 and salt 12 give 322, which becomes 66.
template <>
uint8_t Samples::Make<uint8_t>(uint32_t salt) const { return static_cast<uint8_t>(seed * 31 + salt); }
template <>
uint16_t Samples::Make<uint16_t>(uint32_t salt) const { return static_cast<uint16_t>(seed * 131 + salt); }
template <>
uint32_t Samples::Make<uint32_t>(uint32_t salt) const { return static_cast<uint32_t>(seed * 2654435761u + salt); }
template <>
uint64_t Samples::Make<uint64_t>(uint32_t salt) const { return seed * 0x9E3779B97F4A7C15ull + salt; }
// Gives zero or negative values, so that the sign is tested too. The remainder makes the seed fit
// 32 bits before it is negated: seed 100005 and salt 13 give -5 - 13 = -18.
template <>
int32_t Samples::Make<int32_t>(uint32_t salt) const { return -static_cast<int32_t>(seed % 100000) - static_cast<int32_t>(salt); }
template <>
int64_t Samples::Make<int64_t>(uint32_t salt) const { return -static_cast<int64_t>(seed) * 1000 - salt; }
template <>
oStringA Samples::Make<oStringA>(uint32_t salt) const {
  return oStringA::FromFormat("arg%u-%llu", salt, static_cast<unsigned long long>(seed));
}
// Ignores seed and salt: a machine argument is a default-constructed handle, so its hash does not
// vary with the object.
template <>
oNet2::MachineHandle Samples::Make<oNet2::MachineHandle>(uint32_t) const { return oNet2::MachineHandle(); }
template <>
oBitField Samples::Make<oBitField>(uint32_t salt) const {
  oBitField field;
  // Gives 37 to 41 bits, more than one 32-bit word and never a whole number of words, so the
  // partly used last word is exercised.
  field.Resize(37 + salt % 5);
  for (uint32_t i = 0; i < field.WordCount(); ++i) field.Words()[i] = static_cast<uint32_t>(seed) ^ (0xA5A5A5A5u + i);
  // Clears the bits past the end of the field. For 37 bits, 37 & 31 is 5 and the mask is 0x1F. The
  // test matters for a multiple of 32, where the mask would be 0 and wipe a full word.
  if ((field.Count() & 31) != 0) field.Words()[field.WordCount() - 1] &= (1u << (field.Count() & 31)) - 1;
  return field;
}
template <>
SignedPair Samples::Make<SignedPair>(uint32_t salt) const {
  return SignedPair{Make<int32_t>(salt), Make<int64_t>(salt + 1)};
}
template <>
DoubleTransform Samples::Make<DoubleTransform>(uint32_t salt) const {
  DoubleTransform t;
  t.frameKey = Make<uint64_t>(salt);
  // Ranges from 0.25 to 0.85 radians, well below half a turn, so the rotation vector that is
  // hashed stays unambiguous. Salt 28 gives 0.25, salt 26 gives 0.75.
  const double angle = 0.25 + static_cast<double>(salt % 7) * 0.1;
  t.matrix.rows[0][0] = std::cos(angle);
  t.matrix.rows[0][1] = std::sin(angle);
  t.matrix.rows[1][0] = -std::sin(angle);
  t.matrix.rows[1][1] = std::cos(angle);
  t.matrix.rows[3][0] = 1.5 * static_cast<double>(seed % 1000);
  t.matrix.rows[3][1] = -2.25;
  // Shows up any loss of double precision: near 1e9 a float moves in steps of 64, so 1e9 + 28
  // would come back as 1e9 and change the hash.
  t.matrix.rows[3][2] = 1e9 + static_cast<double>(salt);
  return t;
}
template <>
std::vector<uint32_t> Samples::Make<std::vector<uint32_t>>(uint32_t salt) const {
  std::vector<uint32_t> v;
  // The length varies with the salt, from 3 to 6 elements; salt 19 gives 3 + 19 % 4 = 6.
  for (uint32_t i = 0; i < 3 + salt % 4; ++i) v.push_back(Make<uint32_t>(salt + i));
  return v;
}
template <>
std::vector<NamedFrame> Samples::Make<std::vector<NamedFrame>>(uint32_t salt) const {
  std::vector<NamedFrame> v(2);
  for (uint32_t i = 0; i < v.size(); ++i) {
    v[i].transform = Make<DoubleTransform>(salt + i);
    v[i].name = Make<oStringA>(salt + i);
    v[i].value = Make<uint32_t>(salt + i);
  }
  return v;
}
template <>
std::vector<oNet2::MachineHandle> Samples::Make<std::vector<oNet2::MachineHandle>>(uint32_t) const {
  return {oNet2::MachineHandle(), oNet2::MachineHandle()};
}

}  // namespace

// Adds a handler for one argument list. The index is captured only to be reported; CallMethod
// relies on the same number to choose its cast, so the two must agree. The handler also captures
// this, and so must not run once the object is freed.
template <class... Args>
void ReplTest::Register(uint32_t deliveryClass, uint32_t index) {
  AddRemoteHandler(new TypedRemoteMethod<Args...>(this, deliveryClass, kRouteAuthority,
                                                  [this, index](const Args&... args) {
                                                    // Tested at each run, not at registration. Both
                                                    // tests are needed: the pointer may be null, and
                                                    // calling an empty std::function throws.
                                                    if (report_ != nullptr && *report_) {
                                                      (*report_)("ran", Handle().GetId(), index,
                                                                 HashArguments(args...));
                                                    }
                                                  }));
}

ReplTest::ReplTest(Factory* factory, const GameObjectHandle& record, const MethodReport* report)
    : oNetObject(factory, record), report_(report) {
  Record()->SetRoleValues(4, 2);
  // The fields are registered by address, and GatherChanges names them by the same addresses. The
  // object must therefore stay where it was built, which the factory ensures by holding it through
  // a unique_ptr.
  AddVariable(&count);
  AddVariable(&ratio);
  AddVariable(&precise);
  AddVariable(&list);
  AddVariable(&label);
  AddVariable(&fate);
  using MachineList = std::vector<oNet2::MachineHandle>;
  // The numbers run from 0 to kMethods - 1 in the order of registration. A new method needs an
  // entry here, a case in CallMethod with exactly the same type list, and a higher kMethods.
  Register<>(0, 0);
  Register<bool>(0, 1);
  Register<uint16_t>(0, 2);
  Register<uint32_t>(1, 3);
  Register<uint64_t>(2, 4);
  Register<uint64_t, uint64_t>(3, 5);
  Register<oStringA>(0, 6);
  Register<oNet2::MachineHandle>(0, 7);
  Register<uint32_t, uint64_t>(0, 8);
  Register<uint32_t, uint64_t, uint64_t>(0, 9);
  Register<uint32_t, uint64_t, uint32_t>(0, 10);
  Register<uint32_t, oStringA>(0, 11);
  Register<uint8_t, oStringA>(0, 12);
  Register<uint32_t, int32_t>(0, 13);
  Register<bool, uint32_t>(0, 14);
  Register<uint32_t, bool>(0, 15);
  Register<uint32_t, oNet2::MachineHandle>(0, 16);
  Register<uint32_t, uint64_t, oNet2::MachineHandle>(0, 17);
  Register<uint32_t, uint32_t, uint64_t, oStringA>(0, 18);
  Register<uint32_t, uint32_t, uint64_t, oStringA, std::vector<uint32_t>, uint32_t, uint32_t, bool>(0, 19);
  Register<oStringA, oStringA, uint64_t>(0, 20);
  Register<oStringA, uint64_t, oStringA>(0, 21);
  Register<oStringA, oStringA, bool, bool>(0, 22);
  Register<SignedPair>(0, 23);
  Register<SignedPair, SignedPair, SignedPair>(0, 24);
  Register<uint64_t, uint64_t, oStringA, oBitField, uint32_t, uint32_t>(0, 25);
  Register<uint64_t, std::vector<NamedFrame>>(0, 26);
  Register<uint32_t, uint64_t, uint64_t, MachineList, uint64_t, uint32_t, oStringA>(0, 27);
  Register<uint32_t, DoubleTransform, uint32_t, uint32_t>(0, 28);
}

// Remembers the parent in a field of its own, since KillMadeUnder searches by MadeUnder() and not
// through the record. An object that is not a subsidiary keeps the default handle.
void ReplTest::GoLive() {
  if (Record()->IsSubsidiary()) parent_ = Record()->Parent();
  oNetObject::GoLive();
  Record()->ReportReady();
}

void ReplTest::GoLiveNow() { Record()->ReportLive(); }

// Flags the object first, so that KillMadeUnder passes over it, and copies the handle before the
// record is reset, because that handle is what finds the subsidiaries. The memory stays until
// Collect, so the code after the reset may still use the object.
void ReplTest::Kill(int32_t reason) {
  dead_ = true;
  const GameObjectHandle self = Handle();
  Record()->ResetForReuse();
  static_cast<ReplTestFactory*>(GetFactory())->KillMadeUnder(self, reason);
}

// Raising changed_ is needed as well as MarkDirty: without it GatherChanges returns at once and
// neither value is marked.
void ReplTest::Set(const oStringA& text, uint32_t chosenFate) {
  label = text;
  fate = chosenFate;
  changed_ = true;
  MarkDirty();
}

// One flag stands for the whole object: after a change to any field, the six are marked together.
// Several steps between two gatherings merge into one set of marks, holding the latest values.
void ReplTest::GatherChanges() {
  if (!changed_) return;
  changed_ = false;
  MarkChanged(&count);
  MarkChanged(&ratio);
  MarkChanged(&precise);
  MarkChanged(&list);
  MarkChanged(&label);
  MarkChanged(&fate);
}

// Answers with the fate field whatever the reason given. For fate 2 it also lists the sessions of
// the record; for other values the list is left as it came.
int32_t ReplTest::ChooseFate(int32_t, SessionList& sessions) {
  if (fate == 2) {
    for (Session* session : Record()->Sessions()) sessions.push_back(SessionHandle(session));
  }
  return static_cast<int32_t>(fate);
}

void ReplTest::Step() {
  ++count;
  ratio += 0.5f;
  precise = precise * 1.5 + 1.0 / 3.0;
  // The list grows once in ten steps: from a fresh object, 25 steps leave 10 and 20 in it, with
  // count 25 and ratio 12.5.
  if (count % 10 == 0) list.Append(count);
  // Replaces whatever text Set had put there; the fate is the one field a step leaves alone.
  label = oStringA::FromFormat("step %u", count);
  changed_ = true;
  MarkDirty();
}

// Feeds the fields in a fixed order, with the list's length ahead of its elements. The two
// floating-point values go in as raw bytes, so machines agree only if these match to the last bit.
// Changing the order or adding a field alters the digest, so compared peers must do it alike.
uint64_t ReplTest::Digest() const {
  Hasher h;
  h.Plain(count);
  h.Plain(ratio);
  h.Plain(precise);
  h.Plain(list.Count());
  for (uint32_t value : list) h.Plain(value);
  HashOne(h, label);
  h.Plain(fate);
  return h.value;
}

bool ReplTest::CallMethod(uint32_t method) {
  if (method >= MethodCount()) return false;
  // Mixing in the method number gives the methods of one object different seeds: id 0x10 and
  // method 3 give 0x13.
  const Samples s{Handle().GetId() ^ method};
  using MachineList = std::vector<oNet2::MachineHandle>;
  // The handler comes back as its base type, and the static_casts below are unchecked. A case
  // whose type list differs from the one registered under that number is undefined behaviour, not
  // an error.
  RemoteMethodHandler* handler = Method(method);
  bool local = false;
  uint64_t hash = 0;
  // Generic, so that one body serves the differing signatures. It hashes the very values it then
  // passes on.
  auto call = [&](auto* typed, const auto&... args) {
    hash = HashArguments(args...);
    local = typed->Call(args...);
  };
  switch (method) {
    case 0: call(static_cast<TypedRemoteMethod<>*>(handler)); break;
    case 1: call(static_cast<TypedRemoteMethod<bool>*>(handler), s.Make<bool>(1)); break;
    case 2: call(static_cast<TypedRemoteMethod<uint16_t>*>(handler), s.Make<uint16_t>(2)); break;
    case 3: call(static_cast<TypedRemoteMethod<uint32_t>*>(handler), s.Make<uint32_t>(3)); break;
    case 4: call(static_cast<TypedRemoteMethod<uint64_t>*>(handler), s.Make<uint64_t>(4)); break;
    // Arguments of one type get different salts, here 5 and 6, so that swapping them on the way
    // would change the hash.
    case 5:
      call(static_cast<TypedRemoteMethod<uint64_t, uint64_t>*>(handler), s.Make<uint64_t>(5), s.Make<uint64_t>(6));
      break;
    case 6: call(static_cast<TypedRemoteMethod<oStringA>*>(handler), s.Make<oStringA>(6)); break;
    case 7:
      call(static_cast<TypedRemoteMethod<oNet2::MachineHandle>*>(handler), s.Make<oNet2::MachineHandle>(7));
      break;
    case 8:
      call(static_cast<TypedRemoteMethod<uint32_t, uint64_t>*>(handler), s.Make<uint32_t>(8), s.Make<uint64_t>(8));
      break;
    case 9:
      call(static_cast<TypedRemoteMethod<uint32_t, uint64_t, uint64_t>*>(handler), s.Make<uint32_t>(9),
           s.Make<uint64_t>(9), s.Make<uint64_t>(10));
      break;
    case 10:
      call(static_cast<TypedRemoteMethod<uint32_t, uint64_t, uint32_t>*>(handler), s.Make<uint32_t>(10),
           s.Make<uint64_t>(10), s.Make<uint32_t>(11));
      break;
    case 11:
      call(static_cast<TypedRemoteMethod<uint32_t, oStringA>*>(handler), s.Make<uint32_t>(11), s.Make<oStringA>(11));
      break;
    case 12:
      call(static_cast<TypedRemoteMethod<uint8_t, oStringA>*>(handler), s.Make<uint8_t>(12), s.Make<oStringA>(12));
      break;
    case 13:
      call(static_cast<TypedRemoteMethod<uint32_t, int32_t>*>(handler), s.Make<uint32_t>(13), s.Make<int32_t>(13));
      break;
    case 14:
      call(static_cast<TypedRemoteMethod<bool, uint32_t>*>(handler), s.Make<bool>(14), s.Make<uint32_t>(14));
      break;
    case 15:
      call(static_cast<TypedRemoteMethod<uint32_t, bool>*>(handler), s.Make<uint32_t>(15), s.Make<bool>(15));
      break;
    case 16:
      call(static_cast<TypedRemoteMethod<uint32_t, oNet2::MachineHandle>*>(handler), s.Make<uint32_t>(16),
           s.Make<oNet2::MachineHandle>(16));
      break;
    case 17:
      call(static_cast<TypedRemoteMethod<uint32_t, uint64_t, oNet2::MachineHandle>*>(handler), s.Make<uint32_t>(17),
           s.Make<uint64_t>(17), s.Make<oNet2::MachineHandle>(17));
      break;
    case 18:
      call(static_cast<TypedRemoteMethod<uint32_t, uint32_t, uint64_t, oStringA>*>(handler), s.Make<uint32_t>(18),
           s.Make<uint32_t>(19), s.Make<uint64_t>(18), s.Make<oStringA>(18));
      break;
    case 19:
      call(static_cast<TypedRemoteMethod<uint32_t, uint32_t, uint64_t, oStringA, std::vector<uint32_t>, uint32_t,
                                         uint32_t, bool>*>(handler),
           s.Make<uint32_t>(19), s.Make<uint32_t>(20), s.Make<uint64_t>(19), s.Make<oStringA>(19),
           s.Make<std::vector<uint32_t>>(19), s.Make<uint32_t>(21), s.Make<uint32_t>(22), s.Make<bool>(19));
      break;
    case 20:
      call(static_cast<TypedRemoteMethod<oStringA, oStringA, uint64_t>*>(handler), s.Make<oStringA>(20),
           s.Make<oStringA>(21), s.Make<uint64_t>(20));
      break;
    case 21:
      call(static_cast<TypedRemoteMethod<oStringA, uint64_t, oStringA>*>(handler), s.Make<oStringA>(21),
           s.Make<uint64_t>(21), s.Make<oStringA>(22));
      break;
    // The two bools are bits 22 and 23 of the seed and may be equal; for such an object a swap of
    // them would not show in the hash.
    case 22:
      call(static_cast<TypedRemoteMethod<oStringA, oStringA, bool, bool>*>(handler), s.Make<oStringA>(22),
           s.Make<oStringA>(23), s.Make<bool>(22), s.Make<bool>(23));
      break;
    case 23: call(static_cast<TypedRemoteMethod<SignedPair>*>(handler), s.Make<SignedPair>(23)); break;
    case 24:
      call(static_cast<TypedRemoteMethod<SignedPair, SignedPair, SignedPair>*>(handler), s.Make<SignedPair>(24),
           s.Make<SignedPair>(25), s.Make<SignedPair>(26));
      break;
    case 25:
      call(static_cast<TypedRemoteMethod<uint64_t, uint64_t, oStringA, oBitField, uint32_t, uint32_t>*>(handler),
           s.Make<uint64_t>(25), s.Make<uint64_t>(26), s.Make<oStringA>(25), s.Make<oBitField>(25),
           s.Make<uint32_t>(25), s.Make<uint32_t>(26));
      break;
    case 26:
      call(static_cast<TypedRemoteMethod<uint64_t, std::vector<NamedFrame>>*>(handler), s.Make<uint64_t>(26),
           s.Make<std::vector<NamedFrame>>(26));
      break;
    case 27:
      call(static_cast<TypedRemoteMethod<uint32_t, uint64_t, uint64_t, MachineList, uint64_t, uint32_t, oStringA>*>(
               handler),
           s.Make<uint32_t>(27), s.Make<uint64_t>(27), s.Make<uint64_t>(28), s.Make<MachineList>(27),
           s.Make<uint64_t>(29), s.Make<uint32_t>(28), s.Make<oStringA>(27));
      break;
    case 28:
      call(static_cast<TypedRemoteMethod<uint32_t, DoubleTransform, uint32_t, uint32_t>*>(handler),
           s.Make<uint32_t>(28), s.Make<DoubleTransform>(28), s.Make<uint32_t>(29), s.Make<uint32_t>(30));
      break;
    // Reached by a number that has a handler but no case here; nothing is called or reported.
    default:
      return false;
  }
  if (report_ != nullptr && *report_) {
    (*report_)("called", Handle().GetId(), method, hash);
    // A method that runs here as well runs now.
    if (local) (*report_)("ran", Handle().GetId(), method, hash);
  }
  return local;
}

ReplTestFactory::ReplTestFactory(oNetObjectContext* context, const MethodReport* report)
    : Factory(context, "ReplTest"), report_(report) {}

ReplTestFactory::~ReplTestFactory() { objects_.clear(); }

// The factory keeps ownership and the caller gets a plain pointer, good until Collect frees the
// object. Growth of the vector moves only the unique_ptrs, so the pointer stays valid.
oNetObject* ReplTestFactory::Create(const GameObjectHandle& record) {
  objects_.push_back(std::make_unique<ReplTest>(this, record, report_));
  return objects_.back().get();
}

// Gathers the handles first and kills afterwards, because Kill calls back into this method for the
// next level down. The loop over objects_ is thus finished before any of that starts.
void ReplTestFactory::KillMadeUnder(const GameObjectHandle& parent, int32_t reason) {
  std::vector<GameObjectHandle> made;
  for (const auto& object : objects_) {
    if (!object->Dead() && object->MadeUnder() == parent) made.push_back(object->Handle());
  }
  for (const GameObjectHandle& handle : made) handle.KillObject(reason);
}

void ReplTestFactory::Collect() {
  for (size_t i = 0; i < objects_.size();) {
    if (objects_[i]->Dead()) {
      // The last object fills the gap and i stays put, so the moved one is checked next. With A
      // dead, B live and C dead, C takes A's place, is found dead, and B takes it in turn. The
      // order of objects_ is not kept.
      objects_[i] = std::move(objects_.back());
      objects_.pop_back();
    } else {
      ++i;
    }
  }
}

}  // namespace replpeer
