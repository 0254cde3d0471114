// Web addresses for the online table, apart from the HTTP client so that
// the browser build's option reading has them too.
#include <algorithm>
#include <cctype>

#include "app/command/board.hpp"
#include "app/command/options.hpp"

namespace quobs::app {

namespace {

// The bytes go through unsigned char because std::tolower is undefined for a negative char, which
// a byte above 127 may be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool plain_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

}  // namespace

bool is_web_address(std::string_view text) {
  // Eight characters hold the longer of the two prefixes, so a long text is not copied whole; a
  // shorter one is taken as it is.
  std::string head = lower(text.substr(0, 8));
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

std::optional<WebAddress> parse_web_address(std::string_view text) {
  if (!is_web_address(text)) return std::nullopt;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127)
      return std::nullopt;
  size_t scheme_end = text.find("://");
  std::string scheme = lower(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 3);
  size_t auth_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view path = auth_end == std::string_view::npos ? "" : rest.substr(auth_end);
  // An '@' before the path would mean a user name or password in the address.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority, port;
  if (authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
        return std::nullopt;
  } else {
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), plain_host_char))
      return std::nullopt;
  }
  WebAddress a;
  a.origin = scheme + "://" + std::string(host);
  if (authority.find(':', host.size()) != std::string_view::npos) {
    auto n = recording::parse_number<int>(port);
    if (!n || *n < 1 || *n > 65535) return std::nullopt;
    a.origin += ":" + std::to_string(*n);
  }
  if (!path.empty() && path.front() != '/') path = "";  // "?q" or "#f" straight after the host
  a.path = std::string(path);
  if (size_t hash = a.path.find('#'); hash != std::string::npos) a.path.resize(hash);
  return a;
}

std::optional<BoardUrl> parse_board_url(std::string_view text) {
  // Tested before the parsing, which would keep a query in the path and quietly cut a fragment
  // off.
  if (text.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::optional<WebAddress> a = parse_web_address(text);
  if (!a) return std::nullopt;
  while (!a->path.empty() && a->path.back() == '/') a->path.pop_back();
  return BoardUrl{*a, std::string(text)};
}

}  // namespace quobs::app
