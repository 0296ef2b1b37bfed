// The stand-in's movie format "SUIM" (version 2, little-endian) and its
// in-memory form. A file is a 120-byte header followed by twelve tables of
// fixed-size records; texts are referenced by their index in the string
// table, and 0xFFFFFFFF means "none".
//
// Header:
//   0   u32 magic "SUIM"          4  u16 version (1 or 2) 6  u16 header size (120)
//   8   u16 stage width           10 u16 stage height
//   12  f32 frame rate            16 u32 frame count   20 u32 flags
//   24  12 x {u32 offset, u32 count}: the tables below, in this order
// Tables (record size):
//   0  strings (8): u32 offset, u32 length; the text, then a NUL, at offset
//   1  display objects (56): u32 name, u32 parent (none: the root), u8 kind
//      (0 clip, 1 shape, 2 text, 3 image), u8 flags (1 visible, 2 is a mask,
//      4 cache as bitmap), u8 blend mode (0-17), u8 font (0xFF none), f32 x,
//      y, rotation (degrees), x scale, y scale (percent), alpha (percent),
//      u32 content (shape, image or text string), u32 mask (display object
//      or none), u32 text colour, u16 frames, u16 font size (glyph pixel
//      scale), u32 class name (or none); a parent precedes its children
//   2  shapes (8): u32 first fill, u32 fill count (more than one: a complex
//      shape)
//   3  fills (24): u8 geometry (0 rectangle: two points, 1 polygon: a fan
//      of three or more points), u8 fill kind (0-12), u8 sampling flags (1
//      smooth, 2 wrap), u8 0, u32 colour (ARGB), u32 second colour (the far
//      end of a gradient), u32 image (or none), u32 first point, u32 point
//      count
//   4  points (8): f32 x, f32 y
//   5  images (20): u32 name (or none), u16 kit format (1, 2, 3, 9, 100,
//      200, 201), u16 0, u16 width, u16 height, u32 offset, u32 bytes
//      (exactly the format's size: 4, 4, 3 or 1 per pixel; 100: a 1024-byte
//      palette then one index per pixel; 200: three planes, 201: four)
//   6  fonts (12): u32 name, u32 flags, u32 glyph pixel scale (1-8)
//   7  classes (12): u32 name ("package.Class"), u32 kind (0 class, 1
//      factory of "package.Class" named "package.ClassFactory"), u32
//      constructor handler (or none)
//   8  handlers (16): u32 name, u32 first step, u32 step count, u8
//      parameters, u8 registers (at most 32), u16 0
//   9  steps (16): u8 operation, u8 destination register, u8 operand count,
//      u8 range (arithmetic only: 0 none, 1 wrap, 2 clamp), u32 name (or
//      none), u32 first operand, u32 target (a step of the same handler for
//      jumps; a handler for listeners)
//   10 operands (8): u8 kind, 3 x u8 0, u32 value
//   11 frame actions (12): u32 display object (none: the root), u32 frame
//      (1-based), u32 handler
//
// Reading checks the magic, version, header size, every table inside the
// file (64-bit sums), strings inside the file and terminated, every index
// against its table, parents before children, fill and point ranges, image
// sizes and bytes, handler step ranges, operand ranges and kinds, jump
// targets inside their handler, argument and register numbers against the
// handler's counts. Version 1 files are read as before; the arithmetic and
// indexed steps (operations 11-13) and a step's range need version 2. A
// file that fails gives no movie and a message.
// Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sui {

constexpr uint32_t kMovieMagic = 0x4D495553;  // "SUIM"
constexpr uint16_t kMovieVersion = 2;
// The oldest version still read (no arithmetic or indexed steps).
constexpr uint16_t kMovieVersionFirst = 1;
constexpr uint16_t kMovieHeaderBytes = 120;
constexpr uint32_t kMovieTables = 12;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMaxRegisters = 32;

// Kit image formats.
enum ImageFormat : uint16_t {
  kImageNone = 0,
  kImageR8G8B8A8 = 1,
  kImageB8G8R8A8 = 2,
  kImageR8G8B8 = 3,
  kImageB8G8R8 = 4,
  kImageA8 = 9,
  kImageDXT1 = 50,
  kImageDXT3 = 51,
  kImageDXT5 = 52,
  kImagePVRTC_RGB_4 = 53,
  kImagePVRTC_RGBA_4 = 54,
  kImagePVRTC_RGB_2 = 55,
  kImagePVRTC_RGBA_2 = 56,
  kImageATITC_RGB = 59,
  kImageATITC_RGBA = 60,
  kImageP8 = 100,
  kImageY8_U2_V2 = 200,
  kImageY8_U2_V2_A8 = 201,
};
// Planes of a format (1, or 3 / 4 for the YUV formats).
uint32_t ImagePlanes(uint32_t format);
// Bytes of an image in the movie format; 0 for formats a movie cannot hold.
uint64_t ImageBytes(uint32_t format, uint32_t width, uint32_t height);

enum class StepOp : uint8_t {
  Get = 0,          // dst = operand0.name (operand0 itself without a name)
  Set = 1,          // operand0.name = operand1
  NewObject = 2,    // dst = a new object (of class `name` when given)
  NewArray = 3,     // dst = a new array of the operands
  Call = 4,         // dst = operand0.name(operands 1..) (operand0(...) without a name)
  AddListener = 5,  // operand0.addEventListener(name, handler `target`)
  BranchEqual = 6,  // if operand0 == operand1: go to step `target`
  Jump = 7,         // go to step `target`
  GotoFrame = 8,    // operand0.gotoAndStop(operand1)
  LoadUrl = 9,      // a loader under operand0 loads the URL operand1; dst = the loader
  Return = 10,      // return operand0
  // Version 2. Arithmetic on numbers: dst = operand0 + / - operand1; with a
  // range (operands 2 and 3: the lowest and highest result) the result
  // wraps around or is clamped into it. Ints stay ints while they fit.
  Add = 11,
  Subtract = 12,
  GetIndex = 13,  // dst = element operand1 of the array operand0 (undefined outside it)
};
constexpr uint8_t kStepOps = 14;

// How an arithmetic step keeps its result in its range.
enum class StepRange : uint8_t {
  None = 0,
  Wrap = 1,   // highest + 1 becomes lowest, lowest - 1 becomes highest
  Clamp = 2,  // stays at the nearer end
};
constexpr uint8_t kStepRanges = 3;

enum class OperandKind : uint8_t {
  Undefined = 0,
  Null = 1,
  Bool = 2,      // value 0 or 1
  Int = 3,       // value as i32
  Number = 4,    // value: f32 bits
  String = 5,    // value: string index
  Argument = 6,  // value: parameter number
  Register = 7,  // value: register number
  Path = 8,      // value: string index of a path ("_root.panel.title", "this.x", "flash.utils.x")
  This = 9,
  Handler = 10,  // value: handler index; a new function that runs it with this bound
};
constexpr uint8_t kOperandKinds = 11;

struct DisplayRecord {
  uint32_t name = kNone, parent = kNone;
  uint8_t kind = 0, flags = 1, blend = 0, font = 0xFF;
  float x = 0, y = 0, rotation = 0, xscale = 100, yscale = 100, alpha = 100;
  uint32_t content = kNone, mask = kNone, textColour = 0xFFFFFFFF;
  uint16_t frames = 1, fontSize = 2;
  uint32_t className = kNone;
};
struct ShapeRecord {
  uint32_t firstFill = 0, fillCount = 0;
};
struct FillRecord {
  uint8_t geometry = 0, kind = 2, sampling = 0;
  uint32_t colour = 0xFFFFFFFF, colour2 = 0xFFFFFFFF, image = kNone, firstPoint = 0, pointCount = 0;
};
struct PointRecord {
  float x = 0, y = 0;
};
struct ImageRecord {
  uint32_t name = kNone;
  uint16_t format = kImageR8G8B8A8;
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
struct FontRecord {
  uint32_t name = kNone, flags = 0, scale = 1;
};
struct ClassRecord {
  uint32_t name = kNone, kind = 0, constructor = kNone;
};
struct HandlerRecord {
  uint32_t name = kNone, firstStep = 0, stepCount = 0;
  uint8_t params = 0, registers = 0;
};
struct StepRecord {
  uint8_t op = 0, dst = 0, operandCount = 0, range = 0;
  uint32_t name = kNone, firstOperand = 0, target = kNone;
};
struct OperandRecord {
  uint8_t kind = 0;
  uint32_t value = 0;
};
struct FrameActionRecord {
  uint32_t display = kNone, frame = 1, handler = 0;
};

struct MovieData {
  uint16_t width = 0, height = 0;
  float frameRate = 60.0f;
  uint32_t frameCount = 1;
  uint32_t flags = 0;
  std::vector<std::string> strings;
  std::vector<DisplayRecord> displays;
  std::vector<ShapeRecord> shapes;
  std::vector<FillRecord> fills;
  std::vector<PointRecord> points;
  std::vector<ImageRecord> images;
  std::vector<FontRecord> fonts;
  std::vector<ClassRecord> classes;
  std::vector<HandlerRecord> handlers;
  std::vector<StepRecord> steps;
  std::vector<OperandRecord> operands;
  std::vector<FrameActionRecord> frameActions;

  const char* String(uint32_t index) const { return index < strings.size() ? strings[index].c_str() : ""; }
  // The index of a text, added when new.
  uint32_t Intern(const std::string& text);
};

// False with a message when the bytes are not a well-formed movie.
bool ReadMovie(const void* bytes, size_t size, MovieData* out, std::string* error);
// The file bytes; empty with a message when the data does not fit its
// fields or fails the reader's checks.
std::vector<uint8_t> WriteMovie(const MovieData& data, std::string* error = nullptr);

}  // namespace sui
