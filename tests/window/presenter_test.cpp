// Which way the window host tries to show the picture first.
#include "hosts/window/presenter.hpp"

#include <gtest/gtest.h>

namespace quobs::hosts {
namespace {

using Path = PresentPath;
using Chosen = WindowOptions::Presenter;

// Without a GPU device no renderer is tried (none would draw other than in
// software, and trying one loads a GL driver), unless vsync or sharp
// scaling needs it or a path is chosen by hand; with one, the renderer is
// tried and gives way only when it draws in software.
TEST(FirstPresentPath, FollowsTheGpuTheOptionsAndAChoiceByHand) {
  struct Case {
    Chosen chosen;
    WindowOptions::Present present;
    WindowOptions::Scaling scaling;
    bool gpu;
    Path expected;
  };
  using P = WindowOptions::Present;
  using S = WindowOptions::Scaling;
  const Case cases[] = {
      {Chosen::automatic, P::game, S::nearest, false, Path::surface},
      {Chosen::automatic, P::game, S::integer, false, Path::surface},
      {Chosen::automatic, P::game, S::nearest, true, Path::renderer_unless_software},
      {Chosen::automatic, P::vsync, S::nearest, false, Path::renderer},
      {Chosen::automatic, P::game, S::sharp, false, Path::renderer},
      {Chosen::automatic, P::vsync, S::sharp, true, Path::renderer},
      {Chosen::renderer, P::game, S::nearest, false, Path::renderer},
      {Chosen::renderer, P::game, S::nearest, true, Path::renderer},
      {Chosen::surface, P::game, S::nearest, true, Path::surface},
      {Chosen::surface, P::vsync, S::sharp, true, Path::surface},
  };
  for (const Case& c : cases) {
    WindowOptions o;
    o.presenter = c.chosen;
    o.present = c.present;
    o.scaling = c.scaling;
    EXPECT_EQ(first_present_path(o, c.gpu), c.expected)
        << "chosen " << static_cast<int>(c.chosen) << " vsync " << (c.present == P::vsync)
        << " scaling " << static_cast<int>(c.scaling) << " gpu " << c.gpu;
  }
}

}  // namespace
}  // namespace quobs::hosts
