/*
 * Builds small movies in memory, writes them to bytes and checks what the reader, the loader, the
 * script steps, the value tree and the collector make of them. The format tests work on MovieData
 * and bytes alone. The fixture tests put the bytes into a map of files, load them through the
 * loader and drive the resulting movie with Advance, variables and calls. A recorder collects rule
 * violations and messages, and the fixture fails a test that leaves a violation it did not
 * announce beforehand. Values have to be emptied before their movie is released, which is why most
 * fixture tests end by assigning Value() to their locals.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_loader.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_script.h"
#include "platform/uikit/sui_system.h"

namespace sui {
namespace {

// Counts the blocks asked for, so that a test can show that an operation was served without a new
// one. Realloc goes through Alloc and is counted as well.
class TestAllocator final : public SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // Relaxed order is enough because the counter is a plain tally: no other memory is published
    // through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become 32. The mask works for powers of two only.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  std::atomic<uint64_t> allocations{0};
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void* block, size_t oldSize, size_t newSize, size_t align) override {
    void* fresh = Alloc(newSize, align);
    // Copies the smaller of the two sizes, so growing does not read past the old block and
    // shrinking does not write past the new one. A null block has nothing to copy.
    if (fresh != nullptr && block != nullptr) std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    Free(block, oldSize, align);
    return fresh;
  }
};

class MapOpener final : public FileOpener {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  File* OpenFile(const char* path, int32_t, int32_t) override {
    auto it = files.find(path);
    // An unknown path answers null, which is how the tests get a file that cannot be opened.
    if (it == files.end()) return nullptr;
    return new MemoryFile(path, it->second.data(), it->second.size(), false);
  }
};

// Counts its calls and keeps the last arguments' text form and user word.
class Native final : public FunctionHandler {
 public:
  // The arguments are kept as text and not as values, so the handler holds no reference into a
  // movie after the call. The result is the running call count: a script variable holding 2 came
  // from the second call.
  void Call(const CallParams& params) override {
    ++calls;
    userWord = params.userData;
    // Only the latest call's arguments remain; without this they would pile up over the calls.
    args.clear();
    for (uint32_t i = 0; i < params.argCount; ++i) args.push_back(params.args[i].ToText());
    // Kept so that a test can tell on which thread the scripts ran.
    thread = std::this_thread::get_id();
    *params.result = Value(static_cast<int32_t>(calls));
  }
  int calls = 0;
  void* userWord = nullptr;
  std::vector<std::string> args;
  std::thread::id thread;
};

// A stage with a clip "panel" holding a text field "title" and a rectangle.
MovieData PanelMovie() {
  // The order of the records matters, because they refer to each other by index: panel becomes
  // display 0, title 1 and box 2. A parent has to stand before its children, or the reader refuses
  // the file.
  MovieData d;
  d.width = 320;
  d.height = 200;
  d.frameRate = 30;
  d.frameCount = 2;
  DisplayRecord panel;
  panel.name = d.Intern("panel");
  panel.x = 10;
  panel.y = 20;
  d.displays.push_back(panel);
  DisplayRecord title;
  title.name = d.Intern("title");
  // Index 0 is the panel pushed just above.
  title.parent = 0;
  title.kind = 2;
  // For this text field the content is an index into the strings; for the rectangle below it is an
  // index into the shapes.
  title.content = d.Intern("$HELLO;");
  d.displays.push_back(title);
  DisplayRecord box;
  box.name = d.Intern("box");
  box.parent = 0;
  box.kind = 1;
  box.content = 0;
  d.displays.push_back(box);
  d.shapes.push_back(ShapeRecord{0, 1});
  FillRecord fill;
  fill.geometry = 0;
  fill.kind = 2;
  fill.colour = 0xFF336699;
  fill.firstPoint = 0;
  fill.pointCount = 2;
  d.fills.push_back(fill);
  d.points.push_back(PointRecord{0, 0});
  // The fill's two points are opposite corners, which gives a rectangle of 50 by 30.
  d.points.push_back(PointRecord{50, 30});
  return d;
}

// Brings the system up around each test and takes it down again in the reverse order. A test that
// breaks a rule on purpose has to call ExpectViolation first, as TearDown fails on whatever was
// not expected.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder goes in before Init and comes out after Shutdown, so it also hears what those
    // two report.
    Install(&recorder);
    ASSERT_TRUE(System::Init(&allocator, RootHeapDesc{}));
    loader.SetState(kStateFileOpener, opener);
    AS3Support* scripts = new AS3Support();
    loader.SetState(kStateAS3Support, scripts);
    // Drops the test's own reference; the loader goes on using the object through the state set
    // above.
    scripts->Release();
  }
  void TearDown() override {
    // The loader is a member and is destroyed after TearDown, so it has to let go of its states
    // here, while the system is still up.
    loader.SetState(kStateFileOpener, nullptr);
    loader.SetState(kStateAS3Support, nullptr);
    // Gives up the reference from the fixture's new expression. The pointer must not be used after
    // this.
    opener->Release();
    System::Shutdown();
    // Checked after Shutdown so that its reports count too. The streamed text is evaluated only
    // when the check fails, and then entry 0 exists.
    EXPECT_TRUE(recorder.UnexpectedViolations().empty())
        << RuleName(recorder.UnexpectedViolations()[0].rule) << ": " << recorder.UnexpectedViolations()[0].text;
    Install(nullptr);
  }

  // Loads the data through the loader and makes a movie of it.
  Movie* Play(const MovieData& data, const char* url = "test.suim") {
    // Returns null after a failed load and otherwise a movie whose reference the test has to
    // release. The checks are EXPECT and not ASSERT because a fatal assertion needs a function
    // returning void.
    std::string error;
    // The bytes stay in the map under the url, so the same file can be loaded again later or by
    // another call.
    opener->files[url] = WriteMovie(data, &error);
    EXPECT_FALSE(opener->files[url].empty()) << error;
    MovieDef* def = loader.CreateMovie(url);
    EXPECT_NE(def, nullptr) << loader.LastError();
    // EXPECT_NE does not stop the function, so null has to be caught here before def is used.
    if (def == nullptr) return nullptr;
    Movie* movie = def->CreateInstance(MemoryParams{});
    // The movie lives on without the caller's reference to its definition, so tests have only the
    // movie to release.
    def->Release();
    return movie;
  }

  // Members are destroyed in reverse order, so the loader goes first, while the recorder and the
  // allocator still exist.
  Recorder recorder;
  TestAllocator allocator;
  // Made with new because it is counted by references and ends with Release, not with the
  // fixture's scope.
  MapOpener* opener = new MapOpener();
  Loader loader;
};

TEST(SuiFormat, RoundTripKeepsEveryTable) {
  MovieData d = PanelMovie();
  // The builder writes its handlers, steps, operands and strings straight into d, so there is no
  // separate step to finish the script.
  ScriptBuilder s(&d);
  // The numbers are the handler's argument count and its register count: no arguments, two
  // registers.
  const uint32_t h = s.Begin("init", 0, 2);
  // 0.1f has no exact binary form, so a conversion on the way through the file would show up in
  // the operand compared below.
  s.Set(Operand::Path("_root"), "ready", Operand::Number(0.1f));
  s.FrameAction(h);
  s.Class("game.ui.PanelFactory", true);
  ImageRecord image;
  image.name = d.Intern("icon");
  image.format = kImageA8;
  image.width = 2;
  image.height = 3;
  // One byte a pixel in this format: 2 by 3 pixels need exactly six bytes.
  image.pixels = {1, 2, 3, 4, 5, 6};
  d.images.push_back(image);
  std::string error;
  const std::vector<uint8_t> bytes = WriteMovie(d, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  EXPECT_EQ(std::memcmp(bytes.data(), "SUIM", 4), 0);

  MovieData back;
  ASSERT_TRUE(ReadMovie(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.frameCount, 2u);
  EXPECT_EQ(back.strings, d.strings);
  ASSERT_EQ(back.displays.size(), 3u);
  EXPECT_EQ(back.displays[1].parent, 0u);
  EXPECT_EQ(back.displays[0].x, 10.0f);
  ASSERT_EQ(back.images.size(), 1u);
  EXPECT_EQ(back.images[0].pixels, image.pixels);
  ASSERT_EQ(back.steps.size(), 1u);
  // One Set takes two operands, the path and the value; the member name is not one of them.
  ASSERT_EQ(back.operands.size(), 2u);
  // Compares the stored value itself and so notices even a change in the last digit.
  EXPECT_EQ(back.operands[1].value, d.operands[1].value);
  ASSERT_EQ(back.classes.size(), 1u);
  // The true passed to Class is kept as kind 1.
  EXPECT_EQ(back.classes[0].kind, 1u);
  EXPECT_EQ(back.frameActions.size(), 1u);
}

// Each case spoils one thing of a good file; the reader must refuse it with a
// message.
TEST(SuiFormat, ReaderRefusesMalformedFiles) {
  MovieData good = PanelMovie();
  ScriptBuilder s(&good);
  // One argument and two registers. The cases below exceed these bounds with argument 3 and
  // register 7.
  const uint32_t h = s.Begin("run", 1, 2);
  s.Get(1, Operand::Arg(0));
  s.FrameAction(h);
  ImageRecord image;
  image.format = kImageR8G8B8A8;
  image.width = image.height = 1;
  // A 1 by 1 image of four bytes a pixel. Doubling its width below makes these four bytes too few.
  image.pixels = {1, 2, 3, 4};
  good.images.push_back(image);
  const std::vector<uint8_t> bytes = WriteMovie(good);
  ASSERT_FALSE(bytes.empty());
  // The table directory begins at byte 24 with eight bytes for each table: the offset, then the
  // count. For table 1, the displays, the offset stands at byte 32 and the count at 36.
  auto tableOffset = [&](uint32_t table) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + 24 + table * 8, 4);
    return v;
  };
  // Overwrites width bytes at the given offset with the value, or cuts the end off the file.
  struct Case {
    const char* what;
    size_t offset;  // SIZE_MAX: truncate instead
    uint32_t value;
    size_t width;
  };
  // The offsets depend on the record layouts, so a change of the format has to be followed here.
  // For example, display 0 holds its name in the first four bytes and its parent in the next four;
  // writing 2 there makes the box, which stands later, the panel's parent. The frame action's
  // handler becomes 5 although the file has a single handler.
  const Case cases[] = {
      {"magic", 0, 0x4D495554, 4},
      {"version 0", 4, 0, 2},
      {"version 3", 4, 3, 2},
      {"header size", 6, 64, 2},
      {"string table past the end", 24, 0xFFFFFF00u, 4},
      {"display count", 24 + 1 * 8 + 4, 0x40000000u, 4},
      {"parent after child", tableOffset(1) + 4, 2, 4},
      {"display names a missing string", tableOffset(1), 999, 4},
      {"fill points outside", tableOffset(3) + 16, 100, 4},
      {"image size", tableOffset(5) + 8, 2, 2},
      {"image format", tableOffset(5) + 4, 53, 2},
      {"register written beyond the handler's", tableOffset(9) + 1, 7, 1},
      {"argument beyond the handler's", tableOffset(10) + 4, 3, 4},
      {"operand kind", tableOffset(10), 42, 1},
      {"frame action handler", tableOffset(11) + 8, 5, 4},
      {"truncated", SIZE_MAX, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one spoilt field cannot hide behind another.
    std::vector<uint8_t> spoilt = bytes;
    if (c.offset == SIZE_MAX) {
      spoilt.resize(spoilt.size() - 3);
    } else {
      // Writes the low byte first, as the file stores its numbers. 0x4D495554 gives 54 55 49 4D,
      // the letters TUIM, so just the first letter of the magic differs.
      for (size_t i = 0; i < c.width; ++i) spoilt[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    }
    MovieData out;
    std::string error;
    EXPECT_FALSE(ReadMovie(spoilt.data(), spoilt.size(), &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  MovieData out;
  std::string error;
  // The untouched bytes still read, so the refusals above come from the spoilt fields and not from
  // the file they started with.
  EXPECT_TRUE(ReadMovie(bytes.data(), bytes.size(), &out, &error)) << error;
}

TEST(SuiFormat, JumpsMustStayInsideTheirHandler) {
  // The handler has two steps, the jump at 0 and the return at 1. Target 0 loops, target 2 is the
  // place just after the last step and still counts as inside, and target 3 is refused.
  for (const uint32_t target : {0u, 2u, 3u}) {
    MovieData d;
    d.width = d.height = 10;
    ScriptBuilder s(&d);
    s.Begin("loop", 0, 1);
    s.Jump(target);
    s.Return(Operand::Int(1));
    const bool inside = target <= 2;
    std::string error;
    // The writer checks as well: a movie it refuses gives no bytes.
    EXPECT_EQ(!WriteMovie(d, &error).empty(), inside) << target << " " << error;
  }
}

// The arithmetic and indexed steps, and a step's range, are version 2's:
// a version 1 file holding them is refused, one without them is still read.
// Ranges belong to arithmetic steps and need their two bounds.
TEST(SuiFormat, ArithmeticStepsNeedVersionTwoAndWellFormedRanges) {
  // The error is the exact message, whether the writer or the reader gives it: version 2 cases are
  // refused when written, version 1 cases when read back.
  struct Case {
    const char* what;
    StepOp op;
    uint8_t range;
    uint32_t operands;
    uint16_t version;
    const char* error;  // nullptr: read
  };
  // An arithmetic step takes two operands, and two more for the bounds once it has a range. So
  // range 1 with four operands is accepted, and the same range with two lacks operands.
  const Case cases[] = {
      {"old steps in version 1", StepOp::Get, 0, 2, 1, nullptr},
      {"add in version 2", StepOp::Add, 0, 2, 2, nullptr},
      {"wrapping subtract", StepOp::Subtract, 1, 4, 2, nullptr},
      {"clamping add", StepOp::Add, 2, 4, 2, nullptr},
      {"index", StepOp::GetIndex, 0, 2, 2, nullptr},
      {"add in version 1", StepOp::Add, 0, 2, 1, "step 0: operation 11 needs movie version 2"},
      {"index in version 1", StepOp::GetIndex, 0, 2, 1, "step 0: operation 13 needs movie version 2"},
      {"range without bounds", StepOp::Add, 1, 2, 2, "handler 0 step 0 lacks operands"},
      {"range on a get", StepOp::Get, 1, 4, 2, "step 0 has range 1, which its operation does not take"},
      {"unknown range", StepOp::Add, 3, 4, 2, "step 0 has range 3, which its operation does not take"},
      {"add of one operand", StepOp::Add, 0, 1, 2, "handler 0 step 0 lacks operands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieData d;
    d.width = d.height = 10;
    ScriptBuilder s(&d);
    s.Begin("calc", 0, 2);
    std::vector<Operand> operands(c.operands, Operand::Int(1));
    // An array step takes any number of operands, so it serves as a carrier: its operation and
    // range are overwritten below with those of the case. This gets combinations into the file
    // that the builder's own calls may not offer.
    s.NewArray(0, operands);
    d.steps[0].op = static_cast<uint8_t>(c.op);
    d.steps[0].range = c.range;
    std::string error;
    std::vector<uint8_t> bytes = WriteMovie(d, &error);
    // A writer's refusal leaves the bytes empty, and then there is no version byte to change.
    if (c.version == 1 && !bytes.empty()) {
      // Written as version 2; read back as if it were a version 1 file.
      bytes[4] = 1;
      MovieData out;
      // Clearing the bytes makes a refusal by the reader look like one by the writer, so both end
      // in the same checks below.
      if (!ReadMovie(bytes.data(), bytes.size(), &out, &error)) bytes.clear();
    }
    if (c.error == nullptr) {
      ASSERT_FALSE(bytes.empty()) << error;
      // Byte 4 is the low byte of the version number.
      EXPECT_EQ(bytes[4], c.version);
      MovieData out;
      ASSERT_TRUE(ReadMovie(bytes.data(), bytes.size(), &out, &error)) << error;
      ASSERT_EQ(out.steps.size(), 1u);
      EXPECT_EQ(out.steps[0].op, static_cast<uint8_t>(c.op));
      EXPECT_EQ(out.steps[0].range, c.range);
    } else {
      EXPECT_TRUE(bytes.empty());
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(SuiValue, TagsAndTextForms) {
  struct Case {
    Value value;
    uint8_t tag;
    const char* text;
  };
  // The text form shows the type: an unsigned 3 ends in u and a wide string starts with u. 0.1f
  // widened to double is not 0.1, and fifteen digits make that visible. A managed string has the
  // plain string's tag with a flag added, yet reads the same as text.
  const Case cases[] = {
      {Value(), kValueUndefined, "undefined"},
      {Value::Null(), kValueNull, "null"},
      {Value(true), kValueBoolean, "true"},
      {Value(int32_t{-3}), kValueInt, "-3"},
      {Value(uint32_t{3}), kValueUInt, "3u"},
      {Value(static_cast<double>(0.1f)), kValueNumber, "0.100000001490116"},
      {Value("abc"), kValueString, "\"abc\""},
      {Value(u"abc"), kValueStringW, "u\"abc\""},
      {Value::MakeString("x"), kValueString | kValueManagedFlag, "\"x\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.Tag(), c.tag) << c.text;
    EXPECT_EQ(c.value.ToText(), c.text);
  }
  // A managed string is shared by its copies and outlives the original.
  Value copy;
  {
    const Value original = Value::MakeString("shared");
    copy = original;
    // Equal pointers show that the copy refers to the same string and did not duplicate it. The
    // inner scope then destroys the original before the copy is read.
    EXPECT_EQ(copy.ManagedString(), original.ManagedString());
  }
  EXPECT_STREQ(copy.GetString(), "shared");
}

TEST_F(KitTest, ProgramAndScriptShareTheValueTree) {
  MovieData d = PanelMovie();
  ScriptBuilder s(&d);
  // init: _root.count = 1; register 1 = _root.native("a", 2); _root.result = r1
  const uint32_t init = s.Begin("init", 0, 2);
  s.Set(Operand::Path("_root"), "count", Operand::Int(1));
  // The answer goes to register 1, and the next step stores it in the tree. The function it calls
  // has to be set from outside before the first advance.
  s.Call(1, Operand::Path("_root"), "native", {Operand::String("a"), Operand::Int(2)});
  s.Set(Operand::Path("_root"), "result", Operand::Reg(1));
  s.FrameAction(init);
  Movie* movie = Play(d);
  ASSERT_NE(movie, nullptr);

  auto* native = new Native();
  int word = 0;
  Value function;
  // The address of word comes back in each call's userData, so one handler could tell several
  // functions apart.
  movie->CreateFunction(&function, native, &word);
  EXPECT_TRUE(movie->SetVariable("_root.native", function));
  EXPECT_TRUE(movie->SetVariable("_root.panel.title.text", Value("$HELLO;")));
  // The first advance runs the actions of frame 1 even though no time passes.
  movie->Advance(0.0f);
  EXPECT_EQ(native->calls, 1);
  EXPECT_EQ(native->userWord, &word);
  EXPECT_EQ(native->args, (std::vector<std::string>{"\"a\"", "2"}));

  Value v;
  ASSERT_TRUE(movie->GetVariable(&v, "_root.result"));
  // The handler answers its call count, so 1 is the answer of the first call after its way through
  // the register.
  EXPECT_EQ(v.GetInt(), 1);
  ASSERT_TRUE(movie->GetVariable(&v, "_root.panel.x"));
  EXPECT_EQ(v.GetNumber(), 10.0);
  DisplayInfo info;
  // Only the fields named in the mask are applied. x is left at its default in info and must not
  // overwrite the panel's x.
  info.has = DisplayInfo::kY | DisplayInfo::kAlpha;
  info.y = 44;
  info.alpha = 50;
  ASSERT_TRUE(movie->GetVariable(&v, "_root.panel"));
  ASSERT_TRUE(v.SetDisplayInfo(info));
  ASSERT_TRUE(movie->GetVariable(&v, "_root.panel.alpha"));
  // The display info takes alpha in percent while the member is a fraction: 50 reads back as 0.5.
  EXPECT_EQ(v.GetNumber(), 0.5);
  ASSERT_TRUE(movie->GetVariable(&v, "_root.panel.y"));
  EXPECT_EQ(v.GetNumber(), 44.0);
  EXPECT_FALSE(movie->GetVariable(&v, "_root.panel.missing.x"));
  // v held 44 from the lookup before; a failed lookup empties it and does not leave the old value.
  EXPECT_TRUE(v.IsUndefined());
  // The values go before the movie, since a reference still held when the movie is released is
  // reported as a violation.
  v = Value();
  function = Value();
  native->Release();
  movie->Release();
}

TEST_F(KitTest, ClipsEnumerateTheirDisplayChildrenInOrder) {
  Movie* movie = Play(PanelMovie());
  ASSERT_NE(movie, nullptr);
  Value panel, v;
  ASSERT_TRUE(movie->GetVariable(&panel, "_root.panel"));
  ASSERT_TRUE(panel.GetMember("numChildren", &v));
  EXPECT_EQ(v.GetInt(), 2);
  // The title has index 0 and the box index 1, the order of their records. A fraction is cut, so
  // 1.9 finds the box. But -0.5 is refused and does not become 0.
  const struct {
    Value index;
    const char* name;  // null: no child there
  } cases[] = {{Value(int32_t{0}), "title"},
               {Value(1.9), "box"},
               {Value(int32_t{2}), nullptr},
               {Value(int32_t{-1}), nullptr},
               {Value(-0.5), nullptr}};
  for (const auto& c : cases) {
    Value child;
    const bool found = panel.Invoke("getChildAt", &child, &c.index, 1);
    EXPECT_EQ(found, c.name != nullptr) << c.index.ToText();
    // Without a child there is nothing further to check, and a missing one has already been noted
    // above.
    if (c.name == nullptr || !found) continue;
    EXPECT_TRUE(child.IsDisplayObject());
    ASSERT_TRUE(child.GetMember("name", &v));
    EXPECT_STREQ(v.GetString(), c.name);
  }
  // A clip without children has none to give.
  Value box;
  ASSERT_TRUE(movie->GetVariable(&box, "_root.panel.box"));
  ASSERT_TRUE(box.GetMember("numChildren", &v));
  EXPECT_EQ(v.GetInt(), 0);
  panel = box = v = Value();
  movie->Release();
}

TEST_F(KitTest, FactoriesListenersAndQueuedActionsRunOnTheAdvancingThread) {
  MovieData d = PanelMovie();
  ScriptBuilder s(&d);
  // onFrame(): _root.frames = _root.native()
  const uint32_t onFrame = s.Begin("onFrame", 0, 2);
  s.Call(1, Operand::Path("_root"), "native");
  s.Set(Operand::Path("_root"), "frames", Operand::Reg(1));
  // init: f = getDefinitionByName("game.PanelFactory"); o = f.instance.getPanelObject();
  // _root.made = o; _root.addEventListener("enterFrame", onFrame)
  const uint32_t init = s.Begin("init", 0, 3);
  // An empty method name calls the function at the path itself. Register 1 first holds the factory
  // class and is then reused for its instance.
  s.Call(1, Operand::Path("flash.utils.getDefinitionByName"), "", {Operand::String("game.PanelFactory")});
  s.Get(1, Operand::Reg(1), "instance");
  s.Call(2, Operand::Reg(1), "getPanelObject");
  s.Set(Operand::Path("_root"), "made", Operand::Reg(2));
  // The listener is given as a handler index, so onFrame has to be built before init.
  s.AddListener(Operand::Path("_root"), "enterFrame", onFrame);
  s.FrameAction(init);
  // The factory answers getPanelObject with an object of game.Panel, as its text form below shows,
  // so both classes are declared.
  s.Class("game.PanelFactory", true);
  s.Class("game.Panel");
  Movie* movie = Play(d);
  ASSERT_NE(movie, nullptr);
  auto* native = new Native();
  std::thread::id actionThread;
  // Nothing runs here yet: the action waits for an Advance and runs on that thread. It captures
  // locals by reference, so they have to live until the thread has been joined.
  movie->QueueAction([&](Movie& m) {
    actionThread = std::this_thread::get_id();
    Value f;
    m.CreateFunction(&f, native);
    m.SetVariable("_root.native", f);
  });
  std::thread advancer([&] {
    for (int i = 0; i < 3; ++i) movie->Advance(1.0f / 30.0f);
  });
  // Joining also orders the memory: the thread id and the handler's fields can be read below
  // without a lock.
  advancer.join();
  EXPECT_NE(actionThread, std::this_thread::get_id());
  EXPECT_EQ(native->thread, actionThread);
  // The first advance runs frame 1 and one due frame; the others one each.
  Value v;
  ASSERT_TRUE(movie->GetVariable(&v, "_root.frames"));
  // Each call stores its own count in frames, so the variable has to match the number of calls
  // made.
  EXPECT_EQ(v.GetInt(), native->calls);
  EXPECT_GE(native->calls, 3);
  ASSERT_TRUE(movie->GetVariable(&v, "_root.made"));
  ASSERT_TRUE(v.IsObject());
  EXPECT_EQ(v.ToText(), "[object game.Panel]");
  v = Value();
  native->Release();
  movie->Release();
}

TEST_F(KitTest, HandlerOperandsAreFunctionsBoundToTheirCaller) {
  MovieData d = PanelMovie();
  ScriptBuilder s(&d);
  // onCall(x): this.got = x; return x
  const uint32_t onCall = s.Begin("onCall", 1, 1);
  s.Set(Operand::This(), "got", Operand::Arg(0));
  s.Return(Operand::Arg(0));
  // init (on the root): _root.callback = onCall
  const uint32_t init = s.Begin("init", 0, 1);
  // The stored value is a function that remembers the object init ran on, here the root.
  s.Set(Operand::Path("_root"), "callback", Operand::Handler(onCall));
  s.FrameAction(init);
  MovieData missing = d;
  // The last operand added is the handler of the Set above. The movie has two handlers, so index 9
  // names none, and the writer has to notice it.
  missing.operands.back().value = 9;
  std::string error;
  EXPECT_TRUE(WriteMovie(missing, &error).empty());
  EXPECT_NE(error.find("missing handler"), std::string::npos) << error;

  Movie* movie = Play(d);
  ASSERT_NE(movie, nullptr);
  movie->Advance(1.0f / 30.0f);
  Value f, result, got;
  ASSERT_TRUE(movie->GetVariable(&f, "_root.callback"));
  const Value arg(int32_t{7});
  // The call names no target object, so "this" in the handler comes from the binding. That is why
  // got appears on the root below.
  ASSERT_TRUE(f.Call(&result, &arg, 1));
  EXPECT_EQ(result.GetInt(), 7);
  ASSERT_TRUE(movie->GetVariable(&got, "_root.got"));
  EXPECT_EQ(got.GetInt(), 7);
  f = result = got = Value();
  movie->Release();
}

// The arithmetic and indexed steps as a movie's handler runs them: one
// handler per case, called with its operands as arguments, answering the
// step's register. A step that cannot run stops its handler with a message.
TEST_F(KitTest, ArithmeticAndIndexedStepsComputeWrapAndClamp) {
  const Value none;
  // The operands and bounds the cases share. The name half stands for 1.5, so adding 1 gives 2.5.
  // The text "2" looks like a number but is not converted.
  const Value i0(int32_t{0}), i1(int32_t{1}), i2(int32_t{2}), i3(int32_t{3}), i6(int32_t{6}), i9(int32_t{9});
  const Value m1(int32_t{-1}), half(1.5), one(1.0), text = Value::MakeString("2");
  struct Case {
    const char* what;
    StepOp op;
    StepRange range;
    Value a, b, lowest, highest;
    ValueType type;  // of the answer
    double answer;
    const char* fault;  // the handler's message, or nullptr
  };
  // Wrapping counts both bounds as part of the range. 2 + 9 = 11 in 0 to 3 has four values, and 11
  // leaves 3. 1 - 6 = -5 in 1 to 3 lies six below the lowest, which is two full rounds of three,
  // and so lands on 1. One Number operand makes the answer a Number, even when it is whole. With
  // the range 0 to -1 there is no value to land on, so the step stops.
  const Case cases[] = {
      {"add", StepOp::Add, StepRange::None, i2, i3, none, none, kValueInt, 5, nullptr},
      {"subtract below zero", StepOp::Subtract, StepRange::None, i2, i3, none, none, kValueInt, -1, nullptr},
      {"a Number stays a Number", StepOp::Add, StepRange::None, i1, one, none, none, kValueNumber, 2, nullptr},
      {"fractions", StepOp::Add, StepRange::None, half, i1, none, none, kValueNumber, 2.5, nullptr},
      {"wrap past the highest", StepOp::Add, StepRange::Wrap, i3, i1, i0, i3, kValueInt, 0, nullptr},
      {"wrap below the lowest", StepOp::Subtract, StepRange::Wrap, i0, i1, i0, i3, kValueInt, 3, nullptr},
      {"wrap many times round", StepOp::Add, StepRange::Wrap, i2, i9, i0, i3, kValueInt, 3, nullptr},
      {"wrap below a raised lowest", StepOp::Subtract, StepRange::Wrap, i1, i6, i1, i3, kValueInt, 1, nullptr},
      {"wrap inside leaves alone", StepOp::Add, StepRange::Wrap, i1, i1, i0, i3, kValueInt, 2, nullptr},
      {"one-entry range", StepOp::Add, StepRange::Wrap, i0, i1, i0, i0, kValueInt, 0, nullptr},
      {"clamp at the highest", StepOp::Add, StepRange::Clamp, i3, i1, i0, i3, kValueInt, 3, nullptr},
      {"clamp at the lowest", StepOp::Subtract, StepRange::Clamp, i0, i1, i0, i3, kValueInt, 0, nullptr},
      {"clamp inside leaves alone", StepOp::Add, StepRange::Clamp, i1, i1, i0, i3, kValueInt, 2, nullptr},
      {"a text is no number", StepOp::Add, StepRange::None, text, i1, none, none, kValueUndefined, 0,
       "script calc step 0: arithmetic on a value that is not a number"},
      {"an undefined bound", StepOp::Add, StepRange::Clamp, i1, i1, none, i3, kValueUndefined, 0,
       "script calc step 0: arithmetic on a value that is not a number"},
      {"an empty range (an empty list)", StepOp::Add, StepRange::Wrap, i0, i1, i0, m1, kValueUndefined, 0,
       "script calc step 0: arithmetic into an empty range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieData d = PanelMovie();
    ScriptBuilder s(&d);
    // Four arguments for the operands and bounds, and one register for the answer. The bounds
    // arrive at run time, so one that is undefined or out of order can be noticed only when the
    // step runs.
    const uint32_t calc = s.Begin("calc", 4, 1);
    const Operand a = Operand::Arg(0), b = Operand::Arg(1), lo = Operand::Arg(2), hi = Operand::Arg(3);
    if (c.op == StepOp::Add) s.Add(0, a, b, c.range, lo, hi);
    if (c.op == StepOp::Subtract) s.Subtract(0, a, b, c.range, lo, hi);
    s.Return(Operand::Reg(0));
    const uint32_t init = s.Begin("init", 0, 1);
    s.Set(Operand::Path("_root"), "calc", Operand::Handler(calc));
    s.FrameAction(init);
    Movie* movie = Play(d);
    ASSERT_NE(movie, nullptr);
    movie->Advance(1.0f / 30.0f);
    Value f, result;
    ASSERT_TRUE(movie->GetVariable(&f, "_root.calc"));
    const Value args[4] = {c.a, c.b, c.lowest, c.highest};
    // The mark limits the comparison to messages of this call, as the recorder keeps those of
    // earlier cases.
    const uint64_t mark = recorder.Mark();
    // The return value is not looked at, because the faulting cases come through here too; the
    // result's type tells them apart.
    f.Call(&result, args, 4);
    EXPECT_EQ(result.Type(), c.type);
    // A stopped handler leaves the result undefined, which reads as the number 0; that is the
    // answer those cases list.
    EXPECT_EQ(result.Type() == kValueInt ? result.GetInt() : result.GetNumber(), c.answer);
    const std::vector<std::string> said = recorder.Texts(mark, {Entry::Kit});
    EXPECT_EQ(said, c.fault != nullptr ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    f = result = Value();
    movie->Release();
  }

  // Elements by number: whole indices inside the array only.
  MovieData d = PanelMovie();
  ScriptBuilder s(&d);
  const uint32_t pick = s.Begin("pick", 2, 1);
  s.GetIndex(0, Operand::Arg(0), Operand::Arg(1));
  s.Return(Operand::Reg(0));
  const uint32_t init = s.Begin("init", 0, 2);
  // A movie cannot write an array as a constant operand here, so a step makes it in register 1 and
  // the next one stores it.
  s.NewArray(1, {Operand::Int(10), Operand::String("x"), Operand::Bool(true)});
  s.Set(Operand::Path("_root"), "list", Operand::Reg(1));
  s.Set(Operand::Path("_root"), "pick", Operand::Handler(pick));
  s.FrameAction(init);
  Movie* movie = Play(d);
  ASSERT_NE(movie, nullptr);
  movie->Advance(1.0f / 30.0f);
  Value f, list;
  ASSERT_TRUE(movie->GetVariable(&f, "_root.pick"));
  ASSERT_TRUE(movie->GetVariable(&list, "_root.list"));
  // A Number serves as an index when it is whole: 2.0 finds the third element, 1.5 finds none. The
  // text "1" is not converted.
  const struct {
    Value index;
    const char* text;  // the element's text form
  } picks[] = {
      {i0, "10"},        {i1, "\"x\""},       {i2, "true"},         {i3, "undefined"},
      {m1, "undefined"}, {half, "undefined"}, {Value(2.0), "true"}, {Value::MakeString("1"), "undefined"},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(p.index.ToText());
    const Value args[2] = {list, p.index};
    Value result;
    f.Call(&result, args, 2);
    EXPECT_EQ(result.ToText(), p.text);
  }
  const uint64_t mark = recorder.Mark();
  // The number 1 stands where the array belongs. Unlike a bad index, this stops the handler with a
  // message.
  const Value args[2] = {i1, i0};
  Value result;
  f.Call(&result, args, 2);
  EXPECT_EQ(recorder.Texts(mark, {Entry::Kit}),
            std::vector<std::string>{"script pick step 0: index of a value that is not an array"});
  f = list = result = Value();
  movie->Release();
}

// Texts in scripts: a string's length and its concat, slice and indexOf
// count UTF-16 units (not the bytes of UTF-8), String.fromCharCode makes a
// character of each code; a method strings do not have stops the handler.
TEST_F(KitTest, StringMethodsCountUnitsAndMakeCharacters) {
  MovieData d = PanelMovie();
  ScriptBuilder s(&d);
  const uint32_t init = s.Begin("init", 0, 1);
  s.FrameAction(init);
  // Names and handler indices are gathered first, because the publishing handler can be filled
  // only once the others exist.
  std::vector<std::pair<std::string, uint32_t>> handlers;
  for (const char* method : {"concat", "slice", "indexOf", "bogus"}) {
    handlers.emplace_back(method, s.Begin(method, 3, 1));
    // Both further arguments are passed on in each call; a case that has no use for them gives
    // undefined, as if they were left out.
    s.Call(0, Operand::Arg(0), method, {Operand::Arg(1), Operand::Arg(2)});
    s.Return(Operand::Reg(0));
  }
  handlers.emplace_back("length", s.Begin("length", 3, 1));
  s.Get(0, Operand::Arg(0), "length");
  s.Return(Operand::Reg(0));
  handlers.emplace_back("fromCharCode", s.Begin("fromCharCode", 3, 1));
  // fromCharCode is reached by its path, not as a method of a value, so the method name stays
  // empty.
  s.Call(0, Operand::Path("String.fromCharCode"), "", {Operand::Arg(0), Operand::Arg(1)});
  s.Return(Operand::Reg(0));
  // The handlers as members of the root, set by a second frame-1 handler.
  const uint32_t publish = s.Begin("publish", 0, 1);
  // Handler operands turn into functions, so the test can fetch each one by its name under _root.
  for (const auto& [name, index] : handlers) s.Set(Operand::Path("_root"), name, Operand::Handler(index));
  s.FrameAction(publish);
  Movie* movie = Play(d);
  ASSERT_NE(movie, nullptr);
  movie->Advance(1.0f / 30.0f);

  const Value none;
  const auto text = [](const char* t) { return Value::MakeString(t); };
  const auto i = [](int32_t n) { return Value(n); };
  struct Case {
    const char* handler;
    Value a, b, c;
    const char* answer;  // its text form
  };
  // Negative slice positions count from the end: slice(0, -1) of "hello" ends at 4 and gives
  // "hell", and slice(-2) starts at 3. An end before the start gives an empty text. The two bytes
  // C3 A9 are one unit, so indexOf finds "/r" at 1 and not at 2. Character codes keep their low 16
  // bits: 0x10041 becomes 0x41, the letter A. A code of 0 adds no character.
  const Case cases[] = {
      {"concat", text("ab"), Value(u"c"), i(5), "\"abc5\""},
      {"concat", text("/t "), text("h\xC3\xA9"), text(""), "\"/t h\xC3\xA9\""},
      {"slice", text("hello"), i(0), i(-1), "\"hell\""},
      {"slice", text("hello"), i(1), none, "\"ello\""},
      {"slice", text("hello"), i(-2), none, "\"lo\""},
      {"slice", text("hello"), i(4), i(2), "\"\""},
      {"slice", text(""), i(0), i(-1), "\"\""},
      {"slice", text("h\xC3\xA9llo"), i(0), i(2), "\"h\xC3\xA9\""},
      {"slice", text("h\xC3\xA9llo"), i(0), i(-1), "\"h\xC3\xA9ll\""},
      {"indexOf", text("/t Bo hi"), text("/t "), none, "0"},
      {"indexOf", text("abc"), text("x"), none, "-1"},
      {"indexOf", text("abcabc"), text("c"), i(3), "5"},
      {"indexOf", text("abc"), text("a"), i(-5), "0"},
      {"indexOf", text("\xC3\xA9/r"), text("/r"), none, "1"},
      {"length", text("h\xC3\xA9llo"), none, none, "5"},
      {"length", Value(u"ab"), none, none, "2"},
      {"length", i(12), none, none, "undefined"},
      {"fromCharCode", i(104), i(105), none, "\"hi\""},
      {"fromCharCode", i(0), i(0x41), none, "\"A\""},
      {"fromCharCode", Value(uint32_t{0xE9}), none, none, "\"\xC3\xA9\""},
      {"fromCharCode", i(0x10041), none, none, "\"A\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handler) + " " + c.a.ToText() + " " + c.b.ToText() + " " + c.c.ToText());
    Value f, result;
    ASSERT_TRUE(movie->GetVariable(&f, (std::string("_root.") + c.handler).c_str()));
    const Value args[3] = {c.a, c.b, c.c};
    const uint64_t mark = recorder.Mark();
    f.Call(&result, args, 3);
    EXPECT_EQ(result.ToText(), c.answer);
    // The odd cases, such as the length of a number, answer without a message; only the missing
    // method below is reported.
    EXPECT_TRUE(recorder.Texts(mark, {Entry::Kit}).empty());
  }
  Value f, result;
  ASSERT_TRUE(movie->GetVariable(&f, "_root.bogus"));
  // The method is unknown for any arguments, so the text just has to be a string for the call to
  // get that far.
  const Value args[3] = {text("abc"), none, none};
  const uint64_t mark = recorder.Mark();
  f.Call(&result, args, 3);
  EXPECT_EQ(recorder.Texts(mark, {Entry::Kit}),
            std::vector<std::string>{"script bogus step 0: call of a missing method"});
  f = result = Value();
  movie->Release();
}

TEST_F(KitTest, SelfRepeatingScriptsStopAtTheDepthLimit) {
  MovieData d = PanelMovie();
  ScriptBuilder s(&d);
  // Frame 1 of the root goes to frame 1 again: a loop without any call.
  const uint32_t again = s.Begin("again", 0, 1);
  // Going to the frame that is running starts its actions once more, so this handler enters
  // itself.
  s.GotoFrame(Operand::This(), Operand::Int(1));
  s.FrameAction(again);
  // A constructor that constructs its own class.
  const uint32_t make = s.Begin("make", 0, 2);
  s.NewObject(1, "game.Loop");
  // The last argument makes the handler the class's constructor, so each new object asks for
  // another one.
  s.Class("game.Loop", false, make);
  Movie* movie = Play(d);
  ASSERT_NE(movie, nullptr);
  const uint64_t mark = recorder.Mark();
  movie->Advance(0.0f);
  Value made;
  movie->CreateObject(&made, "game.Loop");
  // The outermost object is still answered when the limit cuts off the constructors nested inside
  // it.
  EXPECT_TRUE(made.IsObject());
  size_t limits = 0;
  // Adds 1 for each matching message. Two are expected: one from the frame's loop and one from the
  // constructor's, so neither chain reports at every level on its way back.
  for (const std::string& text : recorder.Texts(mark, {Entry::Kit})) limits += text == "call depth limit reached";
  EXPECT_EQ(limits, 2u);
  made = Value();
  movie->Release();
}

// Member lists are cut from the movie's slabs: many objects' lists share a
// few slabs, a collection gives them back for the next objects, and the
// slabs left empty go back to the heap but for a few. Lists too long for a
// slab come from the heap and go back to it.
TEST_F(KitTest, MemberListsShareTheMoviesSlabsAndEmptySlabsGoBack) {
  Movie* movie = Play(PanelMovie());
  ASSERT_NE(movie, nullptr);
  // Collects first, so that leftovers from loading do not count towards the slabs measured next.
  movie->CollectGarbage();
  MemberListStore* store = movie->MemberLists();
  const size_t slabsBefore = store->Slabs();
  constexpr int kObjects = 3000;
  const struct {
    const char* name;
    int members;  // per object
  } cases[] = {{"one member each", 1}, {"four members each", 4}, {"members past a slab's largest list", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope ends the values' hold on their objects before the collection; otherwise
      // nothing could be freed there.
      std::vector<Value> held(kObjects);
      for (int i = 0; i < kObjects; ++i) {
        movie->CreateObject(&held[i]);
        for (int m = 0; m < c.members; ++m) {
          // With fewer than 100 members the numbers do not repeat: member 3 of object 2 is 203. A
          // list mixed up with another one would show.
          held[i].SetMember(("m" + std::to_string(m)).c_str(), Value(i * 100 + m));
        }
      }
      const size_t listBytes = sizeof(Object::MemberList::value_type) * static_cast<size_t>(c.members);
      // Longer lists come from the heap, so the bound on slabs says nothing about them.
      if (listBytes <= 2048) {
        // A list rounds up to a power of two of at least 64 bytes; the
        // shorter lists of its growth take at most one slab a size.
        size_t rounded = 64;
        while (rounded < listBytes) rounded <<= 1;
        const size_t perSlab = MemberListStore::kSlabBytes / rounded;
        // The division rounds up to whole slabs. The 6 allows one slab for each size a growing
        // list may pass through: 64, 128, 256, 512, 1024 and 2048 bytes.
        EXPECT_LE(store->Slabs() - slabsBefore, (kObjects + perSlab - 1) / perSlab + 6);
      }
      // Every member reads back what was set.
      uint32_t wrong = 0;
      // Faults are counted and checked once, as 3000 objects of 24 members would otherwise make
      // 72000 separate checks.
      for (int i = 0; i < kObjects; ++i) {
        for (int m = 0; m < c.members; ++m) {
          Value got;
          wrong += held[i].GetMember(("m" + std::to_string(m)).c_str(), &got) && got.GetInt() == i * 100 + m ? 0 : 1;
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
    movie->CollectGarbage();
    // The allowance is per list size, so the number of slabs kept is multiplied by the number of
    // sizes.
    EXPECT_LE(store->Slabs(), slabsBefore + MemberListStore::kEmptySlabsKept * MemberListStore::kSizes)
        << "the slabs the collection emptied went back to the heap but for a few of each size";
  }
  // A kept slab serves the next lists without a new one.
  const size_t kept = store->Slabs();
  {
    Value one;
    movie->CreateObject(&one);
    one.SetMember("m0", Value(1));
    // Checked while the object still holds its list, so the list has to lie in a slab that was
    // there before.
    EXPECT_EQ(store->Slabs(), kept);
  }
  movie->Release();
}

// Members set at once land as the same calls one by one would leave them:
// a repeated name keeps its place and takes the later value, a null name
// and a value of another movie are skipped, and arrays and display objects
// still answer their own names.
TEST_F(KitTest, MembersSetAtOnceLandAsSetOneByOne) {
  Movie* movie = Play(PanelMovie(), "a.suim");
  Movie* other = Play(PanelMovie(), "b.suim");
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(other, nullptr);
  Value foreign;
  other->CreateObject(&foreign);

  Value plain;
  movie->CreateObject(&plain);
  {
    const char* plainNames[] = {"a", "b", nullptr, "a", "s", "f"};
    const Value plainValues[] = {Value(1), Value(2), Value(3), Value(4), Value::MakeString("text"), foreign};
    recorder.ExpectViolation(Rule::ForeignValue);
    // Four of six land: a, b, the second a and s. The repeated name counts as set both times,
    // though it leaves a single member.
    EXPECT_EQ(plain.SetMembers(plainNames, plainValues, 6), 4u);
  }
  struct Collect final : ObjectVisitor {
    void Visit(const char* name, const Value& value) override {
      seen.push_back(std::string(name) + "=" + value.ToText());
    }
    std::vector<std::string> seen;
  } members;
  plain.VisitMembers(&members);
  // Visiting follows the order of insertion: a stays in front of b although its value 4 came
  // later.
  EXPECT_EQ(members.seen, (std::vector<std::string>{"a=4", "b=2", "s=\"text\""}));

  Value array;
  movie->CreateArray(&array);
  // On an array these are three different things: length sets the size, "1" is an element and x is
  // an ordinary member that leaves the size at 3.
  const char* arrayNames[] = {"length", "1", "x"};
  const Value arrayValues[] = {Value(3.0), Value(7), Value(true)};
  EXPECT_EQ(array.SetMembers(arrayNames, arrayValues, 3), 3u);
  EXPECT_EQ(array.GetArraySize(), 3u);
  Value got;
  ASSERT_TRUE(array.GetElement(1, &got));
  EXPECT_EQ(got.GetInt(), 7);
  ASSERT_TRUE(array.GetMember("x", &got));
  EXPECT_TRUE(got.GetBool());

  Value panel;
  ASSERT_TRUE(movie->GetVariable(&panel, "_root.panel"));
  // x is a property the clip has by itself, while tag is new and becomes a member beside it.
  const char* panelNames[] = {"x", "tag"};
  const Value panelValues[] = {Value(5.0), Value("t")};
  EXPECT_EQ(panel.SetMembers(panelNames, panelValues, 2), 2u);
  ASSERT_TRUE(movie->GetVariable(&got, "_root.panel.x"));
  EXPECT_EQ(got.GetNumber(), 5.0);
  ASSERT_TRUE(movie->GetVariable(&got, "_root.panel.tag"));
  EXPECT_STREQ(got.GetString(), "t");

  // This also empties foreign, which belongs to the other movie and would be reported when that
  // one is released.
  got = panel = array = plain = foreign = Value();
  other->Release();
  movie->Release();
}

// Texts stored in the heap read back as they went in, narrow or wide, short
// or past a string's inline room, as members (one by one and at once) and
// as elements; a wide text stays wide and a narrow one narrow.
TEST_F(KitTest, StoredTextsReadBackNarrowOrWide) {
  Movie* movie = Play(PanelMovie());
  ASSERT_NE(movie, nullptr);
  // Exactly one of the two pointers is set in each case, and it decides both how the text is
  // stored and how it is checked. The last text holds a character outside the 16-bit range, which
  // takes two units that must stay together.
  const struct {
    const char* name;
    const char* narrow;  // null: a wide text
    const char16_t* wide;
  } cases[] = {
      {"empty", "", nullptr},
      {"short", "abc", nullptr},
      {"sixteen", "$MENU_item_desc;", nullptr},
      {"long", "a text well past any inline room of a string", nullptr},
      {"wide empty", nullptr, u""},
      {"wide short", nullptr, u"\u00e9t\u00e9"},
      {"wide eight", nullptr, u"abcdefgh"},
      {"wide pair", nullptr, u"x\U0001F600y and more wide text to go to the heap"},
  };
  Value object, array;
  movie->CreateObject(&object);
  movie->CreateArray(&array);
  uint32_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text in two forms: a managed string, and a value made straight from the program's
    // pointer. The managed one is stored by the single calls, the other by the call that sets
    // members at once.
    const Value text = c.narrow != nullptr ? Value::MakeString(c.narrow) : Value::MakeStringW(c.wide);
    const Value program = c.narrow != nullptr ? Value(c.narrow) : Value(c.wide);
    // The prefixes keep the two members apart. The strings are named variables because the array
    // of names below holds a pointer into one of them.
    const std::string one = std::string("one ") + c.name, many = std::string("many ") + c.name;
    const char* names[] = {many.c_str()};
    ASSERT_TRUE(object.SetMember(one.c_str(), text));
    ASSERT_EQ(object.SetMembers(names, &program, 1), 1u);
    ASSERT_TRUE(array.SetElement(index, text));
    Value got[3];
    ASSERT_TRUE(object.GetMember(one.c_str(), &got[0]));
    ASSERT_TRUE(object.GetMember(many.c_str(), &got[1]));
    ASSERT_TRUE(array.GetElement(index++, &got[2]));
    for (const Value& g : got) {
      if (c.narrow != nullptr) {
        EXPECT_EQ(g.Type(), kValueString);
        EXPECT_STREQ(g.GetString(), c.narrow);
      } else {
        EXPECT_EQ(g.Type(), kValueStringW);
        EXPECT_EQ(std::u16string(g.GetStringW()), std::u16string(c.wide));
      }
    }
  }
  object = array = Value();
  movie->Release();
}

// An object stored as an element at once holds the members the calls one
// by one would leave, lives as long as its array and keeps the objects its
// members refer to through collections; what is not an array, or an index
// past the bound, takes nothing.
TEST_F(KitTest, ObjectsStoredAsElementsLandAsMadeOneByOneAndLiveWithTheirArray) {
  Movie* movie = Play(PanelMovie(), "a.suim");
  Movie* other = Play(PanelMovie(), "b.suim");
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(other, nullptr);
  // A movie has heap objects of its own, so the counts below are taken relative to this one.
  const uint32_t before = movie->HeapObjects();
  Value array;
  movie->CreateArray(&array);
  {
    Value foreign, inner;
    other->CreateObject(&foreign);
    movie->CreateObject(&inner);
    inner.SetMember("v", Value(1));
    const char* names[] = {"a", "b", nullptr, "a", "o", "f"};
    const Value values[] = {Value(1), Value(2), Value(3), Value(4), inner, foreign};
    recorder.ExpectViolation(Rule::ForeignValue);
    // Setting index 2 of an empty array makes it three long. Index 0 is filled next and index 1
    // stays undefined.
    ASSERT_TRUE(array.SetElementObject(2, names, values, 6));
    // With a count of zero the names and values may be null; the element is still an object, one
    // without members.
    ASSERT_TRUE(array.SetElementObject(0, nullptr, nullptr, 0));

    Value plain;
    movie->CreateObject(&plain);
    // The refused calls pass one name only, so the foreign value is not touched again and the
    // single expected violation suffices.
    EXPECT_FALSE(plain.SetElementObject(0, names, values, 1));
    EXPECT_FALSE(array.SetElementObject(1u << 24, names, values, 1));
    EXPECT_FALSE(Value(3).SetElementObject(0, names, values, 1));
    foreign = Value();
  }
  EXPECT_EQ(array.GetArraySize(), 3u);
  // The array, its two objects and the inner object outlive a collection
  // (twice: the first one's marks do not keep anything through the next).
  for (int pass = 0; pass < 2; ++pass) {
    movie->CollectGarbage();
    // Four objects: the array, its two elements and inner. The object behind plain is no longer
    // held and goes with the first pass.
    EXPECT_EQ(movie->HeapObjects(), before + 4);
  }
  struct Collect final : ObjectVisitor {
    void Visit(const char* name, const Value& value) override {
      seen.push_back(std::string(name) + "=" + value.ToText());
    }
    std::vector<std::string> seen;
  };
  Value element;
  ASSERT_TRUE(array.GetElement(2, &element));
  Collect members;
  element.VisitMembers(&members);
  // The values are a=4 for the repeated name and an object for o; neither the null name nor the
  // foreign value left a member.
  EXPECT_EQ(members.seen, (std::vector<std::string>{"a=4", "b=2", "o=[object]"}));
  Value inner, v;
  ASSERT_TRUE(element.GetMember("o", &inner));
  ASSERT_TRUE(inner.GetMember("v", &v));
  EXPECT_EQ(v.GetInt(), 1);
  ASSERT_TRUE(array.GetElement(0, &element));
  EXPECT_TRUE(element.IsObject());
  Collect none;
  element.VisitMembers(&none);
  EXPECT_TRUE(none.seen.empty());
  ASSERT_TRUE(array.GetElement(1, &element));
  // Index 1 was never set and only came about when the array grew.
  EXPECT_TRUE(element.IsUndefined());

  // Let go, everything goes at the next collection.
  element = inner = v = array = Value();
  movie->CollectGarbage();
  // The count is back where it began, so the array had been the last thing keeping its elements
  // and inner alive.
  EXPECT_EQ(movie->HeapObjects(), before);
  other->Release();
  movie->Release();
}

TEST_F(KitTest, CollectionFreesCyclesAndKeepsHeldObjects) {
  Movie* movie = Play(PanelMovie());
  ASSERT_NE(movie, nullptr);
  const uint32_t before = movie->HeapObjects();
  Value held;
  {
    Value a, b;
    movie->CreateObject(&a);
    movie->CreateObject(&b);
    a.SetMember("other", b);
    b.SetMember("other", a);  // a cycle nothing else reaches
    movie->CreateObject(&held);
    held.SetMember("child", Value::MakeString("kept"));
  }
  // a, b and held make three. The text stored in held does not count as a heap object.
  EXPECT_EQ(movie->HeapObjects(), before + 3);
  movie->CollectGarbage();
  // Only held remains: a and b refer to each other, but no value of the program reaches them any
  // more.
  EXPECT_EQ(movie->HeapObjects(), before + 1);
  // The two collected blocks serve the next two objects, and the member
  // lists the collection freed serve their lists.
  {
    const size_t keptLists = movie->MemberLists()->Kept();
    EXPECT_GE(keptLists, 2u);  // the cycle's two lists
    // Taken after the collection, so an unchanged count shows that the two objects below reuse its
    // blocks.
    const uint64_t asked = allocator.allocations.load();
    Value c, d;
    movie->CreateObject(&c);
    movie->CreateObject(&d);
    EXPECT_EQ(allocator.allocations.load(), asked);
    EXPECT_EQ(movie->HeapObjects(), before + 3);
    c.SetMember("one", Value(1.0));
    d.SetMember("two", Value(2.0));
    // Each first member takes one list from those kept. An object without members had not taken
    // any.
    EXPECT_EQ(movie->MemberLists()->Kept(), keptLists - 2);
  }
  movie->CollectGarbage();
  Value child;
  ASSERT_TRUE(held.GetMember("child", &child));
  EXPECT_STREQ(child.GetString(), "kept");

  // Released while the program still holds it: reported, and the value
  // answers as an empty object afterwards.
  recorder.ExpectViolation(Rule::ReferenceAtRelease);
  movie->Release();
  // child held "kept" before this call. The lookup must fail and not reach into the released
  // movie's memory.
  EXPECT_FALSE(held.GetMember("child", &child));
  held = Value();
  EXPECT_EQ(recorder.Violations().size(), 1u);
}

TEST_F(KitTest, RulesAreReported) {
  Movie* first = Play(PanelMovie(), "a.suim");
  Movie* second = Play(PanelMovie(), "b.suim");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // A value of one movie stored into another.
  Value object;
  first->CreateObject(&object);
  recorder.ExpectViolation(Rule::ForeignValue);
  // The value is refused as a whole, not copied over into the second movie.
  EXPECT_FALSE(second->SetVariable("_root.stolen", object));
  // Emptied now, so that releasing the first movie at the end does not report it as still held.
  object = Value();

  // A movie entered by a second thread while the first holds it.
  recorder.ExpectViolation(Rule::MovieEnteredTwice);
  {
    // Holds the movie for the current thread until the end of the block. The join stands inside
    // the block, so the other thread's call surely falls within that time.
    Movie::Use use(*first);
    std::thread other([&] {
      Value v;
      first->GetVariable(&v, "_root.panel");
    });
    other.join();
  }

  // A collection while the movie advances.
  recorder.ExpectViolation(Rule::CollectDuringAdvance);
  // A queued action runs inside Advance, which is how the collection gets called in the middle of
  // one.
  first->QueueAction([](Movie& m) { m.CollectGarbage(); });
  first->Advance(0.0f);

  second->Release();
  first->Release();
  std::vector<Rule> seen;
  for (const Violation& v : recorder.Violations()) seen.push_back(v.rule);
  // Checks order and number as well: each rule is reported once, when it is broken.
  EXPECT_EQ(seen, (std::vector<Rule>{Rule::ForeignValue, Rule::MovieEnteredTwice, Rule::CollectDuringAdvance}));
}

TEST_F(KitTest, CallsAfterShutdownAreRefusedAndReported) {
  Movie* movie = Play(PanelMovie());
  ASSERT_NE(movie, nullptr);
  // Shuts down while a movie is still alive, which the two calls below then run into.
  System::Shutdown();
  // Two reports are due: one for GetVariable and one for CreateMovie.
  recorder.ExpectViolation(Rule::CallAfterShutdown, 2);
  Value v;
  EXPECT_FALSE(movie->GetVariable(&v, "_root.panel"));
  EXPECT_EQ(loader.CreateMovie("test.suim"), nullptr);
  // The system has to be up again for releasing the movie and for the fixture's own Shutdown.
  ASSERT_TRUE(System::Init(&allocator, RootHeapDesc{}));
  movie->Release();
}

TEST_F(KitTest, LoaderFailuresCreateNothing) {
  // Compared at the end, so a load that fails halfway and leaves an object behind is noticed.
  const int64_t live = System::LiveObjects();
  // The magic is right but the file ends inside its header, so the failure comes from reading and
  // not from opening.
  opener->files["bad.suim"] = {'S', 'U', 'I', 'M', 0, 0};
  EXPECT_EQ(loader.CreateMovie("bad.suim"), nullptr);
  EXPECT_NE(loader.LastError().find("bad.suim"), std::string::npos);
  EXPECT_EQ(loader.CreateMovie("missing.suim"), nullptr);
  opener->files["good.suim"] = WriteMovie(PanelMovie());
  // The fault hits the next open only, so the same file can be loaded right afterwards.
  recorder.FailNext(Fault::Open, 1);
  EXPECT_EQ(loader.CreateMovie("good.suim"), nullptr);
  // Set before the load, yet it strikes in CreateInstance: loading the definition does not use up
  // this fault.
  recorder.FailNext(Fault::Allocation, 1);
  MovieDef* def = loader.CreateMovie("good.suim");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->CreateInstance(MemoryParams{}), nullptr);  // its first object could not be made
  def->Release();
  EXPECT_EQ(System::LiveObjects(), live);
}

TEST_F(KitTest, CompressedMoviesNeedZlibSupport) {
  const std::vector<uint8_t> plain = WriteMovie(PanelMovie());
  const std::vector<uint8_t> packed = ZlibSupport::Deflate(plain.data(), plain.size());
  // Eight bytes stand before the packed data: the magic, then the size the data has once inflated.
  std::vector<uint8_t> file(8);
  const uint32_t magic = kCompressedMovieMagic, size = static_cast<uint32_t>(plain.size());
  std::memcpy(file.data(), &magic, 4);
  std::memcpy(file.data() + 4, &size, 4);
  file.insert(file.end(), packed.begin(), packed.end());
  opener->files["packed.suim"] = file;
  // Without zlib support in the loader the file is refused, although the file itself is well
  // formed.
  EXPECT_EQ(loader.CreateMovie("packed.suim"), nullptr);
  auto* zlib = new ZlibSupport();
  loader.SetState(kStateZlibSupport, zlib);
  zlib->Release();
  MovieDef* def = loader.CreateMovie("packed.suim");
  ASSERT_NE(def, nullptr) << loader.LastError();
  EXPECT_EQ(def->GetWidth(), 320u);
  def->Release();
  // A wrong inflated size fails.
  opener->files["packed.suim"][4] ^= 1;
  // Flipping the lowest bit makes the announced size wrong by one byte, and that alone is enough
  // to refuse the file.
  EXPECT_EQ(loader.CreateMovie("packed.suim"), nullptr);
  loader.SetState(kStateZlibSupport, nullptr);
}

TEST_F(KitTest, RequestedLoadsRunOnTheTaskWorkers) {
  auto* tasks = new ThreadedTaskManager(0x20000, 0x30000, 3, -1);
  loader.SetState(kStateTaskManager, tasks);
  tasks->Release();
  // The file is in the map before the request, because a worker may open it at once. The map is
  // not changed while a load is running.
  opener->files["async.suim"] = WriteMovie(PanelMovie());
  LoadHandle* handle = loader.RequestMovie("async.suim");
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(handle->Wait(60000));
  EXPECT_EQ(handle->GetStatus(), LoadHandle::kDone);
  uint64_t loaded = 0, total = 0;
  handle->GetProgress(&loaded, &total);
  // After a finished load the progress stands at the full size of the file, and the total agrees
  // with it.
  EXPECT_EQ(loaded, opener->files["async.suim"].size());
  EXPECT_EQ(total, loaded);
  MovieDef* def = handle->GetMovieDef();
  ASSERT_NE(def, nullptr);
  // GetMovieDef hands out a reference of its own, to be released apart from the handle's.
  def->Release();
  handle->Release();

  LoadHandle* failing = loader.RequestMovie("nothing.suim");
  // Waiting succeeds for a failed load too, since it only tells that the load has ended; the
  // status tells how.
  ASSERT_TRUE(failing->Wait(60000));
  EXPECT_EQ(failing->GetStatus(), LoadHandle::kFailed);
  EXPECT_EQ(failing->GetMovieDef(), nullptr);
  failing->Release();
  loader.SetState(kStateTaskManager, nullptr);
}

}  // namespace
}  // namespace sui
