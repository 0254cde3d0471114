#include "hosts/web/key_map.hpp"

#include "hosts/common/keys.hpp"

namespace quobs::hosts {

KeyAction map_dom_key(std::string_view key, bool ctrl, bool alt, bool meta) {
  KeyAction a;
  if (key == "Enter" && alt && !ctrl && !meta) {
    a.kind = KeyAction::Kind::fullscreen;
    a.prevent_default = true;
    return a;
  }
  // Alt, Ctrl and Meta combinations are the browser's and the system's
  // (Alt+Left goes back); Ctrl+Alt is AltGr on many layouts and types.
  bool alt_gr = ctrl && alt && !meta;
  if ((ctrl || alt || meta) && !alt_gr) return a;
  struct Named {
    std::string_view name;
    pc::Key key;
  };
  static constexpr Named kNamed[] = {
      {"Escape", pc::keys::escape},       {"Enter", pc::keys::enter},
      {"Backspace", pc::keys::backspace}, {"ArrowLeft", pc::keys::left},
      {"ArrowRight", pc::keys::right},    {"ArrowUp", pc::keys::up},
      {"ArrowDown", pc::keys::down},
  };
  for (const Named& n : kNamed) {
    if (key == n.name) {
      a.kind = KeyAction::Kind::game;
      a.key = n.key;
      a.prevent_default = true;
      return a;
    }
  }
  if (key.size() == 1) {
    pc::Key k = typed_key(key[0]);
    if (k.ascii != 0) {
      a.kind = KeyAction::Kind::game;
      a.key = k;
      a.prevent_default = true;
    }
  }
  return a;
}

}  // namespace quobs::hosts
