#include "recording/folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::recording {
namespace {

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"cwd", "bin", "bin/data", "share"}) fs::create_directories(root_ / d);
    in_.cwd = root_ / "cwd";
    in_.exe_dir = root_ / "bin";
    in_.installed_dir = root_ / "share";
  }
  void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  testing::ScratchDir scratch_{"zavid-folders"};
  const fs::path& root_ = scratch_.path();
  FolderInputs in_;
};

TEST_F(Folders, DataFolderLookupOrder) {
  // Nothing anywhere: the installed folder.
  EXPECT_EQ(find_data_dir(in_), root_ / "share");
  // The build tree's data beside the executable.
  touch(root_ / "bin/data/menu.qob");
  EXPECT_EQ(find_data_dir(in_), root_ / "bin/data");
  // The current directory with the menu file, in any case.
  touch(root_ / "cwd/MENU.QOB");
  EXPECT_EQ(find_data_dir(in_), root_ / "cwd");
  // --data wins over everything.
  in_.data_option = (root_ / "elsewhere").string();
  EXPECT_EQ(find_data_dir(in_), root_ / "elsewhere");
}

TEST_F(Folders, InstalledDataIsFoundBesideTheExecutableWhateverThePrefix) {
  const fs::path compiled_in = installed_data_dir({});
  EXPECT_TRUE(compiled_in.is_absolute()) << compiled_in;
  // Nothing installed beside bin: the folder compiled in.
  EXPECT_EQ(installed_data_dir(root_ / "bin"), compiled_in);
  fs::create_directories(root_ / "share/zavid");
  touch(root_ / "share/zavid/menu.qob");
  EXPECT_EQ(installed_data_dir(root_ / "bin"), root_ / "share/zavid");
}

TEST_F(Folders, AFolderNamedLikeTheMenuFileDoesNotCount) {
  fs::create_directories(root_ / "cwd/menu.qob");
  EXPECT_FALSE(folder_has_file(root_ / "cwd", "menu.qob"));
  EXPECT_EQ(find_data_dir(in_), root_ / "share");
}

TEST_F(Folders, SaveFolderIsTheDataFolderWhenWritable) {
  EXPECT_EQ(find_save_dir(root_ / "cwd", (root_ / "xdg").c_str(), "/nohome"), root_ / "cwd");
  EXPECT_TRUE(fs::is_empty(root_ / "cwd"));  // the write test leaves nothing behind
}

TEST_F(Folders, SaveFolderFallsBackToXdgThenHomeAndIsCreated) {
  // No file can be made in /proc, not even by root.
  const fs::path read_only = "/proc";
  ASSERT_FALSE(folder_writable(read_only));
  fs::path xdg = root_ / "xdg";
  EXPECT_EQ(find_save_dir(read_only, xdg.c_str(), "/nohome"), xdg / "zavid");
  EXPECT_TRUE(fs::is_directory(xdg / "zavid"));
  fs::path home = root_ / "home";
  EXPECT_EQ(find_save_dir(read_only, "", home.c_str()), home / ".local/share/zavid");
  EXPECT_TRUE(fs::is_directory(home / ".local/share/zavid"));
}

TEST_F(Folders, ScreenshotsGoToThePicturesFolder) {
  const fs::path home = root_ / "home", save = root_ / "save";
  const std::string h = home.string();
  // No pictures folder at all: the save folder.
  EXPECT_EQ(find_pictures_dir(nullptr, nullptr, h.c_str(), save), save);
  // ~/Pictures once it exists.
  fs::create_directories(home / "Pictures");
  EXPECT_EQ(find_pictures_dir(nullptr, nullptr, h.c_str(), save), home / "Pictures");
  // The user's own folder from user-dirs.dirs, when it exists.
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Bilder");
  std::ofstream(home / ".config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(find_pictures_dir(nullptr, nullptr, h.c_str(), save), home / "Bilder");
  // A relative or empty $XDG_PICTURES_DIR is ignored; an absolute one wins.
  EXPECT_EQ(find_pictures_dir("", nullptr, h.c_str(), save), home / "Bilder");
  EXPECT_EQ(find_pictures_dir("shots", nullptr, h.c_str(), save), home / "Bilder");
  EXPECT_EQ(find_pictures_dir("/srv/shots", nullptr, h.c_str(), save), "/srv/shots");
  // user-dirs.dirs naming a folder that is not there: ~/Pictures.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  EXPECT_EQ(find_pictures_dir(nullptr, nullptr, h.c_str(), save), home / "Pictures");
}

}  // namespace
}  // namespace quobs::recording
