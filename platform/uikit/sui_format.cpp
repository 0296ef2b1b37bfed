/*
 * Converts between the binary movie file and MovieData. ReadMovie checks the header and table
 * directory first, then copies each table into its vector, testing indices against the directory's
 * counts, which lets a record refer to a table that is read later. WriteMovie lays out the same
 * tables with blank slots for string and image offsets, appends those bytes after the tables,
 * fills in the slots and passes the result through ReadMovie before returning it. A change to a
 * record's layout therefore has to be made in the size table, the reader and the writer together.
 * Numbers are little-endian and moved byte by byte, whatever the machine's own order.
 */
#include "platform/uikit/sui_format.h"

#include <cmath>
#include <cstring>

#include "platform/uikit/sui_recorder.h"

namespace sui {
namespace {

// Bytes of one record in the file, in the order of Table. A display object is two words, four
// bytes, six floats, three words, two 16-bit values and a word: 8 + 4 + 24 + 12 + 4 + 4 = 56.
constexpr uint32_t kRecordBytes[kMovieTables] = {8, 56, 8, 24, 8, 20, 12, 12, 16, 16, 8, 12};
// The values are positions in the file's directory, where table t has its entry at byte 24 + 8t
// (kImages, 5, at byte 64), so reordering them changes the file format.
enum Table : uint32_t {
  kStrings,
  kDisplays,
  kShapes,
  kFills,
  kPoints,
  kImages,
  kFonts,
  kClasses,
  kHandlers,
  kSteps,
  kOperands,
  kFrameActions
};
// Used in messages only; same order as Table.
const char* const kTableNames[kMovieTables] = {"string",  "display object", "shape",   "fill",
                                               "point",   "image",          "font",    "class",
                                               "handler", "step",           "operand", "frame action"};

// Little-endian access to the caller's bytes, which are not copied. The accessors do not check
// their position: the range must have passed Fits, or the header size test, beforehand.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : b_(bytes), size_(size) {}
  uint8_t U8(uint64_t at) const { return b_[at]; }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(b_[at] | b_[at + 1] << 8); }
  uint32_t U32(uint64_t at) const {
    // Each byte is widened to unsigned first; a top byte of 0x80 or more shifted left by 24 would
    // not fit a signed int.
    return uint32_t{b_[at]} | uint32_t{b_[at + 1]} << 8 | uint32_t{b_[at + 2]} << 16 | uint32_t{b_[at + 3]} << 24;
  }
  float F32(uint64_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Comparing with the space left, not with a sum, leaves nothing to wrap. In 100 bytes, offset 90
  // takes 10 bytes but not 11, and offset 100 takes 0, so an empty table may sit at the very end.
  bool Fits(uint64_t offset, uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
  const uint8_t* At(uint64_t at) const { return b_ + at; }

 private:
  const uint8_t* b_;
  size_t size_;
};

// The counterpart of Reader: appends to out, except Put32, which overwrites four bytes that must
// already be there.
class Writer {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U32(bits);
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> out;
};

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

bool FiniteFloat(float f) { return std::isfinite(f); }

}  // namespace

// Formats other than the two planar ones count as one plane, including those for which ImageBytes
// returns 0.
uint32_t ImagePlanes(uint32_t format) {
  if (format == kImageY8_U2_V2) return 3;
  if (format == kImageY8_U2_V2_A8) return 4;
  return 1;
}

// Returns 0 for a format a movie cannot hold, which ReadMovie uses as its format test.
uint64_t ImageBytes(uint32_t format, uint32_t width, uint32_t height) {
  // Widened before multiplying, so large sizes do not wrap at 32 bits.
  const uint64_t pixels = uint64_t{width} * height;
  switch (format) {
    case kImageR8G8B8A8:
    case kImageB8G8R8A8:
      return pixels * 4;
    case kImageR8G8B8:
    case kImageB8G8R8:
      return pixels * 3;
    case kImageA8:
      return pixels;
    case kImageP8:
      // 1024 bytes on top of one per pixel: a 16 x 16 image takes 1280.
      return 1024 + pixels;
    case kImageY8_U2_V2:
      // One byte per pixel for each of the three planes, with no plane stored smaller: 16 x 16
      // takes 768.
      return pixels * 3;
    case kImageY8_U2_V2_A8:
      return pixels * 4;
    default:
      return 0;
  }
}

// Returns the index of the first equal string, or appends the text. Earlier indices stay good
// because nothing is removed; the search is linear, so interning many distinct strings takes
// quadratic time.
uint32_t MovieData::Intern(const std::string& text) {
  for (uint32_t i = 0; i < strings.size(); ++i) {
    if (strings[i] == text) return i;
  }
  strings.push_back(text);
  return static_cast<uint32_t>(strings.size() - 1);
}

// Fills *out as it goes, so after a false return it can hold the records read before the failure;
// only a true return makes it usable. Strings and pixels are copied, and the input may be freed
// afterwards.
bool ReadMovie(const void* bytes, size_t size, MovieData* out, std::string* error) {
  *out = MovieData();
  // Covers the fixed-position reads of the header and directory below, which have no range check
  // of their own.
  if (bytes == nullptr || size < kMovieHeaderBytes) return Fail(error, "shorter than the movie header");
  const Reader r(static_cast<const uint8_t*>(bytes), size);
  if (r.U32(0) != kMovieMagic) return Fail(error, "not a movie (bad magic)");
  const uint16_t version = r.U16(4);
  if (version < kMovieVersionFirst || version > kMovieVersion) {
    return Fail(error, Format("movie version %u is not 1 or 2", version));
  }
  if (r.U16(6) != kMovieHeaderBytes) return Fail(error, Format("movie header size %u is not 120", r.U16(6)));
  MovieData& d = *out;
  d.width = r.U16(8);
  d.height = r.U16(10);
  d.frameRate = r.F32(12);
  d.frameCount = r.U32(16);
  d.flags = r.U32(20);
  // The finite test is needed for NaN, which would pass both comparisons.
  if (!FiniteFloat(d.frameRate) || d.frameRate <= 0.0f || d.frameRate > 1000.0f) {
    return Fail(error, "frame rate outside 0-1000");
  }
  if (d.frameCount == 0 || d.frameCount > 0xFFFF) return Fail(error, "frame count outside 1-65535");
  uint64_t tableOffset[kMovieTables];
  uint32_t tableCount[kMovieTables];
  // Checks each table's full extent before any record is read; the loops below rely on this when
  // they read records without calling Fits. The product is taken in 64 bits so that a huge count
  // cannot wrap to a small size.
  for (uint32_t t = 0; t < kMovieTables; ++t) {
    tableOffset[t] = r.U32(24 + 8 * t);
    tableCount[t] = r.U32(28 + 8 * t);
    if (!r.Fits(tableOffset[t], uint64_t{tableCount[t]} * kRecordBytes[t])) {
      return Fail(error, Format("%s table outside the file", kTableNames[t]));
    }
  }
  // File position of a record; index must be below the table's count.
  auto rec = [&](uint32_t table, uint32_t index) { return tableOffset[table] + uint64_t{index} * kRecordBytes[table]; };
  // Tests a string index; kNone passes only where the field is optional.
  auto text = [&](uint32_t index, bool optional) {
    return (optional && index == kNone) || index < tableCount[kStrings];
  };

  // Strings.
  d.strings.reserve(tableCount[kStrings]);
  for (uint32_t i = 0; i < tableCount[kStrings]; ++i) {
    const uint64_t at = rec(kStrings, i);
    const uint32_t offset = r.U32(at), length = r.U32(at + 4);
    // The extra byte is the terminator, which the stored length leaves out. Adding it in 64 bits
    // keeps a length of 0xFFFFFFFF from becoming 0.
    if (!r.Fits(offset, uint64_t{length} + 1) || r.U8(uint64_t{offset} + length) != 0) {
      return Fail(error, Format("string %u outside the file or not terminated", i));
    }
    const char* s = reinterpret_cast<const char*>(r.At(offset));
    // With no NUL inside, the text reads the same as a C string and by its length.
    if (std::memchr(s, 0, length) != nullptr) return Fail(error, Format("string %u holds a NUL", i));
    d.strings.emplace_back(s, length);
  }
  // Display objects.
  for (uint32_t i = 0; i < tableCount[kDisplays]; ++i) {
    const uint64_t at = rec(kDisplays, i);
    DisplayRecord x;
    x.name = r.U32(at);
    x.parent = r.U32(at + 4);
    x.kind = r.U8(at + 8);
    x.flags = r.U8(at + 9);
    x.blend = r.U8(at + 10);
    x.font = r.U8(at + 11);
    x.x = r.F32(at + 12);
    x.y = r.F32(at + 16);
    x.rotation = r.F32(at + 20);
    x.xscale = r.F32(at + 24);
    x.yscale = r.F32(at + 28);
    x.alpha = r.F32(at + 32);
    x.content = r.U32(at + 36);
    x.mask = r.U32(at + 40);
    x.textColour = r.U32(at + 44);
    x.frames = r.U16(at + 48);
    x.fontSize = r.U16(at + 50);
    x.className = r.U32(at + 52);
    if (!text(x.name, true) || !text(x.className, true)) {
      return Fail(error, Format("display object %u names a missing string", i));
    }
    // Parents come first, so one forward pass meets each parent before its children and the parent
    // links cannot form a cycle.
    if (x.parent != kNone && x.parent >= i) return Fail(error, Format("display object %u comes before its parent", i));
    // This has to precede the content test, which indexes a four-entry array by kind. Flags may
    // use the low three bits only.
    if (x.kind > 3 || x.blend > 17 || (x.flags & ~7u) != 0) {
      return Fail(error, Format("display object %u has a bad kind, blend mode or flags", i));
    }
    const float fields[6] = {x.x, x.y, x.rotation, x.xscale, x.yscale, x.alpha};
    for (float f : fields) {
      if (!FiniteFloat(f)) return Fail(error, Format("display object %u has a value that is not a number", i));
    }
    if (x.frames == 0 || x.fontSize == 0 || x.fontSize > 8) {
      return Fail(error, Format("display object %u has no frames or a bad font size", i));
    }
    // Unlike a parent, a mask may come later in the table, so it is compared with the directory's
    // count and not with the displays read so far.
    if (x.mask != kNone && (x.mask >= tableCount[kDisplays] || x.mask == i)) {
      return Fail(error, Format("display object %u names a bad mask", i));
    }
    // The table that content indexes, by kind: 1 a shape, 2 a string, 3 an image. Kind 0 has no
    // content to check, so its kNone entry is never used as a table number.
    const uint32_t contentTable[4] = {kNone, kShapes, kStrings, kImages};
    if (x.kind != 0 && (x.content == kNone || x.content >= tableCount[contentTable[x.kind]])) {
      return Fail(error, Format("display object %u names missing content", i));
    }
    // 0xFF stands for no font and passes even when the font table is empty.
    if (x.font != 0xFF && x.font >= tableCount[kFonts]) return Fail(error, Format("display object %u: bad font", i));
    d.displays.push_back(x);
  }
  // Shapes, fills, points.
  for (uint32_t i = 0; i < tableCount[kShapes]; ++i) {
    ShapeRecord s{r.U32(rec(kShapes, i)), r.U32(rec(kShapes, i) + 4)};
    // The sum is taken in 64 bits: a first fill of 0xFFFFFFFF plus one would otherwise wrap to 0
    // and pass.
    if (s.fillCount == 0 || s.fillCount > 64 || uint64_t{s.firstFill} + s.fillCount > tableCount[kFills]) {
      return Fail(error, Format("shape %u names fills outside the table", i));
    }
    d.shapes.push_back(s);
  }
  for (uint32_t i = 0; i < tableCount[kFills]; ++i) {
    const uint64_t at = rec(kFills, i);
    FillRecord f;
    f.geometry = r.U8(at);
    f.kind = r.U8(at + 1);
    f.sampling = r.U8(at + 2);
    f.colour = r.U32(at + 4);
    f.colour2 = r.U32(at + 8);
    f.image = r.U32(at + 12);
    f.firstPoint = r.U32(at + 16);
    f.pointCount = r.U32(at + 20);
    if (f.geometry > 1 || f.kind > 12 || (f.sampling & ~3u) != 0) {
      return Fail(error, Format("fill %u has a bad geometry, kind or sampling", i));
    }
    // Geometry 0 takes exactly two points, geometry 1 from 3 to 4096.
    if ((f.geometry == 0 && f.pointCount != 2) || (f.geometry == 1 && (f.pointCount < 3 || f.pointCount > 4096)) ||
        uint64_t{f.firstPoint} + f.pointCount > tableCount[kPoints]) {
      return Fail(error, Format("fill %u names points outside the table", i));
    }
    if (f.image != kNone && f.image >= tableCount[kImages]) return Fail(error, Format("fill %u: bad image", i));
    d.fills.push_back(f);
  }
  for (uint32_t i = 0; i < tableCount[kPoints]; ++i) {
    PointRecord p{r.F32(rec(kPoints, i)), r.F32(rec(kPoints, i) + 4)};
    if (!FiniteFloat(p.x) || !FiniteFloat(p.y) || std::fabs(p.x) > 1e6f || std::fabs(p.y) > 1e6f) {
      return Fail(error, Format("point %u is not a finite coordinate", i));
    }
    d.points.push_back(p);
  }
  // Images.
  for (uint32_t i = 0; i < tableCount[kImages]; ++i) {
    const uint64_t at = rec(kImages, i);
    ImageRecord m;
    m.name = r.U32(at);
    m.format = r.U16(at + 4);
    m.width = r.U16(at + 8);
    m.height = r.U16(at + 10);
    const uint32_t offset = r.U32(at + 12), byteCount = r.U32(at + 16);
    if (!text(m.name, true)) return Fail(error, Format("image %u names a missing string", i));
    if (m.width == 0 || m.height == 0 || m.width > 4096 || m.height > 4096) {
      return Fail(error, Format("image %u has a size outside 1-4096", i));
    }
    const uint64_t expected = ImageBytes(m.format, m.width, m.height);
    // Width and height are known to be nonzero here, so 0 can only mean a refused format.
    if (expected == 0) return Fail(error, Format("image %u has kit format %u, which a movie cannot hold", i, m.format));
    // The stored size must match exactly, not just suffice: a 2 x 2 image in kImageR8G8B8A8 needs
    // 16 bytes, and 20 are refused.
    if (byteCount != expected || !r.Fits(offset, byteCount)) {
      return Fail(error, Format("image %u: %u bytes where %llu are needed, or outside the file", i, byteCount,
                                static_cast<unsigned long long>(expected)));
    }
    m.pixels.assign(r.At(offset), r.At(offset) + byteCount);
    d.images.push_back(std::move(m));
  }
  for (uint32_t i = 0; i < tableCount[kFonts]; ++i) {
    FontRecord f{r.U32(rec(kFonts, i)), r.U32(rec(kFonts, i) + 4), r.U32(rec(kFonts, i) + 8)};
    if (!text(f.name, false) || f.scale == 0 || f.scale > 8) return Fail(error, Format("font %u is malformed", i));
    d.fonts.push_back(f);
  }
  // Handlers, steps, operands.
  for (uint32_t i = 0; i < tableCount[kHandlers]; ++i) {
    const uint64_t at = rec(kHandlers, i);
    HandlerRecord h;
    h.name = r.U32(at);
    h.firstStep = r.U32(at + 4);
    h.stepCount = r.U32(at + 8);
    h.params = r.U8(at + 12);
    h.registers = r.U8(at + 13);
    if (!text(h.name, true)) return Fail(error, Format("handler %u names a missing string", i));
    // A handler without steps is accepted if its first step is not past the table's end.
    if (uint64_t{h.firstStep} + h.stepCount > tableCount[kSteps] || h.registers > kMaxRegisters) {
      return Fail(error, Format("handler %u names steps outside the table or too many registers", i));
    }
    d.handlers.push_back(h);
  }
  for (uint32_t i = 0; i < tableCount[kOperands]; ++i) {
    OperandRecord o{r.U8(rec(kOperands, i)), r.U32(rec(kOperands, i) + 4)};
    if (o.kind >= kOperandKinds) return Fail(error, Format("operand %u has an unknown kind", i));
    // What value means depends on the kind: a string index, a handler index, 0 or 1, or the bits
    // of a float. Register and argument numbers wait for the handler pass below, since their
    // limits belong to the handler.
    if ((o.kind == static_cast<uint8_t>(OperandKind::String) || o.kind == static_cast<uint8_t>(OperandKind::Path)) &&
        !text(o.value, false)) {
      return Fail(error, Format("operand %u names a missing string", i));
    }
    if (o.kind == static_cast<uint8_t>(OperandKind::Bool) && o.value > 1) return Fail(error, "bad Boolean operand");
    if (o.kind == static_cast<uint8_t>(OperandKind::Handler) && o.value >= tableCount[kHandlers]) {
      return Fail(error, Format("operand %u names a missing handler", i));
    }
    if (o.kind == static_cast<uint8_t>(OperandKind::Number)) {
      float f;
      std::memcpy(&f, &o.value, 4);
      if (!FiniteFloat(f)) return Fail(error, Format("operand %u is not a finite number", i));
    }
    d.operands.push_back(o);
  }
  for (uint32_t i = 0; i < tableCount[kSteps]; ++i) {
    const uint64_t at = rec(kSteps, i);
    StepRecord s;
    s.op = r.U8(at);
    s.dst = r.U8(at + 1);
    s.operandCount = r.U8(at + 2);
    s.range = r.U8(at + 3);
    s.name = r.U32(at + 4);
    s.firstOperand = r.U32(at + 8);
    s.target = r.U32(at + 12);
    if (s.op >= kStepOps) return Fail(error, Format("step %u has an unknown operation", i));
    // Relies on the order of StepOp: operations from Add upwards are the ones version 1 does not
    // have.
    if (version < 2 && s.op >= static_cast<uint8_t>(StepOp::Add)) {
      return Fail(error, Format("step %u: operation %u needs movie version 2", i, s.op));
    }
    const bool arithmetic = s.op == static_cast<uint8_t>(StepOp::Add) || s.op == static_cast<uint8_t>(StepOp::Subtract);
    // Only Add and Subtract take a range; on other operations the byte must be 0.
    if (s.range >= kStepRanges || (s.range != 0 && !arithmetic)) {
      return Fail(error, Format("step %u has range %u, which its operation does not take", i, s.range));
    }
    if (!text(s.name, true)) return Fail(error, Format("step %u names a missing string", i));
    if (uint64_t{s.firstOperand} + s.operandCount > tableCount[kOperands]) {
      return Fail(error, Format("step %u names operands outside the table", i));
    }
    d.steps.push_back(s);
  }
  // Every step of a handler: operand numbers, destinations and targets.
  for (uint32_t h = 0; h < d.handlers.size(); ++h) {
    const HandlerRecord& handler = d.handlers[h];
    for (uint32_t k = 0; k < handler.stepCount; ++k) {
      // In bounds, because the handler's step range was checked against the step table, now fully
      // loaded. A step shared by two handlers is tested against the limits of both.
      const StepRecord& s = d.steps[handler.firstStep + k];
      const auto op = static_cast<StepOp>(s.op);
      // A range adds its lowest and highest result.
      const uint8_t needs[kStepOps] = {1, 2, 0, 0, 1, 1, 2, 0, 2, 2, 1, 2, 2, 2};
      // The array is indexed by operation number and gives minimums, so a new operation needs an
      // entry and surplus operands pass. An operation needing 2 operands needs 4 when it has a
      // range.
      if (s.operandCount < needs[s.op] + (s.range != 0 ? 2 : 0)) {
        return Fail(error, Format("handler %u step %u lacks operands", h, k));
      }
      // The operations that store a result in dst. For the others dst is not checked; a Call needs
      // a valid register here even if nothing reads its result.
      const bool writes = op == StepOp::Get || op == StepOp::NewObject || op == StepOp::NewArray ||
                          op == StepOp::Call || op == StepOp::LoadUrl || op == StepOp::Add ||
                          op == StepOp::Subtract || op == StepOp::GetIndex;
      if (writes && s.dst >= handler.registers) {
        return Fail(error, Format("handler %u step %u writes register %u of %u", h, k, s.dst, handler.registers));
      }
      // Jump targets count from the handler's own first step. One past the last is allowed and
      // means the end: a handler of 5 steps takes targets 0 to 5.
      if ((op == StepOp::BranchEqual || op == StepOp::Jump) && (s.target == kNone || s.target > handler.stepCount)) {
        return Fail(error, Format("handler %u step %u jumps outside its handler", h, k));
      }
      // Here target is a handler's index in the whole movie, not a step.
      if (op == StepOp::AddListener && (s.target >= d.handlers.size() || s.name == kNone)) {
        return Fail(error, Format("handler %u step %u names a missing listener", h, k));
      }
      if (op == StepOp::Set && s.name == kNone) return Fail(error, Format("handler %u step %u sets no member", h, k));
      for (uint32_t o = 0; o < s.operandCount; ++o) {
        const OperandRecord& operand = d.operands[s.firstOperand + o];
        // With 2 parameters, arguments 0 and 1 are valid.
        if (operand.kind == static_cast<uint8_t>(OperandKind::Argument) && operand.value >= handler.params) {
          return Fail(error, Format("handler %u step %u reads argument %u of %u", h, k, operand.value, handler.params));
        }
        if (operand.kind == static_cast<uint8_t>(OperandKind::Register) && operand.value >= handler.registers) {
          return Fail(error,
                      Format("handler %u step %u reads register %u of %u", h, k, operand.value, handler.registers));
        }
      }
    }
  }
  for (uint32_t i = 0; i < tableCount[kClasses]; ++i) {
    ClassRecord c{r.U32(rec(kClasses, i)), r.U32(rec(kClasses, i) + 4), r.U32(rec(kClasses, i) + 8)};
    if (!text(c.name, false) || c.kind > 1 || (c.constructor != kNone && c.constructor >= tableCount[kHandlers])) {
      return Fail(error, Format("class %u is malformed", i));
    }
    const std::string& name = d.strings[c.name];
    // Something must precede the suffix, so "Factory" alone is refused. The length test also keeps
    // size() - 7 from wrapping on shorter names.
    if (c.kind == 1 && (name.size() <= 7 || name.compare(name.size() - 7, 7, "Factory") != 0)) {
      return Fail(error, Format("factory class %u is not named \"...Factory\"", i));
    }
    d.classes.push_back(c);
  }
  for (uint32_t i = 0; i < tableCount[kFrameActions]; ++i) {
    const uint64_t at = rec(kFrameActions, i);
    FrameActionRecord a{r.U32(at), r.U32(at + 4), r.U32(at + 8)};
    // Frame 0 is refused, and a display of kNone is accepted.
    if ((a.display != kNone && a.display >= tableCount[kDisplays]) || a.frame == 0 ||
        a.handler >= tableCount[kHandlers]) {
      return Fail(error, Format("frame action %u is malformed", i));
    }
    d.frameActions.push_back(a);
  }
  // Fill images and font references checked above; fills of texture kinds
  // need an image.
  for (uint32_t i = 0; i < d.fills.size(); ++i) {
    const FillRecord& f = d.fills[i];
    // Kinds 5 and up are the texture kinds; lower ones may leave the image as kNone.
    if (f.kind >= 5 && f.image == kNone) return Fail(error, Format("fill %u of a texture kind names no image", i));
  }
  return true;
}

// Returns an empty vector on failure, with the reason in error. The data need not be checked
// beforehand: a bad index or value is caught by the read at the end.
std::vector<uint8_t> WriteMovie(const MovieData& d, std::string* error) {
  Writer w;
  w.U32(kMovieMagic);
  // Written as the newest version even if the data was read from an older file.
  w.U16(kMovieVersion);
  w.U16(kMovieHeaderBytes);
  w.U16(d.width);
  w.U16(d.height);
  w.F32(d.frameRate);
  w.U32(d.frameCount);
  w.U32(d.flags);
  // Byte 24, the directory position that ReadMovie expects; adding a header field before it would
  // move it.
  const size_t directory = w.out.size();
  for (uint32_t t = 0; t < kMovieTables; ++t) {
    w.U32(0);
    w.U32(0);
  }
  // Enters the current end of the output as the table's offset, so it must run directly before the
  // table's first record. As offsets are stored, the tables' order in the file body is free; only
  // their directory positions are fixed.
  auto begin = [&](uint32_t table, size_t count) {
    w.Put32(directory + 8 * table, static_cast<uint32_t>(w.out.size()));
    w.Put32(directory + 8 * table + 4, static_cast<uint32_t>(count));
  };
  // Where each record's offset field lies, to be filled in once the position of its bytes is
  // known.
  std::vector<size_t> stringSlots, imageSlots;
  begin(kStrings, d.strings.size());
  for (const std::string& s : d.strings) {
    stringSlots.push_back(w.out.size());
    w.U32(0);
    w.U32(static_cast<uint32_t>(s.size()));
  }
  begin(kDisplays, d.displays.size());
  for (const DisplayRecord& x : d.displays) {
    w.U32(x.name);
    w.U32(x.parent);
    w.U8(x.kind);
    w.U8(x.flags);
    w.U8(x.blend);
    w.U8(x.font);
    for (float f : {x.x, x.y, x.rotation, x.xscale, x.yscale, x.alpha}) w.F32(f);
    w.U32(x.content);
    w.U32(x.mask);
    w.U32(x.textColour);
    w.U16(x.frames);
    w.U16(x.fontSize);
    w.U32(x.className);
  }
  begin(kShapes, d.shapes.size());
  for (const ShapeRecord& s : d.shapes) {
    w.U32(s.firstFill);
    w.U32(s.fillCount);
  }
  begin(kFills, d.fills.size());
  for (const FillRecord& f : d.fills) {
    w.U8(f.geometry);
    w.U8(f.kind);
    w.U8(f.sampling);
    // Padding that brings the colour to byte 4, where the reader looks for it. The zeros in the
    // image, handler and operand records do the same job of keeping them at their kRecordBytes
    // size.
    w.U8(0);
    w.U32(f.colour);
    w.U32(f.colour2);
    w.U32(f.image);
    w.U32(f.firstPoint);
    w.U32(f.pointCount);
  }
  begin(kPoints, d.points.size());
  for (const PointRecord& p : d.points) {
    w.F32(p.x);
    w.F32(p.y);
  }
  begin(kImages, d.images.size());
  for (const ImageRecord& m : d.images) {
    w.U32(m.name);
    w.U16(m.format);
    w.U16(0);
    w.U16(m.width);
    w.U16(m.height);
    // Taken after 12 bytes of the record, since an image's offset is not its first field as a
    // string's is.
    imageSlots.push_back(w.out.size());
    w.U32(0);
    w.U32(static_cast<uint32_t>(m.pixels.size()));
  }
  begin(kFonts, d.fonts.size());
  for (const FontRecord& f : d.fonts) {
    w.U32(f.name);
    w.U32(f.flags);
    w.U32(f.scale);
  }
  begin(kClasses, d.classes.size());
  for (const ClassRecord& c : d.classes) {
    w.U32(c.name);
    w.U32(c.kind);
    w.U32(c.constructor);
  }
  begin(kHandlers, d.handlers.size());
  for (const HandlerRecord& h : d.handlers) {
    w.U32(h.name);
    w.U32(h.firstStep);
    w.U32(h.stepCount);
    w.U8(h.params);
    w.U8(h.registers);
    w.U16(0);
  }
  begin(kSteps, d.steps.size());
  for (const StepRecord& s : d.steps) {
    w.U8(s.op);
    w.U8(s.dst);
    w.U8(s.operandCount);
    w.U8(s.range);
    w.U32(s.name);
    w.U32(s.firstOperand);
    w.U32(s.target);
  }
  begin(kOperands, d.operands.size());
  for (const OperandRecord& o : d.operands) {
    w.U8(o.kind);
    w.U8(0);
    w.U16(0);
    w.U32(o.value);
  }
  begin(kFrameActions, d.frameActions.size());
  for (const FrameActionRecord& a : d.frameActions) {
    w.U32(a.display);
    w.U32(a.frame);
    w.U32(a.handler);
  }
  // Text follows the tables, each string with the terminator that the reader insists on; an empty
  // string still takes one byte.
  for (size_t i = 0; i < d.strings.size(); ++i) {
    w.Put32(stringSlots[i], static_cast<uint32_t>(w.out.size()));
    w.out.insert(w.out.end(), d.strings[i].begin(), d.strings[i].end());
    w.U8(0);
  }
  for (size_t i = 0; i < d.images.size(); ++i) {
    while (w.out.size() % 4 != 0) w.U8(0);
    // The zeros before this start the pixels at a multiple of 4 in the file: if the output ends at
    // 1026, two are added and the image begins at 1028.
    w.Put32(imageSlots[i], static_cast<uint32_t>(w.out.size()));
    w.out.insert(w.out.end(), d.images[i].pixels.begin(), d.images[i].pixels.end());
  }
  // Offsets were cut to 32 bits as they were written. This test makes sure none lost its upper
  // part before the bytes are used.
  if (w.out.size() > 0xFFFFFFFFu) {
    Fail(error, "movie larger than 4 GiB");
    return {};
  }
  MovieData check;
  std::string why;
  // Reads the finished file back, so nothing is returned that ReadMovie would refuse, and error
  // carries its message. The cost is a second full copy of the movie in memory for the duration.
  if (!ReadMovie(w.out.data(), w.out.size(), &check, &why)) {
    Fail(error, why);
    return {};
  }
  // out is a member of w, not a local variable, so without the move the whole file would be
  // copied.
  return std::move(w.out);
}

}  // namespace sui
