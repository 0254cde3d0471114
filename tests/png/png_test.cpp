#include "png/png.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/png_read.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::png {
namespace {

namespace fs = std::filesystem;
using testing::read_png;

TEST(Png, IndexedKeepsColourNumbersAndPalette) {
  const int w = 5, h = 3;
  std::vector<uint8_t> pixels(w * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 17 + 3);
  std::array<uint8_t, 768> palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i % 256);
  testing::ScratchDir dir;
  ASSERT_TRUE(write_indexed_png((dir / "i.png").string(), w, h, pixels.data(), palette));

  auto png = read_png(dir / "i.png");
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.width, w);
  EXPECT_EQ(png.height, h);
  EXPECT_EQ(png.pixels, pixels);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(png.palette[i].red, palette[i * 3]) << i;
    ASSERT_EQ(png.palette[i].green, palette[i * 3 + 1]) << i;
    ASSERT_EQ(png.palette[i].blue, palette[i * 3 + 2]) << i;
  }
}

// ARGB words become R, G, B bytes; the alpha byte is kept only when asked.
TEST(Png, ArgbBecomesRgbOrRgba) {
  const int w = 3, h = 2;
  const std::vector<uint32_t> argb = {0x80112233, 0xFF445566, 0x00778899,
                                      0x12AABBCC, 0x34DDEEFF, 0x56010203};
  testing::ScratchDir dir;
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "RGBA" : "RGB");
    const fs::path file = dir / (alpha ? "rgba.png" : "rgb.png");
    ASSERT_TRUE(write_png(file.string(), w, h, argb.data(), nullptr, alpha));
    auto png = read_png(file);
    EXPECT_EQ(png.colour_type, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.width, w);
    EXPECT_EQ(png.height, h);
    std::vector<uint8_t> want;
    for (uint32_t c : argb) {
      for (int shift : {16, 8, 0}) want.push_back(static_cast<uint8_t>(c >> shift));
      if (alpha) want.push_back(static_cast<uint8_t>(c >> 24));
    }
    EXPECT_EQ(png.pixels, want);
  }
}

// Both writers, on a picture of noise (which does not compress) of up to
// 640 x 400.
struct Writer {
  const char* name;
  std::function<bool(const std::string& path, int w, int h, std::string* error)> write;
};

std::vector<Writer> writers() {
  static std::vector<uint8_t> indexed(640 * 400);
  static std::vector<uint32_t> argb(640 * 400);
  std::mt19937 noise(7);
  for (auto& p : indexed) p = static_cast<uint8_t>(noise());
  for (auto& p : argb) p = noise();
  static const std::array<uint8_t, 768> palette{};
  return {
      {"indexed",
       [](const std::string& path, int w, int h, std::string* error) {
         return write_indexed_png(path, w, h, indexed.data(), palette, error);
       }},
      {"rgb", [](const std::string& path, int w, int h,
                 std::string* error) { return write_png(path, w, h, argb.data(), error); }},
  };
}

TEST(Png, FailuresAreReportedWithAReason) {
  testing::ScratchDir dir;
  struct Case {
    const char* what;
    fs::path path;
    int w, h;
  };
  const Case cases[] = {
      {"missing folder", dir / "no-such-folder" / "x.png", 320, 200},
      {"a folder in the way", dir.path(), 320, 200},
      {"no width", dir / "empty.png", 0, 200},
      {"no height", dir / "empty.png", 320, 0},
  };
  for (const Writer& writer : writers()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ", " + c.what);
      std::string error;
      EXPECT_FALSE(writer.write(c.path.string(), c.w, c.h, &error));
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_FALSE(fs::exists(dir / "empty.png"));
}

// A disk that fills up part-way: the writer says so and removes the file it
// began, instead of leaving a truncated picture behind.
TEST(Png, FullDiskLeavesNoPartFile) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    testing::ScratchDir dir;
    const std::string path = (dir / "shot.png").string();
    pid_t pid = ::fork();
    if (pid == 0) {
      // Files may grow to 4096 bytes only; the picture needs many times that.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit lim{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
      std::string error;
      ::_exit(writer.write(path, 320, 200, &error) ? 1 : error.empty() ? 2 : 0);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(path));
    // The same picture fits when the disk has room.
    std::string error;
    EXPECT_TRUE(writer.write(path, 320, 200, &error)) << error;
  }
}

// Only a plain file is removed after a failure. The output here is a pipe
// whose reader leaves after one byte, so the write fails part-way; the
// pipe must still be there afterwards, as a device like /dev/full must.
TEST(Png, FailedWriteToAPipeLeavesThePipe) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    testing::ScratchDir dir;
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    pid_t reader = ::fork();
    if (reader == 0) {
      int fd = ::open(pipe.c_str(), O_RDONLY);
      char byte;
      ::_exit(fd >= 0 && ::read(fd, &byte, 1) == 1 ? 0 : 1);
    }
    // Writing to a pipe without a reader raises SIGPIPE; the write should
    // fail with EPIPE instead.
    auto old = ::signal(SIGPIPE, SIG_IGN);
    std::string error;
    // 640 x 400 of noise is more than a pipe holds, so the writer is still
    // writing when the reader goes.
    EXPECT_FALSE(writer.write(pipe.string(), 640, 400, &error));
    ::signal(SIGPIPE, old);
    int status = -1;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::is_fifo(pipe));
  }
}

}  // namespace
}  // namespace quobs::png
