/*
 * Compiles XML documents into the items of a UI overlay: movies, their definitions and icon data.
 * For a movie, Compiler::Run walks the root's children in several passes, since later elements
 * refer to earlier ones by name and the records store indices; the finished MovieData is written
 * and read back as a check. Definitions are taken from the same document by a separate parse and
 * get the same round trip. Failures return false with a reason in the caller's error string. The
 * item builders then wrap the bytes in blocks for the overlay.
 */
#include "tools/uimovie/ui_movie_compiler.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_image_requests.h"
#include "platform/uikit/sui_render.h"
#include "platform/uikit/sui_script.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/xml/xml_document.h"

namespace {

using sui::Operand;

// An absent attribute gives the fallback, so an empty result does not tell whether the attribute
// was there; Has does.
std::string Attr(const XmlElement* e, const char* name, const char* fallback = "") {
  return e->GetAttributeString(name, oStringA(fallback)).Text();
}

bool Has(const XmlElement* e, const char* name) {
  XmlAttribute* found = nullptr;
  return e->Attributes().Find(name, &found, true);
}

// Takes at most 8 digits, so the value fits 32 bits, and fails if anything is left after them.
// Missing leading digits count as zero: "FF8000" is 0x00FF8000, a colour whose alpha byte is 0.
bool Hex32(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 8) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (end == nullptr || *end != '\0') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Serves one document. The maps turn names into positions in the movie's vectors, and records
// refer to each other by these positions, so records may be appended but not removed or reordered
// while it runs.
class Compiler {
 public:
  Compiler(sui::MovieData* data, std::string* error) : d_(*data), error_(*error), scripts_(data) {}

  // The order of the passes matters: each one fills the tables that the next looks names up in.
  // The first failure ends the run and leaves the movie partly filled.
  bool Run(const XmlElement* root) {
    if (root == nullptr || root->GetNameField() != oStringA("Movie")) return Fail("the root element is not <Movie>");
    const uint32_t width = root->GetAttributeUInt("width", 0), height = root->GetAttributeUInt("height", 0);
    // The stage is stored in 16-bit fields, so larger sizes are refused before the casts below.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return Fail("the stage size is out of range");
    d_.width = static_cast<uint16_t>(width);
    d_.height = static_cast<uint16_t>(height);
    d_.frameRate = root->GetAttributeFloat("frameRate", 60.0f);
    d_.frameCount = root->GetAttributeUInt("frameCount", 1);
    // Images, fonts and shapes first: displays name them.
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      const oStringA& n = e->GetNameField();
      if (n == oStringA("Image") && !ImageOf(e)) return false;
      if (n == oStringA("Font") && !FontOf(e)) return false;
      if (n == oStringA("Shape") && !ShapeOf(e)) return false;
    }
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      if (e->GetNameField() == oStringA("Display") && !DisplayOf(e, sui::kNone)) return false;
    }
    // Masks are resolved once all displays are known, so a display can be masked by one that comes
    // later in the document.
    for (const auto& [display, maskName] : masks_) {
      auto it = displays_.find(maskName);
      if (it == displays_.end()) return Fail("mask \"" + maskName + "\" names no display");
      d_.displays[display].mask = it->second;
    }
    // Handlers are numbered in document order, so a handler may name any
    // other ("handler:name") before it is compiled.
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      if (e->GetNameField() != oStringA("Handler")) continue;
      const std::string name = Attr(e, "name");
      if (name.empty() || handlers_.count(name) != 0) return Fail("a handler without a name or named twice");
      // The right side is evaluated first, so the first handler gets 0 and the next 1 in a movie
      // that has none yet. HandlerOf must then begin exactly one handler per element in the same
      // order, and nothing else may begin one before that pass ends.
      handlers_[name] = static_cast<uint32_t>(d_.handlers.size() + handlers_.size());
    }
    std::vector<std::pair<std::string, uint32_t>> listeners;
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      if (e->GetNameField() == oStringA("Handler") && !HandlerOf(e, &listeners)) return false;
    }
    // Begun after the document's handlers, so that it does not shift the numbers given out above.
    if (!listeners.empty()) {
      // The listeners are added when the first frame starts.
      const uint32_t init = scripts_.Begin("addListeners", 0, 1);
      for (const auto& [event, handler] : listeners) scripts_.AddListener(Operand::Path("_root"), event, handler);
      scripts_.FrameAction(init);
    }
    // Classes come before the offers: OffersOf adds the communication manager classes only when
    // the document has not declared the factory itself.
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      if (e->GetNameField() == oStringA("Class") && !ClassOf(e)) return false;
    }
    // Offers come last because they use offered_, which HandlerOf fills, and begin handlers of
    // their own.
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      if (e->GetNameField() == oStringA("Offers") && !OffersOf(e)) return false;
    }
    return true;
  }

  // <Class name factory>: a class the script finds by name; a factory's
  // "instance" makes objects of the class named without "Factory".
  bool ClassOf(const XmlElement* e) {
    const std::string name = Attr(e, "name");
    if (name.empty()) return Fail("a class without a name");
    for (const sui::ClassRecord& c : d_.classes) {
      if (std::string(d_.String(c.name)) == name) return Fail("class \"" + name + "\" is named twice");
    }
    scripts_.Class(name, e->GetAttributeBool("factory", false));
    return true;
  }

 private:
  // Returns false so that a caller can report and leave in one statement.
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  bool ImageOf(const XmlElement* e) {
    sui::ImageRecord image;
    const std::string name = Attr(e, "name");
    if (name.empty() || images_.count(name) != 0) return Fail("an image without a name or named twice");
    image.name = d_.Intern(name);
    image.format = static_cast<uint16_t>(e->GetAttributeUInt("format", sui::kImageR8G8B8A8));
    const uint32_t w = e->GetAttributeUInt("width", 0), h = e->GetAttributeUInt("height", 0);
    if (w == 0 || h == 0 || w > 4096 || h > 4096) return Fail("image \"" + name + "\": size out of range");
    image.width = static_cast<uint16_t>(w);
    image.height = static_cast<uint16_t>(h);
    // A size of 0 marks a format that the movie cannot hold.
    const uint64_t bytes = sui::ImageBytes(image.format, w, h);
    if (bytes == 0) return Fail("image \"" + name + "\": a format a movie cannot hold");
    if (Has(e, "fill")) {
      uint32_t argb = 0;
      if (image.format != sui::kImageR8G8B8A8 || !Hex32(Attr(e, "fill"), &argb)) {
        return Fail("image \"" + name + "\": a fill needs format 1 and a colour");
      }
      // The fill is written as AARRGGBB but stored as R, G, B, A: "80FF0000" becomes the bytes FF
      // 00 00 80.
      for (uint64_t p = 0; p < bytes / 4; ++p) {
        image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                                 static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)});
      }
    } else {
      std::string hex;
      // White space is dropped, so the pixels may be laid out in rows in the document.
      for (char c : Attr(e, "pixels")) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') hex.push_back(c);
      }
      // Two digits per byte: a 2 x 2 image of four-byte pixels needs exactly 32. This also makes
      // the count even, so the pairs below are complete.
      if (hex.size() != bytes * 2) return Fail("image \"" + name + "\": the pixels do not match its size");
      for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t v = 0;
        if (!Hex32(hex.substr(i, 2), &v)) return Fail("image \"" + name + "\": pixels are not hex");
        image.pixels.push_back(static_cast<uint8_t>(v));
      }
    }
    // The index is noted just before the push, so it is the position the record is about to take.
    images_[name] = static_cast<uint32_t>(d_.images.size());
    d_.images.push_back(std::move(image));
    return true;
  }

  bool FontOf(const XmlElement* e) {
    const std::string name = Attr(e, "name");
    if (name.empty()) return Fail("a font without a name");
    // A display keeps its font's index in one byte; this limit holds the indices to 0 to 254.
    if (d_.fonts.size() >= 0xFF) return Fail("too many fonts");
    fonts_[name] = static_cast<uint32_t>(d_.fonts.size());
    d_.fonts.push_back(sui::FontRecord{d_.Intern(name), 0, e->GetAttributeUInt("scale", 1)});
    return true;
  }

  bool FillOf(const XmlElement* e, const std::string& shape) {
    sui::FillRecord f;
    const bool rect = e->GetNameField() == oStringA("Rect");
    // 0 is a rectangle given by two corner points, 1 a polygon given by its list of points.
    f.geometry = rect ? 0 : 1;
    const uint32_t kind = e->GetAttributeUInt("kind", sui::kFillSolid);
    const uint32_t sampling = e->GetAttributeUInt("sampling", 0);
    if (kind > sui::kFillUVTextureAlphaVColor || sampling > 3) return Fail("shape \"" + shape + "\": a bad fill");
    f.kind = static_cast<uint8_t>(kind);
    f.sampling = static_cast<uint8_t>(sampling);
    if (!Hex32(Attr(e, "colour", "FFFFFFFF"), &f.colour)) return Fail("shape \"" + shape + "\": a bad colour");
    // Without a second colour the fill uses the first for both.
    f.colour2 = f.colour;
    if (Has(e, "colour2") && !Hex32(Attr(e, "colour2"), &f.colour2)) {
      return Fail("shape \"" + shape + "\": a bad colour");
    }
    if (Has(e, "image")) {
      auto it = images_.find(Attr(e, "image"));
      if (it == images_.end()) return Fail("shape \"" + shape + "\": image \"" + Attr(e, "image") + "\" is unknown");
      f.image = it->second;
    }
    // All fills share one list of points, and each owns the run from firstPoint for pointCount.
    // The points of one fill must therefore be added without others in between.
    f.firstPoint = static_cast<uint32_t>(d_.points.size());
    if (rect) {
      d_.points.push_back(sui::PointRecord{e->GetAttributeFloat("x1", 0), e->GetAttributeFloat("y1", 0)});
      d_.points.push_back(sui::PointRecord{e->GetAttributeFloat("x2", 0), e->GetAttributeFloat("y2", 0)});
    } else {
      std::istringstream points(Attr(e, "points"));
      std::string pair;
      // White space separates the points and a comma the two numbers: "0,0 10,0 10,5" is a
      // triangle.
      while (points >> pair) {
        const size_t comma = pair.find(',');
        if (comma == std::string::npos) return Fail("shape \"" + shape + "\": a point is not \"x,y\"");
        d_.points.push_back(sui::PointRecord{std::strtof(pair.substr(0, comma).c_str(), nullptr),
                                             std::strtof(pair.substr(comma + 1).c_str(), nullptr)});
      }
    }
    f.pointCount = static_cast<uint32_t>(d_.points.size()) - f.firstPoint;
    // Rectangles are exempt, as they hold exactly two points.
    if (!rect && (f.pointCount < 3 || f.pointCount > 4096)) return Fail("shape \"" + shape + "\": 3 to 4096 points");
    d_.fills.push_back(f);
    return true;
  }

  bool ShapeOf(const XmlElement* e) {
    const std::string name = Attr(e, "name");
    if (name.empty() || shapes_.count(name) != 0) return Fail("a shape without a name or named twice");
    // Starts an empty run at the end of the shared list of fills; each fill added below extends it
    // by one, so the fills of a shape lie side by side.
    sui::ShapeRecord s{static_cast<uint32_t>(d_.fills.size()), 0};
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      const XmlElement* c = e->Children().At(i);
      // Other children are passed over without an error, and a shape without fills is kept with a
      // count of 0.
      if (c->GetNameField() != oStringA("Rect") && c->GetNameField() != oStringA("Polygon")) continue;
      if (!FillOf(c, name)) return false;
      ++s.fillCount;
    }
    shapes_[name] = static_cast<uint32_t>(d_.shapes.size());
    d_.shapes.push_back(s);
    return true;
  }

  // Adds a display and then its children, depth first, so a parent always has a lower index than
  // its children: a display with index 0 and two children, the first with a child of its own,
  // gives 1 and 3 for the children and 2 for the grandchild.
  bool DisplayOf(const XmlElement* e, uint32_t parent) {
    sui::DisplayRecord r;
    const std::string name = Attr(e, "name");
    if (name.empty() || displays_.count(name) != 0) return Fail("a display without a name or named twice");
    r.name = d_.Intern(name);
    r.parent = parent;
    const std::string kind = Attr(e, "kind", "sprite");
    const std::string content = Attr(e, "content");
    // What content holds depends on the kind: the index of a shape or image, or the interned
    // string of a text. A sprite ignores the attribute.
    if (kind == "sprite") {
      r.kind = 0;
    } else if (kind == "shape") {
      r.kind = 1;
      auto it = shapes_.find(content);
      if (it == shapes_.end()) return Fail("display \"" + name + "\": shape \"" + content + "\" is unknown");
      r.content = it->second;
    } else if (kind == "text") {
      r.kind = 2;
      r.content = d_.Intern(content);
    } else if (kind == "image") {
      r.kind = 3;
      auto it = images_.find(content);
      if (it == images_.end()) return Fail("display \"" + name + "\": image \"" + content + "\" is unknown");
      r.content = it->second;
    } else {
      return Fail("display \"" + name + "\": kind \"" + kind + "\" is unknown");
    }
    r.x = e->GetAttributeFloat("x", 0);
    r.y = e->GetAttributeFloat("y", 0);
    r.rotation = e->GetAttributeFloat("rotation", 0);
    r.xscale = e->GetAttributeFloat("xscale", 100);
    r.yscale = e->GetAttributeFloat("yscale", 100);
    r.alpha = e->GetAttributeFloat("alpha", 100);
    // Bit 0 is visible and bit 2 is cache: a visible, cached display has flags 5.
    r.flags = static_cast<uint8_t>((e->GetAttributeBool("visible", true) ? 1 : 0) |
                                   (e->GetAttributeBool("cache", false) ? 4 : 0));
    const uint32_t blend = e->GetAttributeUInt("blend", 0);
    if (blend > 17) return Fail("display \"" + name + "\": blend mode above 17");
    r.blend = static_cast<uint8_t>(blend);
    if (Has(e, "font")) {
      auto it = fonts_.find(Attr(e, "font"));
      if (it == fonts_.end()) return Fail("display \"" + name + "\": font \"" + Attr(e, "font") + "\" is unknown");
      r.font = static_cast<uint8_t>(it->second);
    }
    r.fontSize = static_cast<uint16_t>(e->GetAttributeUInt("fontSize", 2));
    if (!Hex32(Attr(e, "colour", "FFFFFFFF"), &r.textColour)) return Fail("display \"" + name + "\": a bad colour");
    r.frames = static_cast<uint16_t>(e->GetAttributeUInt("frames", 1));
    const uint32_t index = static_cast<uint32_t>(d_.displays.size());
    displays_[name] = index;
    // Only the name is kept here; Run looks it up after the last display.
    if (Has(e, "mask")) masks_.emplace_back(index, Attr(e, "mask"));
    // The record is pushed before its children, which are handed the index and not a reference, as
    // their own pushes can move the vector's storage.
    d_.displays.push_back(r);
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      const XmlElement* c = e->Children().At(i);
      if (c->GetNameField() == oStringA("Display") && !DisplayOf(c, index)) return false;
    }
    return true;
  }

  // Reads an operand written as "kind:value", or as one of the bare words this, null and
  // undefined. On failure the reason is already set, so callers just return false.
  bool OperandOf(const std::string& text, Operand* out) {
    // Splits at the first colon only, so "str:a:b" is the string "a:b". Without a colon the whole
    // text becomes the kind and the value is empty.
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (kind == "path") {
      *out = Operand::Path(value);
    } else if (kind == "str") {
      *out = Operand::String(value);
    } else if (kind == "int") {
      *out = Operand::Int(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
    } else if (kind == "num") {
      *out = Operand::Number(std::strtof(value.c_str(), nullptr));
    } else if (kind == "bool") {
      *out = Operand::Bool(value == "true");
    } else if (kind == "arg") {
      *out = Operand::Arg(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
    } else if (kind == "reg") {
      *out = Operand::Reg(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
    } else if (kind == "handler") {
      // Every handler of the document was numbered before any was compiled, so this finds handlers
      // further down as well.
      auto it = handlers_.find(value);
      if (it == handlers_.end()) return Fail("operand \"" + text + "\" names no handler");
      *out = Operand::Handler(it->second);
    } else if (text == "this") {
      *out = Operand::This();
    } else if (text == "null") {
      *out = Operand::Null();
    } else if (text == "undefined") {
      *out = Operand::Undefined();
    } else {
      return Fail("operand \"" + text + "\" is unknown");
    }
    return true;
  }

  // Turns the child elements into script steps in order. Jumps are first emitted without a target
  // and get it once all labels are known; handlers that listen for an event are passed back, to be
  // hooked up by Run in one go.
  bool HandlerOf(const XmlElement* e, std::vector<std::pair<std::string, uint32_t>>* listeners) {
    const std::string name = Attr(e, "name");
    if (name.empty()) return Fail("a handler without a name");
    const uint32_t handler = scripts_.Begin(name, static_cast<uint8_t>(e->GetAttributeUInt("params", 0)),
                                            static_cast<uint8_t>(e->GetAttributeUInt("registers", 4)));
    // Jumps name labels of their own handler, before or after them.
    std::map<std::string, uint32_t> labels;
    std::vector<std::pair<uint32_t, std::string>> jumps;  // {step, label}
    const std::string where = "handler \"" + name + "\": ";
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      const XmlElement* s = e->Children().At(i);
      const oStringA& op = s->GetNameField();
      Operand target, value;
      // Read for every step, also for those that do not use it, so a malformed target fails any
      // step.
      if (!OperandOf(Attr(s, "target", "this"), &target)) return false;
      const uint8_t dst = static_cast<uint8_t>(s->GetAttributeUInt("dst", 0));
      if (op == oStringA("Label")) {
        const std::string label = Attr(s, "name");
        // A label adds no step; it marks the position of the step that follows it. emplace refuses
        // a name already present, which catches duplicates.
        if (label.empty() || !labels.emplace(label, scripts_.Here()).second) {
          return Fail(where + "a label without a name or named twice");
        }
      } else if (op == oStringA("BranchEqual") || op == oStringA("Jump")) {
        if (!Has(s, "to")) return Fail(where + "<" + std::string(op.Text()) + "> goes to no label");
        // The step's position is kept so that its target can be filled in at the end.
        uint32_t step;
        if (op == oStringA("Jump")) {
          step = scripts_.Jump();
        } else {
          if (!Has(s, "a") || !Has(s, "b")) return Fail(where + "<BranchEqual> compares a with b");
          Operand b;
          if (!OperandOf(Attr(s, "a"), &value) || !OperandOf(Attr(s, "b"), &b)) return false;
          step = scripts_.BranchEqual(value, b);
        }
        jumps.emplace_back(step, Attr(s, "to"));
      } else if (op == oStringA("Add") || op == oStringA("Subtract")) {
        if (!Has(s, "a") || !Has(s, "b")) return Fail(where + "<" + std::string(op.Text()) + "> takes a and b");
        if (Has(s, "wrap") && Has(s, "clamp")) return Fail(where + "a step either wraps or clamps");
        Operand b, bounds[2];
        if (!OperandOf(Attr(s, "a"), &value) || !OperandOf(Attr(s, "b"), &b)) return false;
        // Without wrap or clamp the range stays None and the two bounds are passed as default
        // operands.
        sui::StepRange range = sui::StepRange::None;
        if (Has(s, "wrap") || Has(s, "clamp")) {
          range = Has(s, "wrap") ? sui::StepRange::Wrap : sui::StepRange::Clamp;
          std::istringstream words(Attr(s, Has(s, "wrap") ? "wrap" : "clamp"));
          std::vector<std::string> ends;
          std::string word;
          while (words >> word) ends.push_back(word);
          // The bounds are two operands, lowest first, such as "int:0 int:9".
          if (ends.size() != 2) return Fail(where + "a range is its lowest and its highest value");
          if (!OperandOf(ends[0], &bounds[0]) || !OperandOf(ends[1], &bounds[1])) return false;
        }
        if (op == oStringA("Add")) {
          scripts_.Add(dst, value, b, range, bounds[0], bounds[1]);
        } else {
          scripts_.Subtract(dst, value, b, range, bounds[0], bounds[1]);
        }
      } else if (op == oStringA("Index")) {
        if (!OperandOf(Attr(s, "index", "int:0"), &value)) return false;
        scripts_.GetIndex(dst, target, value);
      } else if (op == oStringA("Return")) {
        if (!OperandOf(Attr(s, "value", "undefined"), &value)) return false;
        scripts_.Return(value);
      } else if (op == oStringA("Set")) {
        if (!OperandOf(Attr(s, "value", "null"), &value)) return false;
        scripts_.Set(target, Attr(s, "member"), value);
      } else if (op == oStringA("Get")) {
        scripts_.Get(dst, target, Attr(s, "member"));
      } else if (op == oStringA("Object")) {
        scripts_.NewObject(dst, Attr(s, "class"));
      } else if (op == oStringA("Call")) {
        std::vector<Operand> args;
        std::istringstream words(Attr(s, "args"));
        std::string word;
        while (words >> word) {
          if (!OperandOf(word, &value)) return false;
          args.push_back(value);
        }
        // The limit is checked before the call is emitted, so an oversized list ends the compile
        // instead of being cut.
        if (args.size() > 4) return Fail("handler \"" + name + "\": calls take at most four arguments");
        const std::string method = Attr(s, "method");
        scripts_.Call(dst, target, method, args);
      } else if (op == oStringA("Array")) {
        std::vector<Operand> elements;
        std::istringstream words(Attr(s, "elements"));
        std::string word;
        while (words >> word) {
          if (!OperandOf(word, &value)) return false;
          elements.push_back(value);
        }
        if (elements.size() > 8) return Fail("handler \"" + name + "\": arrays take at most eight elements");
        scripts_.NewArray(dst, elements);
      } else if (op == oStringA("Goto")) {
        if (!OperandOf(Attr(s, "frame", "int:1"), &value)) return false;
        scripts_.GotoFrame(target, value);
      } else {
        return Fail("handler \"" + name + "\": step <" + std::string(op.Text()) + "> is unknown");
      }
    }
    // Done after the last step, so a jump can go forward as well as back. labels belongs to this
    // call, which keeps a jump within its own handler.
    for (const auto& [step, label] : jumps) {
      auto it = labels.find(label);
      if (it == labels.end()) return Fail(where + "label \"" + label + "\" is unknown");
      scripts_.SetTarget(step, it->second);
    }
    // One handler can serve several names, separated by white space; OffersOf registers them
    // later.
    if (Has(e, "offers")) {
      std::istringstream words(Attr(e, "offers"));
      std::string word;
      while (words >> word) offered_.emplace_back(word, handler);
    }
    // listen takes precedence over frame when both are given. With neither, the handler runs only
    // if something refers to it, through a "handler:" operand or its offers.
    if (Has(e, "listen")) {
      listeners->emplace_back(Attr(e, "listen"), handler);
    } else if (Has(e, "frame")) {
      scripts_.FrameAction(handler, e->GetAttributeUInt("frame", 1));
    }
    return true;
  }

  // <Offers list ready>: every listed name gets a recording listener (it
  // traces the name and up to three arguments), every <Handler offers> is
  // registered for its names after them, all through the movie's
  // communication manager (kept as _root.natives), when the first frame
  // starts; the movie says it is ready for invokes `ready` frames later
  // (0: at once).
  bool OffersOf(const XmlElement* e) {
    if (offersDone_) return Fail("a movie offers its methods once");
    offersDone_ = true;
    std::vector<std::string> names;
    std::istringstream words(Attr(e, "list"));
    std::string word;
    while (words >> word) names.push_back(word);
    const uint32_t ready = e->GetAttributeUInt("ready", 0);
    if (ready > 16) return Fail("a movie is ready at most 16 frames after its methods are offered");
    // With trace="<prefix>" each call is traced as "<prefix>.<name>", so
    // that the calls of several movies can be told apart in one record.
    const std::string prefix = Attr(e, "trace");
    std::vector<uint32_t> recorders;
    for (const std::string& offered : names) {
      const std::string name = prefix.empty() ? offered : prefix + "." + offered;
      // Begins one recorder per listed name; its index is kept, in the order of names, for the
      // AddListener calls below.
      recorders.push_back(scripts_.Begin("offered " + offered, 3, 1));
      uint32_t missing[3];
      // Tests the arguments in order, each branch leaving at the first one that is undefined. When
      // all three are present, control falls through to the call with all of them.
      for (uint32_t a = 0; a < 3; ++a) missing[a] = scripts_.BranchEqual(Operand::Arg(a), Operand::Undefined());
      scripts_.Call(0, Operand::Path("trace"), "",
                    {Operand::String(name), Operand::Arg(0), Operand::Arg(1), Operand::Arg(2)});
      scripts_.Return(Operand::Undefined());
      // Emits the endings for two, one and no arguments. A call with one argument leaves at
      // missing[1] and lands where a is 1, which traces the name and argument 0. The form a-- > 0
      // ends the unsigned count at 0 without wrapping.
      for (uint32_t a = 3; a-- > 0;) {
        scripts_.SetTarget(missing[a], scripts_.Here());
        std::vector<Operand> traced{Operand::String(name)};
        for (uint32_t k = 0; k < a; ++k) traced.push_back(Operand::Arg(k));
        scripts_.Call(0, Operand::Path("trace"), "", traced);
        scripts_.Return(Operand::Undefined());
      }
    }
    uint32_t readyHandler = sui::kNone;
    if (ready > 0) {
      // Counts _root.readyWait down once a frame, then says ready.
      readyHandler = scripts_.Begin("offeredReady", 0, 1);
      const Operand wait = Operand::Path("_root.readyWait");
      std::vector<std::pair<uint32_t, uint32_t>> branches;  // {step, wait value}
      // One comparison for each value from ready down to 1, with 0 added after the loop; the
      // handler counts by jumping to the branch of the present value.
      for (uint32_t k = ready; k > 0; --k) branches.emplace_back(scripts_.BranchEqual(wait, Operand::Int(k)), k);
      branches.emplace_back(scripts_.BranchEqual(wait, Operand::Int(0)), 0);
      // Reached when no value matches. After the ready call readyWait is -1, so later frames end
      // here and nothing is announced twice.
      scripts_.Return(Operand::Undefined());
      // Each branch stores the value below its own. With ready 2 the first call sets 1, the second
      // sets 0, and the third calls SetReadyForInvokes and sets -1.
      for (const auto& [step, k] : branches) {
        scripts_.SetTarget(step, scripts_.Here());
        if (k == 0) scripts_.Call(0, Operand::Path("_root.natives"), "SetReadyForInvokes");
        scripts_.Set(Operand::Path("_root"), "readyWait", Operand::Int(static_cast<int32_t>(k) - 1));
        scripts_.Return(Operand::Undefined());
      }
    }
    // Register 1 holds first the factory class and then its instance; register 2 holds the
    // manager.
    const uint32_t init = scripts_.Begin("offerMethods", 0, 3);
    scripts_.Call(1, Operand::Path("flash.utils.getDefinitionByName"), "",
                  {Operand::String("core.managers.CommunicationManagerFactory")});
    scripts_.Get(1, Operand::Reg(1), "instance");
    scripts_.Call(2, Operand::Reg(1), "getCommunicationManagerObject");
    // The countdown handler runs in later frames and reaches the manager through this member.
    scripts_.Set(Operand::Path("_root"), "natives", Operand::Reg(2));
    for (size_t i = 0; i < names.size(); ++i) {
      scripts_.Call(0, Operand::Reg(2), "AddListener", {Operand::String(names[i]), Operand::Handler(recorders[i])});
    }
    for (const auto& [name, handler] : offered_) {
      scripts_.Call(0, Operand::Reg(2), "AddListener", {Operand::String(name), Operand::Handler(handler)});
    }
    if (ready == 0) {
      scripts_.Call(0, Operand::Reg(2), "SetReadyForInvokes");
    } else {
      // Set before the listener is added, so the first enterFrame finds a value to count from.
      scripts_.Set(Operand::Path("_root"), "readyWait", Operand::Int(static_cast<int32_t>(ready)));
      scripts_.AddListener(Operand::Path("_root"), "enterFrame", readyHandler);
    }
    scripts_.FrameAction(init);
    // The script above looks the factory up by name, so the movie has to hold it. The second class
    // is the one whose objects the factory makes.
    if (!HasFactory()) {
      scripts_.Class("core.managers.CommunicationManagerFactory", true);
      scripts_.Class("core.managers.CommunicationManager");
    }
    return true;
  }

  // Looks in the movie's own records, so it also sees a factory declared by a <Class> element.
  bool HasFactory() const {
    for (const sui::ClassRecord& c : d_.classes) {
      if (std::string(d_.String(c.name)) == "core.managers.CommunicationManagerFactory") return true;
    }
    return false;
  }

  sui::MovieData& d_;
  std::string& error_;
  sui::ScriptBuilder scripts_;
  // Handler name to index, complete before the first handler is compiled.
  std::map<std::string, uint32_t> handlers_;
  std::vector<std::pair<std::string, uint32_t>> offered_;  // <Handler offers>: {name, handler}
  bool offersDone_ = false;
  // Names to positions in the movie's vectors, one table per kind, so a shape and an image may
  // share a name.
  std::map<std::string, uint32_t> images_, fonts_, shapes_, displays_;
  // Index of the masked display and the name of its mask, waiting for Run to resolve them.
  std::vector<std::pair<uint32_t, std::string>> masks_;
};

}  // namespace

// Success means more than a clean compile: the movie must also survive being written and read
// back. On failure *out may hold a partly built movie.
bool UIMovieCompiler::Compile(const std::string& xml, sui::MovieData* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Preserve)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  *out = sui::MovieData();
  Compiler compiler(out, error);
  if (!compiler.Run(document.Root())) return false;
  // What the program will read must pass the reader.
  const std::vector<uint8_t> bytes = sui::WriteMovie(*out, error);
  // No bytes means that the writer refused the movie; it was handed error for the reason.
  if (bytes.empty()) return false;
  // Only whether the bytes can be read counts; the movie read back is dropped.
  sui::MovieData check;
  return sui::ReadMovie(bytes.data(), bytes.size(), &check, error);
}

// The block opens with 16 bytes: a pointer word, the byte count and two zero words. The pointer
// leads to offset 16, where the movie's bytes follow directly.
StartupItem UIMovieCompiler::MovieItem(const std::string& name, const std::vector<uint8_t>& bytes) {
  StartupItem item;
  item.name = name;
  item.group = UIMovieResourceType::kGroup;
  item.typeName = "GFx4";
  item.tag = UIMovieResourceType::kTag;
  item.version = UIMovieResourceType::kVersion;
  // The bytes start 16 bytes in, so that they keep the block's alignment.
  item.block.Point(item.block.AddWord(0), 16);
  item.block.AddWord(static_cast<uint32_t>(bytes.size()));
  item.block.AddWord(0);
  // Fills the header up to 16 bytes; with one word fewer the pointer would miss the first four
  // bytes of the movie.
  item.block.AddWord(0);
  item.block.bytes.insert(item.block.bytes.end(), bytes.begin(), bytes.end());
  return item;
}

// The first two keep the description's default image; the third is drawn as noise and is larger.
// Each has one level set with a single level, in a format with four bytes a pixel.
std::vector<TextureWriterDesc> UIMovieCompiler::StandInTextures() {
  std::vector<TextureWriterDesc> textures(3);
  textures[0].name = "NullTexture";
  textures[0].levelSets = {{4, 4, 1}};
  textures[1].name = "StandInIcon";
  textures[1].levelSets = {{4, 4, 1}};
  textures[2].name = "StandInBadge_alt";
  textures[2].levelSets = {{16, 16, 1}};
  textures[2].image = TextureImage::kNoise;
  for (TextureWriterDesc& t : textures) t.format = o3dFormat_B8G8R8A8un_In8;
  return textures;
}

bool UIMovieCompiler::WriteStandInTextures(PackWriterOutput* out, std::string* error) {
  return WriteTexturePack(StandInTextures(), *out, error);
}

// Has three outcomes: false with an error, true with *present false when the document has no
// <Definition>, and true with *out filled. *out is written only in the last case.
bool UIMovieCompiler::DefinitionOf(const std::string& xml, const std::string& movieName, UIMovieDefinition* out,
                                   bool* present, std::string* error) {
  *present = false;
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Preserve)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  const XmlElement* root = document.Root();
  const XmlElement* e = nullptr;
  // Does not stop at a match, so the last <Definition> counts if there are several.
  for (uint32_t i = 0; root != nullptr && i < root->Children().Count(); ++i) {
    if (root->Children().At(i)->GetNameField() == oStringA("Definition")) e = root->Children().At(i);
  }
  if (e == nullptr) return true;
  // Reads a whole number no larger than limit. Base 0 lets the document choose the notation: "16"
  // and "0x10" are both 16, while "010" is 8. An absent attribute counts as 0, an empty one is an
  // error.
  auto number = [&](const XmlElement* x, const char* name, uint64_t limit, uint64_t* value) {
    const std::string text = Attr(x, name, "0");
    char* end = nullptr;
    *value = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || end == nullptr || *end != 0 || *value > limit) {
      *error = std::string("<") + x->GetNameField().Text() + "> " + name + " \"" + text + "\" is out of range";
      return false;
    }
    return true;
  };
  // Built in a local, so a failure further down leaves the caller's definition as it was.
  UIMovieDefinition d;
  d.name = movieName;
  uint64_t v = 0;
  if (!number(e, "flags", 0xFFFFFFFFu, &v)) return false;
  d.flags = static_cast<uint32_t>(v);
  if (!number(e, "priority", 0xFFFF, &v)) return false;
  d.priority = static_cast<uint16_t>(v);
  if (!number(e, "soundSetting", 0xFFFF, &v)) return false;
  d.soundSetting = static_cast<uint16_t>(v);
  for (uint32_t i = 0; i < e->Children().Count(); ++i) {
    const XmlElement* c = e->Children().At(i);
    const oStringA& n = c->GetNameField();
    if (n == oStringA("Sound")) {
      // With a position the sound goes into one of the fixed places, where a later sound replaces
      // an earlier one; otherwise it is appended together with its event.
      if (Has(c, "position")) {
        // The limit is the last valid place, which makes v usable as an index below.
        if (!number(c, "position", UIMovieDefinition::kSoundCount - 1, &v)) return false;
        d.sounds[v] = Attr(c, "name");
      } else {
        d.extraSounds.emplace_back(Attr(c, "event"), Attr(c, "name"));
        if (d.extraSounds.back().first.empty()) {
          *error = "a <Sound> names neither a position nor an event";
          return false;
        }
      }
    } else if (n == oStringA("Corner")) {
      d.corners.push_back({c->GetAttributeFloat("x", 0), c->GetAttributeFloat("y", 0)});
    } else if (n == oStringA("Triangle")) {
      std::istringstream in(Attr(c, "corners"));
      UIMovieDefinition::Triangle t;
      for (uint8_t& corner : t.corner) {
        // Read into an unsigned first: a stream would take a uint8_t as a character, turning "7"
        // into 55.
        unsigned index = 0;
        if (!(in >> index) || index > 255) {
          *error = "a <Triangle> needs three corner indices";
          return false;
        }
        corner = static_cast<uint8_t>(index);
      }
      d.triangles.push_back(t);
    } else if (n == oStringA("List")) {
      if (!number(c, "index", UIMovieDefinition::kListCount - 1, &v)) return false;
      std::istringstream in(Attr(c, "names"));
      // Names are appended, so two <List> elements with the same index add up to one list.
      for (std::string name; in >> name;) d.lists[v].push_back(name);
    }
  }
  std::vector<uint8_t> bytes;
  UIMovieDefinition check;
  // The definition must pass both its writer and its reader before the caller gets it; the bytes
  // made here are dropped.
  if (!d.Write(&bytes, error) || !UIMovieDefinition::Read(bytes.data(), bytes.size(), &check, error)) return false;
  *out = std::move(d);
  *present = true;
  return true;
}

// Parses the whole document just to see its root. One that does not parse is reported as no icon
// document, without an error, which leaves the message to whoever compiles it next.
bool UIMovieCompiler::IsIconDocument(const std::string& xml) {
  XmlDocument document;
  oStringA ignored;
  return document.Parse(xml.data(), xml.size(), &ignored, XmlWhitespace::Preserve) && document.Root() != nullptr &&
         document.Root()->GetNameField() == oStringA("Icons");
}

// Adds one item per <Icon>, or none: the items are collected apart and appended to *out after the
// last one is accepted.
bool UIMovieCompiler::IconItems(const std::string& xml, std::vector<StartupItem>* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Preserve)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("Icons")) {
    *error = "the root element is not <Icons>";
    return false;
  }
  std::vector<StartupItem> items;
  // Covers this document only; names already in *out are not compared.
  std::map<std::string, bool> seen;
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    const XmlElement* e = root->Children().At(i);
    // Other elements under <Icons> are passed over.
    if (e->GetNameField() != oStringA("Icon")) continue;
    const std::string name = Attr(e, "name"), texture = Attr(e, "texture"), group = Attr(e, "group");
    if (name.empty() || texture.empty()) {
      *error = "an icon without a name or a texture";
      return false;
    }
    if (!seen.emplace(name, true).second) {
      *error = "icon \"" + name + "\" is named twice";
      return false;
    }
    StartupItem item;
    item.name = name;
    item.group = UIIconData::kGroup;
    item.typeName = UIIconData::kTypeName;
    item.tag = UIIconData::kTag;
    item.version = UIIconData::kVersion;
    // Both words are added before any string, so they stand at the start of the block and the
    // strings follow them.
    const uint32_t textureSlot = item.block.AddWord(0);
    const uint32_t groupSlot = item.block.AddWord(0);
    item.block.Point(textureSlot, item.block.AddString(texture));
    // Without a group the word stays 0 and no pointer is recorded for it.
    if (!group.empty()) item.block.Point(groupSlot, item.block.AddString(group));
    items.push_back(std::move(item));
  }
  out->insert(out->end(), items.begin(), items.end());
  return true;
}

// Lays the block out as MovieItem does: a pointer to offset 16, the byte count, two zero words,
// then the written definition. The item takes its name from the definition, which DefinitionOf
// sets to the movie's name.
StartupItem UIMovieCompiler::DefinitionItem(const UIMovieDefinition& definition, std::string* error) {
  StartupItem item;
  item.name = definition.name;
  item.group = "Project";
  item.typeName = "UIMovieDefinition";
  item.tag = "uimoviedef";
  item.version = UIMovieDefinition::kVersion;
  std::vector<uint8_t> bytes;
  if (!definition.Write(&bytes, error)) return item;
  item.block.Point(item.block.AddWord(0), 16);
  item.block.AddWord(static_cast<uint32_t>(bytes.size()));
  item.block.AddWord(0);
  item.block.AddWord(0);
  item.block.bytes.insert(item.block.bytes.end(), bytes.begin(), bytes.end());
  return item;
}
