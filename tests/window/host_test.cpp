// The SDL host driven through SDL's own event queue, on SDL's offscreen
// video driver and dummy audio driver, so no display is needed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/sdl_host.hpp"
#include "pc/pc.hpp"
#include "pc/vga.hpp"

namespace quobs::hosts {
namespace {

namespace fs = std::filesystem;

class SdlHostTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir_ = fs::temp_directory_path() / ("sdl_host_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    options_.screenshot_dir = dir_.string();
    try {
      host_ = std::make_unique<SdlHost>(options_);
    } catch (const std::runtime_error& e) {
      GTEST_FAIL() << "no offscreen SDL video: " << e.what();
    }
    pc_ = std::make_unique<pc::Pc>(*host_, pc::Dos(dir_, dir_));
    pc_->set_video_mode(pc::VideoMode::vga13);
    window_ = SDL_GetWindowFromID(1);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    pc_.reset();
    host_.reset();
    fs::remove_all(dir_);
  }

  void push_key(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window_);
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  void push_window_event(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window_);
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  // Gives the window its focus back from another thread while the host
  // holds the game for the focus loss.
  static std::thread focus_back_after_300ms() {
    return std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      SDL_PushEvent(&e);
    });
  }
  void push_mouse(uint32_t type, int x, int y, uint8_t button = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = SDL_GetWindowID(window_);
      e.motion.x = x, e.motion.y = y;
    } else {
      e.button.windowID = SDL_GetWindowID(window_);
      e.button.x = x, e.button.y = y, e.button.button = button;
    }
    SDL_PushEvent(&e);
  }
  // All keys the game would read now, as "ascii/scan" pairs.
  std::string read_keys() {
    std::string all;
    for (std::string k = pc_->read_key(); !k.empty(); k = pc_->read_key()) {
      if (!all.empty()) all += " ";
      all += k[0] == '\0' ? "0/" + std::to_string(static_cast<uint8_t>(k[1]))
                          : std::to_string(static_cast<uint8_t>(k[0]));
    }
    return all;
  }
  // The game reads the mouse once per moment of its time: a keyboard read
  // passes a millisecond first.
  pc::MouseRegs read_mouse() {
    pc_->key_waiting();
    pc::MouseRegs r;
    r.ax = pc::mouse_fn::read;
    pc_->int33(r);
    return r;
  }

  fs::path dir_;
  WindowOptions options_;
  std::unique_ptr<SdlHost> host_;
  std::unique_ptr<pc::Pc> pc_;
  SDL_Window* window_ = nullptr;
};

TEST_F(SdlHostTest, KeysReachTheGameAndShortcutsDoNot) {
  push_key(SDLK_ESCAPE);
  push_key(SDLK_RETURN, KMOD_LALT);  // fullscreen, not a key
  push_key(SDLK_RETURN);
  push_key(SDLK_BACKSPACE);
  push_key(SDLK_LEFT);
  push_key(SDLK_RIGHT);
  push_key(SDLK_UP);
  push_key(SDLK_DOWN);
  push_key(SDLK_F11);            // mute
  push_key(SDLK_m, KMOD_LCTRL);  // mute again
  push_key(SDLK_a);              // letters come as text, not as key presses
  push_text("aZ 1{\x7f");        // DEL is not printable
  EXPECT_EQ(read_keys(), "27 13 8 0/75 0/77 0/72 0/80 97 90 32 49 123");
  EXPECT_TRUE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  push_key(SDLK_KP_ENTER, KMOD_RALT);
  EXPECT_EQ(read_keys(), "");
  EXPECT_FALSE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(SdlHostTest, PointerMapsThroughThePictureAndClicksAreNotLost) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  ASSERT_GT(w, 0);
  // The picture fills the 4:3 window: its centre is the screen's centre.
  push_mouse(SDL_MOUSEMOTION, w / 2, h / 2);
  pc::MouseRegs m = read_mouse();
  EXPECT_EQ(m.cx, 320);  // driver units: half pixels
  EXPECT_EQ(m.dx, 100);
  EXPECT_EQ(m.bx, 0);
  // Far outside the window: clamped to the last pixel.
  push_mouse(SDL_MOUSEMOTION, w * 3, h * 3);
  m = read_mouse();
  EXPECT_EQ(m.cx, 638);
  EXPECT_EQ(m.dx, 199);
  // A click whose press and release both come before the game looks is
  // still seen once, then the button reads released.
  push_mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_LEFT);
  push_mouse(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_LEFT);
  m = read_mouse();
  EXPECT_EQ(m.bx, 1);
  EXPECT_EQ(m.cx, 0);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(read_mouse().bx, 0);
  // Held buttons: right is 2, middle is 4.
  push_mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT);
  push_mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_MIDDLE);
  EXPECT_EQ(read_mouse().bx, 6);
  EXPECT_EQ(read_mouse().bx, 6);
}

TEST_F(SdlHostTest, LosingFocusStopsTheClock) {
  double before = host_->now();
  push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  std::thread back = focus_back_after_300ms();
  auto real_start = std::chrono::steady_clock::now();
  host_->mouse_polled(*pc_);  // held here until focus returns
  double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();
  double game = host_->now() - before;
  back.join();
  EXPECT_GE(real, 0.25);
  // The game's time went on only for the moments around the pause.
  EXPECT_LT(game, real - 0.2);
}

TEST_F(SdlHostTest, ClosingTheWindowEndsTheRun) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_THROW(host_->keyboard_polled(*pc_), pc::StopRun);
}

TEST_F(SdlHostTest, ScreenshotIsAPngOfThePictureAsShown) {
  for (int i = 0; i < pc::kFrameBytes; ++i) pc_->vram[i] = static_cast<uint8_t>(i % 320 / 20);
  host_->request_screenshot();
  pc_->wait_retrace_bit(false);
  pc_->wait_retrace_bit(true);  // presents
  std::string path = host_->last_screenshot();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).parent_path(), dir_);
  std::string leaf = fs::path(path).filename().string();
  EXPECT_EQ(leaf.rfind("quobs-", 0), 0u) << leaf;
  EXPECT_EQ(leaf.size(), std::string("quobs-YYYYMMDD-HHMMSS.png").size()) << leaf;
  // The PNG header: signature, then the IHDR with width and height.
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(in.gcount(), 24);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
  auto be32 = [&](int at) {
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  EXPECT_EQ(be32(16), w);  // a 4:3 window is all picture
  EXPECT_EQ(be32(20), h);
}

// Pixels of a PNG as 0xAARRGGBB, with its size.
std::vector<uint32_t> read_png(const std::string& path, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
  w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  return px;
}

// While the game is held for focus loss the window says so over the
// picture; F12 then writes the picture as shown (with the notice) and the
// PC's own 320 x 200 picture (without it, as video memory holds it).
TEST_F(SdlHostTest, PausedPictureSaysSoAndScreenshotsKeepBothPictures) {
  pc_->vram.fill(0);  // black
  push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  push_key(SDLK_F12);
  std::thread back = focus_back_after_300ms();
  host_->keyboard_polled(*pc_);  // held here until focus returns
  back.join();
  ASSERT_FALSE(host_->last_screenshot().empty());
  ASSERT_FALSE(host_->last_native_screenshot().empty());
  int w = 0, h = 0;
  auto shown = read_png(host_->last_screenshot(), w, h);
  ASSERT_FALSE(shown.empty());
  int lit = 0;
  for (uint32_t p : shown) lit += (p & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_GT(lit, w * h / 1000) << "no notice over the picture";
  auto native = read_png(host_->last_native_screenshot(), w, h);
  ASSERT_EQ(w, pc::kScreenWidth);
  ASSERT_EQ(h, pc::kScreenHeight);
  for (uint32_t p : native) ASSERT_EQ(p & 0xFFFFFF, 0u);
  EXPECT_TRUE(std::all_of(pc_->vram.begin(), pc_->vram.end(), [](uint8_t v) { return v == 0; }));
}

// Only rows that changed are drawn again, so every kind of change must
// reach the window: new pixels in one row, a colour changed in the DAC, a
// DAC rewritten with the same colours (nothing to draw), and a colour that
// shows only in one row.
TEST_F(SdlHostTest, EveryChangeOfThePictureReachesTheWindow) {
  std::array<uint8_t, 768> dac = pc::default_vga_palette();
  auto shown_after = [&](const char* what) {
    SCOPED_TRACE(what);
    host_->request_screenshot();
    pc_->wait_retrace_bit(false);
    pc_->wait_retrace_bit(true);  // presents
    int w = 0, h = 0;
    auto shown = read_png(host_->last_screenshot(), w, h);
    EXPECT_EQ(w % pc::kScreenWidth, 0);
    return std::pair{shown, w};
  };
  // The colour the window shows at screen pixel (x, y).
  auto at = [&](const std::pair<std::vector<uint32_t>, int>& s, int x, int y) {
    int w = s.second, h = static_cast<int>(s.first.size()) / std::max(w, 1);
    return s.first[static_cast<size_t>(y * h / pc::kScreenHeight) * w + x * w / pc::kScreenWidth] &
           0xFFFFFF;
  };
  auto rgb = [&](int index) {
    return uint32_t{pc::widen_dac(dac[index * 3])} << 16 |
           uint32_t{pc::widen_dac(dac[index * 3 + 1])} << 8 | pc::widen_dac(dac[index * 3 + 2]);
  };
  pc_->replace_dac(dac);
  pc_->vram.fill(1);
  auto s = shown_after("first picture");
  EXPECT_EQ(at(s, 10, 10), rgb(1));
  for (int x = 0; x < pc::kScreenWidth; ++x) pc_->vram[100 * pc::kScreenWidth + x] = 2;
  s = shown_after("one row");
  EXPECT_EQ(at(s, 10, 100), rgb(2));
  EXPECT_EQ(at(s, 10, 99), rgb(1));
  dac[1 * 3] = 63, dac[1 * 3 + 1] = 0, dac[1 * 3 + 2] = 0;
  pc_->replace_dac(dac);
  s = shown_after("colour 1 changed");
  EXPECT_EQ(at(s, 10, 10), 0xFF0000u);
  EXPECT_EQ(at(s, 10, 100), rgb(2));
  pc_->replace_dac(dac);
  s = shown_after("the same colours again");
  EXPECT_EQ(at(s, 10, 10), 0xFF0000u);
  dac[2 * 3] = 0, dac[2 * 3 + 1] = 0, dac[2 * 3 + 2] = 63;
  pc_->replace_dac(dac);
  s = shown_after("colour 2 changed, shown in one row");
  EXPECT_EQ(at(s, 10, 100), 0x0000FFu);
  EXPECT_EQ(at(s, 10, 10), 0xFF0000u);
}

}  // namespace
}  // namespace quobs::hosts
