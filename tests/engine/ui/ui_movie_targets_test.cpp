// The movies drawn off-screen: the movie manager's render side (the loaded
// movies of definition flag bit 17), the kit loader as their texture
// provider and the UI render node's movie map upkeep, on the recording
// device with the kit's renderer: which movies get targets and of what size,
// a target following the movie's size and the render side, the target going
// with its movie, and what the node draws into it reaching the menu
// background draw through the movie's published name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_kit_movie_loader.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_render_node.h"
#include "platform/d3d11/sd3d_renderer_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_glyphs.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/app/display_change_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/ui/named_resource_table.h"

namespace ui_movie_targets_test {
namespace {

constexpr uint32_t kFieldColour = 0xFF3060C0u;  // ARGB
constexpr uint32_t kTextColour = 0xFFF0E010u;
// Where a movie's text field stands on its stage, and its glyph scale.
constexpr float kTextX = 20, kTextY = 10;
constexpr uint16_t kTextScale = 2;
constexpr std::u16string_view kLabelText = u"H1 x";
constexpr uint32_t kVeilColour = 0x803060C0u;

// Movies by name ("name:gfx").
class MovieTable final : public NamedResourceTable {
 public:
  // A movie of one field of the colour over its whole stage, with a text
  // field of kTextColour over it when an ASCII text is given.
  void Add(const std::string& name, uint16_t width, uint16_t height, const char16_t* text = nullptr,
           uint32_t colour = kFieldColour) {
    sui::MovieData d;
    d.width = width;
    d.height = height;
    d.shapes.push_back(sui::ShapeRecord{0, 1});
    sui::FillRecord f;
    f.kind = static_cast<uint8_t>(sui::kFillSolid);
    f.colour = colour;
    f.firstPoint = 0;
    f.pointCount = 2;
    d.fills.push_back(f);
    d.points.push_back(sui::PointRecord{0, 0});
    d.points.push_back(sui::PointRecord{static_cast<float>(width), static_cast<float>(height)});
    sui::DisplayRecord r;
    r.name = d.Intern("field");
    r.parent = sui::kNone;
    r.kind = 1;
    r.content = 0;
    d.displays.push_back(r);
    if (text != nullptr) {
      sui::DisplayRecord t;
      t.name = d.Intern("label");
      t.parent = sui::kNone;
      t.kind = 2;
      t.x = kTextX;
      t.y = kTextY;
      std::string utf8;
      for (const char16_t* c = text; *c != 0; ++c) utf8 += static_cast<char>(*c);
      t.content = d.Intern(utf8);
      t.textColour = kTextColour;
      t.fontSize = kTextScale;
      d.displays.push_back(t);
    }
    const std::vector<uint8_t> bytes = sui::WriteMovie(d);
    ResourceArena* arena = ResourceArena::Get();
    auto* data = static_cast<uint8_t*>(arena->Allocate(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    auto* record = static_cast<UIMovieRecord*>(arena->Allocate(sizeof(UIMovieRecord)));
    record->bytes = data;
    record->byteCount = static_cast<uint32_t>(bytes.size());
    NamedResourceTable::Add(name + ":gfx", reinterpret_cast<uintptr_t>(record));
  }
};

struct TargetDefinitions final : IUIMovieDefinitionSource {
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    for (const UIMovieDefinition& d : known) {
      if (d.name == name) {
        *out = d;
        return true;
      }
    }
    return false;
  }
  void Add(const char* name, uint32_t flags) {
    UIMovieDefinition d;
    d.name = name;
    d.flags = flags;
    known.push_back(d);
  }
  std::vector<UIMovieDefinition> known;
};

// A 320 x 180 display; "MenuBackground" and "Panel" (640 x 360) and "Tall"
// (100 x 400) are drawn at their own size, "Full" (640 x 360) at the
// display's.
class UIMovieTargetsTest : public o3d_test::DeviceTest {
 protected:
  static constexpr int32_t kDisplayWidth = 320;
  static constexpr int32_t kDisplayHeight = 180;
  static constexpr uint32_t kKitTextureSize = 256;

  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    sui::Install(&kitRecorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    UIKitSystem::RegisterMovieResourceType("GFx4");
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    params.SetApplicationValues(0, kDisplayWidth, kDisplayHeight);
    params.device = device;
    params.effectSystem = effects;
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    ASSERT_TRUE(UIKitSystem::Get()->HasRenderContext());
    table = new MovieTable();
    table->Add("MenuBackground", 640, 360);
    table->Add("Panel", 640, 360);
    table->Add("Tall", 100, 400);
    table->Add("Full", 640, 360);
    table->Add("Label", kDisplayWidth, kDisplayHeight, kLabelText.data());
    table->Add("Veil", kDisplayWidth, kDisplayHeight, nullptr, kVeilColour);
    UIKitSystem::Get()->AddResourceObject(table);
    definitions.Add("MenuBackground", UIMovieDefinition::kOwnSize);
    definitions.Add("Panel", UIMovieDefinition::kOwnSize);
    definitions.Add("Tall", UIMovieDefinition::kOwnSize);
    definitions.Add("Full", 0);
    definitions.Add("Label", UIMovieDefinition::kOwnSize);
    definitions.Add("Veil", UIMovieDefinition::kOwnSize);
    pipeline = std::make_unique<RenderPipeline>(nullptr, device);
    node = std::make_unique<UIRenderNode>(pipeline.get(), kKitTextureSize);
    manager = std::make_unique<ScaleformManager>(&definitions, &loader, nullptr);
  }
  void TearDown() override {
    manager.reset();
    if (node != nullptr) {
      EXPECT_EQ(node->MovieCount(), 0u) << "the manager let go of every movie";
    }
    node.reset();
    pipeline.reset();
    if (UIKitSystem::Get() != nullptr) UIKitSystem::Get()->ReleaseResourceObject(table);
    table->Release();
    while (UIKitSystem::InitialiseCount() > 0) UIKitSystem::Shutdown();
    UIKitSystem::UnregisterMovieResourceType();
    device->GetImmediateContext()->SetRenderTarget(0, nullptr);
    effects->Release();
    ResourceSystem::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(kitRecorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
    DeviceTest::TearDown();
  }
  // One frame as the game runs it: the manager's frame (its advances run
  // here, the manager having no queue), then the node's draw step.
  void Frame() {
    manager->Update(1.0f / 60);
    manager->EndFrame();
    node->Render(nullptr);
  }
  o3dTexture* Published(const char* name) const { return manager->NamedResources().TextureOf(oSymbol(name)); }
  // The target's pixel as ARGB.
  static uint32_t PixelOf(o3dTexture* texture, uint32_t x, uint32_t y) {
    if (texture == nullptr || !texture->EnsureResource()) return 0;
    sd3d::Resource* r = texture->Gpu()->resource;
    uint32_t v = 0;
    std::memcpy(&v, r->SubresourceBytes(0) + uint64_t{y} * r->Layout(0).rowPitch + 4 * uint64_t{x}, 4);
    return v;
  }

  sui::Recorder kitRecorder;
  UIKitStartParams params;
  o3dxEffectSystem* effects = nullptr;
  MovieTable* table = nullptr;
  TargetDefinitions definitions;
  UIKitMovieLoader loader{kDisplayWidth, kDisplayHeight};
  std::unique_ptr<RenderPipeline> pipeline;
  std::unique_ptr<UIRenderNode> node;
  std::unique_ptr<ScaleformManager> manager;
};

TEST_F(UIMovieTargetsTest, OwnSizeMoviesAreDrawnIntoTargetsOfTheirSizePublishedUnderTheirNames) {
  manager->SetRenderSide(node.get());
  struct Case {
    const char* name;
    bool target;
    uint32_t width, height;
  };
  const Case cases[] = {
      {"Panel", true, 320, 180},  // 640 x 360 scaled by 0.5
      {"Tall", true, 45, 180},    // 100 x 400 scaled by 0.45 to fit the height
      {"Full", false, 0, 0},      // the display's size: drawn on screen, no target
  };
  for (const Case& c : cases) ASSERT_NE(manager->Acquire(c.name), nullptr) << c.name;
  Frame();
  EXPECT_EQ(node->MovieCount(), 2u);
  EXPECT_EQ(manager->RenderSideCount(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIMovieInterface* movie = manager->Find(c.name);
    ASSERT_TRUE(movie->IsLoaded());
    o3dTexture* target = node->TargetOf(movie->View());
    EXPECT_EQ(manager->IsInRenderSide(movie), c.target);
    EXPECT_EQ(movie->RenderTexturePublished(), c.target);
    if (!c.target) {
      EXPECT_EQ(target, nullptr);
      EXPECT_EQ(Published(c.name), nullptr);
      continue;
    }
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Width(), c.width);
    EXPECT_EQ(target->Height(), c.height);
    EXPECT_EQ(target->Format(), UIRenderNode::kTargetFormat);
    EXPECT_EQ(Published(c.name), target) << "the movie's render texture is its target";
    EXPECT_EQ(loader.RenderTextureOf(movie), target) << "asked again: the same target";
  }
  // Both were captured at their advance and drawn into their targets.
  EXPECT_EQ(node->MoviesDrawn(), 2u);
  EXPECT_EQ(PixelOf(node->TargetOf(manager->Find("Panel")->View()), 160, 90), kFieldColour);
  EXPECT_EQ(PixelOf(node->TargetOf(manager->Find("Tall")->View()), 20, 170), kFieldColour);
  // A registration that asks for it takes the kit's texture size.
  UIMovieView* full = manager->Find("Full")->View();
  o3dTexture* kitSized = node->RegisterMovie(full, true);
  ASSERT_NE(kitSized, nullptr);
  EXPECT_EQ(kitSized->Width(), kKitTextureSize);
  EXPECT_EQ(kitSized->Height(), kKitTextureSize);
  node->UnregisterMovie(full);
  EXPECT_EQ(node->TargetOf(full), nullptr);
  EXPECT_EQ(node->RegisterMovie(nullptr, false), nullptr);
}

TEST_F(UIMovieTargetsTest, TheMenuBackgroundDrawShowsWhatTheNodeDrewIntoTheMoviesTarget) {
  UIMenuBackgroundDraw draw(&manager->NamedResources());
  ASSERT_NE(manager->Acquire("MenuBackground"), nullptr);
  // Before the render side exists the movie is published blank.
  Frame();
  UIMovieInterface* movie = manager->Find("MenuBackground");
  ASSERT_TRUE(movie->IsLoaded());
  EXPECT_TRUE(movie->RenderTexturePublished());
  EXPECT_EQ(draw.AcquirePicture(), nullptr);
  // The node arrives: the movie's target is the picture, and the frame
  // after it holds the movie's field.
  manager->SetRenderSide(node.get());
  Frame();
  o3dTexture* picture = draw.AcquirePicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture, node->TargetOf(movie->View()));
  EXPECT_EQ(picture->Width(), 320u);
  EXPECT_EQ(picture->Height(), 180u);
  EXPECT_EQ(PixelOf(picture, 0, 0), kFieldColour);
  EXPECT_EQ(PixelOf(picture, 310, 170), kFieldColour);
  picture->Release();
  // The node goes (the graphics manager tears its pipeline down): it lets
  // go of the movie, whose picture is blank again.
  manager->SetRenderSide(nullptr);
  EXPECT_EQ(node->MovieCount(), 0u);
  EXPECT_EQ(draw.AcquirePicture(), nullptr);
  EXPECT_TRUE(manager->IsInRenderSide(movie)) << "still loaded: still registered by name";
}

TEST_F(UIMovieTargetsTest, ATargetFollowsTheMoviesSizeAcrossADisplayChange) {
  UIMenuBackgroundDraw draw(&manager->NamedResources());
  manager->SetRenderSide(node.get());
  ASSERT_NE(manager->Acquire("MenuBackground"), nullptr);
  Frame();
  UIMovieInterface* movie = manager->Find("MenuBackground");
  o3dTexture* before = node->TargetOf(movie->View());
  ASSERT_NE(before, nullptr);
  before->AddRef();
  EXPECT_EQ(before->Width(), 320u);
  // The display becomes 640 x 360: the display change marks the node, the
  // movie takes the new viewport at its next advance, and the frame after
  // that its target is made anew at the new size and published.
  RunDisplayChangeHub(640, 360);
  EXPECT_EQ(node->RedrawAll(), 1);
  UIViewport viewport;
  viewport.width = 640;
  viewport.height = 1080;
  movie->SetViewport(viewport);
  Frame();
  Frame();
  o3dTexture* after = node->TargetOf(movie->View());
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->Width(), 640u);
  EXPECT_EQ(after->Height(), 360u);
  EXPECT_EQ(Published("MenuBackground"), after);
  o3dTexture* picture = draw.AcquirePicture();
  EXPECT_EQ(picture, after);
  EXPECT_EQ(PixelOf(after, 600, 340), kFieldColour) << "the new target is drawn though the movie did not change";
  if (picture != nullptr) picture->Release();
  EXPECT_EQ(before->RefCount(), 1) << "the node and the names let go of the old target";
  before->Release();
  // The same size again: the same target.
  Frame();
  EXPECT_EQ(node->TargetOf(movie->View()), after);
}

TEST_F(UIMovieTargetsTest, AMovieThatGoesTakesItsTargetWithIt) {
  UIMenuBackgroundDraw draw(&manager->NamedResources());
  manager->SetRenderSide(node.get());
  ASSERT_NE(manager->Acquire("MenuBackground"), nullptr);
  ASSERT_NE(manager->Acquire("Panel"), nullptr);
  Frame();
  o3dTexture* target = node->TargetOf(manager->Find("MenuBackground")->View());
  ASSERT_NE(target, nullptr);
  target->AddRef();
  manager->Release("MenuBackground");
  Frame();
  EXPECT_EQ(manager->Find("MenuBackground"), nullptr);
  EXPECT_EQ(manager->RenderSideCount(), 1u);
  EXPECT_EQ(node->MovieCount(), 1u) << "the panel stays";
  EXPECT_EQ(Published("MenuBackground"), nullptr);
  EXPECT_EQ(draw.AcquirePicture(), nullptr);
  EXPECT_EQ(target->RefCount(), 1) << "its target was destroyed";
  target->Release();
  // A movie asked to unload (no longer requested) leaves as well.
  UIMovieInterface* panel = manager->Find("Panel");
  panel->SetLoadRequested(false);
  Frame();
  EXPECT_FALSE(panel->IsLoaded());
  EXPECT_FALSE(manager->IsInRenderSide(panel));
  EXPECT_EQ(node->MovieCount(), 0u);
}

// The movies shown at the display's size are drawn on the screen: while the
// render side is there and the movie is displayed (open, or closing until
// it says "UIClosed"), it is on the kit's layer 0, where the pipeline's
// layer drawing finds it with its frame captured at its advance. Movies
// drawn at their own size never join it; while displayed they are listed
// for the render side, which lays their targets over the frame.
TEST_F(UIMovieTargetsTest, AMovieShownAtTheDisplaysSizeIsOnTheScreenLayerWhileItIsDisplayed) {
  UIKitSystem* kit = UIKitSystem::Get();
  o3dTexture* screen = device->CreateTexture(UIRenderNode::kTargetFormat, kDisplayWidth, kDisplayHeight, 1,
                                             UIRenderNode::kTargetFlags, "Screen");
  ASSERT_NE(screen, nullptr);
  o3dSurface* surface = screen->GetSurface(0, 0);
  ASSERT_NE(surface, nullptr);
  // The pipeline's draw of layer 0 into a cleared screen: the pixel at the
  // middle (the field's colour once the movie is drawn there, else 0).
  auto drawnLayer = [&] {
    o3dDeviceContext* context = device->GetImmediateContext();
    context->SetRenderTarget(0, surface);
    context->Clear(1, 0, 1.0f, 0);
    kit->DrawLayer(surface, nullptr, nullptr, ScaleformManager::kScreenLayer, 0.0f, 0.0f, nullptr);
    return PixelOf(screen, 160, 90);
  };
  UIMovieInterface* full = manager->Acquire("Full");
  UIMovieInterface* panel = manager->Acquire("Panel");
  ASSERT_TRUE(full != nullptr && panel != nullptr);
  full->Open();
  panel->Open();
  // No render side: nothing draws the layer, so nobody is on it.
  Frame();
  ASSERT_TRUE(full->IsLoaded());
  EXPECT_FALSE(manager->IsOnScreenLayer(full));
  EXPECT_EQ(drawnLayer(), 0u);
  manager->SetRenderSide(node.get());
  Frame();
  EXPECT_TRUE(manager->IsOnScreenLayer(full));
  EXPECT_TRUE(full->IsDrawnOnScreen());
  EXPECT_FALSE(manager->IsOnScreenLayer(panel)) << "drawn off-screen";
  EXPECT_FALSE(panel->IsDrawnOnScreen());
  // The displayed movie drawn off-screen is listed for the render side to
  // lay its target over the frame; the layer's movie is not.
  EXPECT_EQ(manager->ShownOffscreenViews(), std::vector<UIMovieView*>{panel->View()});
  EXPECT_EQ(manager->ScreenLayerCount(), 1u);
  EXPECT_TRUE(full->View()->DrawingEnabled()) << "captured at its advance";
  EXPECT_EQ(drawnLayer(), kFieldColour);
  // Closed while its movie still shows (it said "UIOpened"): it stays on
  // the layer until the movie says "UIClosed".
  full->SetShown(true);
  full->Close();
  Frame();
  EXPECT_TRUE(manager->IsOnScreenLayer(full));
  full->SetShown(false);
  Frame();
  EXPECT_FALSE(manager->IsOnScreenLayer(full));
  EXPECT_FALSE(full->IsDrawnOnScreen());
  EXPECT_EQ(drawnLayer(), 0u);
  panel->Close();
  Frame();
  EXPECT_TRUE(manager->ShownOffscreenViews().empty()) << "closed: no longer shown";
  // Open again; then the render side goes: the layer is left.
  full->Open();
  Frame();
  EXPECT_TRUE(manager->IsOnScreenLayer(full));
  panel->Open();
  Frame();
  EXPECT_EQ(manager->ShownOffscreenViews().size(), 1u);
  manager->SetRenderSide(nullptr);
  EXPECT_EQ(manager->ScreenLayerCount(), 0u);
  EXPECT_TRUE(manager->ShownOffscreenViews().empty());
  EXPECT_EQ(drawnLayer(), 0u);
  // Back with a side; then the movies are released and go: their views
  // leave the layer and the list before they are destroyed.
  manager->SetRenderSide(node.get());
  Frame();
  EXPECT_TRUE(manager->IsOnScreenLayer(full));
  EXPECT_EQ(manager->ShownOffscreenViews().size(), 1u);
  manager->Release("Full");
  manager->Release("Panel");
  Frame();
  EXPECT_TRUE(manager->ShownOffscreenViews().empty());
  EXPECT_EQ(manager->Find("Full"), nullptr);
  EXPECT_EQ(manager->ScreenLayerCount(), 0u);
  EXPECT_EQ(drawnLayer(), 0u);
  surface->Release();
  screen->Release();
}

// A movie seen only through its texture (the map's label cells) is drawn
// into its target and published like any movie drawn off-screen, but the
// render side never lays it over the frame and it never joins the screen
// layer, whichever size it is shown at; unmarked, it is shown again.
TEST_F(UIMovieTargetsTest, AMovieSeenOnlyThroughItsTextureIsNeverLaidOverTheFrame) {
  UIMovieInterface* full = manager->Acquire("Full");
  UIMovieInterface* panel = manager->Acquire("Panel");
  ASSERT_TRUE(full != nullptr && panel != nullptr);
  manager->SetRenderSide(node.get());
  for (UIMovieInterface* movie : {full, panel}) movie->SetTextureOnly(true);
  full->Open();
  panel->Open();
  Frame();
  ASSERT_TRUE(full->IsLoaded() && panel->IsLoaded());
  EXPECT_TRUE(panel->RenderTexturePublished()) << "still drawn into its target";
  EXPECT_TRUE(manager->ShownOffscreenViews().empty());
  EXPECT_FALSE(manager->IsOnScreenLayer(full));
  EXPECT_FALSE(full->IsDrawnOnScreen());
  EXPECT_EQ(manager->ScreenLayerCount(), 0u);
  for (UIMovieInterface* movie : {full, panel}) movie->SetTextureOnly(false);
  Frame();
  EXPECT_EQ(manager->ShownOffscreenViews(), std::vector<UIMovieView*>{panel->View()});
  EXPECT_TRUE(manager->IsOnScreenLayer(full));
  // Marked again while shown: both leave at the next update.
  for (UIMovieInterface* movie : {full, panel}) movie->SetTextureOnly(true);
  Frame();
  EXPECT_TRUE(manager->ShownOffscreenViews().empty());
  EXPECT_FALSE(manager->IsOnScreenLayer(full));
  EXPECT_TRUE(panel->RenderTexturePublished());
  manager->Release("Full");
  manager->Release("Panel");
  Frame();
}

// Text drawn over an opaque panel leaves the panel opaque in the movie's
// target: the glyph page's clear texels add nothing and take no alpha away,
// so the target laid over the frame shows no boxes around the glyphs. The
// passes after the first find another pass's blend state bound on the
// context, as they do in the game's frame.
TEST_F(UIMovieTargetsTest, TextOverAnOpaquePanelKeepsTheTargetOpaqueAcrossItsGlyphCells) {
  manager->SetRenderSide(node.get());
  UIMovieInterface* movie = manager->Acquire("Label");
  ASSERT_NE(movie, nullptr);
  o3dBlendDesc plain{};
  for (uint8_t& mask : plain.writeMask) mask = 15;
  o3dBlendState* other = device->GetBlendState(plain);
  ASSERT_NE(other, nullptr);
  const uint32_t cellWidth = sui::kGlyphCellWidth * kTextScale, cellHeight = sui::kGlyphCellHeight * kTextScale;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    if (pass > 0) {
      node->SetRedrawAll();
      device->GetImmediateContext()->SetBlendState(other);
    }
    Frame();
    o3dTexture* target = node->TargetOf(movie->View());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Width(), static_cast<uint32_t>(kDisplayWidth));
    // Every pixel of every cell is opaque. A glyph pixel covers kTextScale
    // x kTextScale target pixels; the first of them samples its texel's
    // centre and shows the text's colour where the glyph has a pixel, else
    // the panel's.
    uint32_t clear = 0, wrong = 0, glyphPixels = 0;
    std::string first;
    for (size_t g = 0; g < kLabelText.size(); ++g) {
      const uint8_t* rows = sui::GlyphRows(kLabelText[g]);
      for (uint32_t y = 0; y < cellHeight; ++y) {
        for (uint32_t x = 0; x < cellWidth; ++x) {
          const uint32_t px = static_cast<uint32_t>(kTextX) + static_cast<uint32_t>(g) * cellWidth + x;
          const uint32_t py = static_cast<uint32_t>(kTextY) + y;
          const uint32_t pixel = PixelOf(target, px, py);
          if (pixel >> 24 != 255 && clear++ == 0) {
            first = "(" + std::to_string(px) + ", " + std::to_string(py) + ")";
          }
          if (x % kTextScale != 0 || y % kTextScale != 0) continue;
          const uint32_t gx = x / kTextScale, gy = y / kTextScale;
          const bool set = kLabelText[g] != u' ' && gy < 7 && gx < 5 && (rows[gy] & (0x10u >> gx)) != 0;
          glyphPixels += set ? 1 : 0;
          wrong += pixel != (set ? kTextColour : kFieldColour) ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(clear, 0u) << "cell pixels below full alpha, the first at " << first;
    EXPECT_GT(glyphPixels, 0u);
    EXPECT_EQ(wrong, 0u) << "glyph pixels not in the text's colour or blank ones not in the panel's";
  }
  other->Release();
}

// The first display a renderer draws composes alpha as "over" like every
// later one: a half-clear field over the cleared target leaves its own alpha.
TEST_F(UIMovieTargetsTest, TheFirstDisplayComposesAlphaOverTheClearedTarget) {
  manager->SetRenderSide(node.get());
  UIMovieInterface* movie = manager->Acquire("Veil");
  ASSERT_NE(movie, nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    node->SetRedrawAll();
    Frame();
    const uint32_t pixel = PixelOf(node->TargetOf(movie->View()), 160, 90);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), static_cast<int>(kVeilColour >> 24), 1) << std::hex << pixel;
  }
}

// A half-clear movie laid over the frame keeps its colour: its target holds
// premultiplied colour, which the frame gets as it is, plus the frame's own
// colour by what the movie leaves clear.
TEST_F(UIMovieTargetsTest, AHalfClearMovieLaidOverTheFrameShowsItsColourOverWhatLiesBelow) {
  sd3d::RegisterRendererKernels();
  const o3dxEffectParam* none = nullptr;
  QuadRenderer quads(device, effects, LoadBuiltinEffect(effects, "oFragmentUtils", nullptr, 0, &none));
  ASSERT_NE(quads.Effect(), nullptr);
  node->SetQuadRenderer(&quads);
  manager->SetRenderSide(node.get());
  UIMovieInterface* movie = manager->Acquire("Veil");
  ASSERT_NE(movie, nullptr);
  movie->Open();
  Frame();
  UIMovieView* view = movie->View();
  ASSERT_EQ(manager->ShownOffscreenViews(), std::vector<UIMovieView*>{view});
  o3dTexture* screen = device->CreateTexture(UIRenderNode::kTargetFormat, kDisplayWidth, kDisplayHeight, 1,
                                             UIRenderNode::kTargetFlags, "Screen");
  ASSERT_NE(screen, nullptr);
  o3dSurface* surface = screen->GetSurface(0, 0);
  ASSERT_NE(surface, nullptr);
  auto channel = [](uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); };
  const int alpha = channel(kVeilColour, 24);
  const struct {
    const char* name;
    uint32_t frame;  // ARGB, opaque or clear
  } cases[] = {
      {"a clear frame: the movie's colour and alpha", 0x00000000u},
      {"an opaque frame: the movie over it, still opaque", 0xFF20E040u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    o3dDeviceContext* context = device->GetImmediateContext();
    context->SetRenderTarget(0, surface);
    context->SetViewport(nullptr);
    context->Clear(1, c.frame, 1.0f, 0);
    EXPECT_EQ(node->DrawOnScreen(&view, 1), 1u);
    const uint32_t got = PixelOf(screen, 160, 90);
    for (int shift : {0, 8, 16, 24}) {
      SCOPED_TRACE(::testing::Message() << "bits " << shift << ", pixel " << std::hex << got);
      const int source = shift == 24 ? alpha : (channel(kVeilColour, shift) * alpha + 127) / 255;
      const double want = source + channel(c.frame, shift) * (255 - alpha) / 255.0;
      EXPECT_NEAR(channel(got, shift), want, 1.5);
    }
  }
  device->GetImmediateContext()->SetRenderTarget(0, nullptr);
  surface->Release();
  screen->Release();
  node->SetQuadRenderer(nullptr);
}

}  // namespace
}  // namespace ui_movie_targets_test
