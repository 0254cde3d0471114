#include "board/message.hpp"

#include <httplib.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <cctype>
#include <cstdlib>

namespace quobs::board {

namespace {

std::string_view path_part(std::string_view target) {
  return target.substr(0, std::min(target.find('?'), target.size()));
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An address of the list as the rate limit keys it (the library's
// written form), or nothing when it is not one.
std::optional<std::string> address_in(std::string_view hop) {
  boost::system::error_code ec;
  auto a = boost::asio::ip::make_address(std::string(trimmed(hop)), ec);
  if (ec) return std::nullopt;
  return a.to_string();
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> Request::path() const {
  std::string raw(path_part(target));
  if (raw.empty() || raw[0] != '/') return std::nullopt;
  std::string decoded = httplib::detail::decode_url(raw, false);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::optional<std::string> Request::param(std::string_view name) const {
  const size_t q = target.find('?');
  if (q == std::string::npos) return std::nullopt;
  httplib::Params params;
  httplib::detail::parse_query_text(target.substr(q + 1), params);
  auto it = params.find(std::string(name));
  if (it == params.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string_view> Request::field(std::string_view name) const {
  for (const Field& f : fields)
    if (same_name(f.name, name)) return std::string_view(f.value);
  return std::nullopt;
}

std::vector<std::string_view> Request::fields_named(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const Field& f : fields)
    if (same_name(f.name, name)) out.emplace_back(f.value);
  return out;
}

double Request::accepts(std::string_view coding) const {
  std::optional<double> named, any;
  for (std::string_view line : fields_named("Accept-Encoding")) {
    for (const auto& item : boost::beast::http::ext_list({line.data(), line.size()})) {
      const std::string_view name(item.first.data(), item.first.size());
      double q = 1;
      for (const auto& param : item.second)
        if (same_name(std::string_view(param.first.data(), param.first.size()), "q"))
          q = std::strtod(std::string(param.second).c_str(), nullptr);
      if (same_name(name, coding)) named = q;
      if (name == "*") any = q;
    }
  }
  return named.value_or(any.value_or(0));
}

std::string client_address(const std::string& peer, const std::vector<std::string_view>& forwarded,
                           const std::vector<std::string>& trusted_proxies) {
  auto trusted = [&](const std::string& a) {
    return std::find(trusted_proxies.begin(), trusted_proxies.end(), a) != trusted_proxies.end();
  };
  if (forwarded.empty() || !trusted(peer)) return peer;
  // One list over all the lines, in order; each proxy appends the address
  // it saw, so the client is the last hop that is not one of ours.
  std::vector<std::string_view> hops;
  for (std::string_view line : forwarded) {
    for (size_t pos = 0;;) {
      const size_t comma = line.find(',', pos);
      hops.push_back(line.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
      if (comma == std::string_view::npos) break;
      pos = comma + 1;
    }
  }
  std::string last = peer;
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    std::optional<std::string> a = address_in(*it);
    // A hop that is no address was written by no proxy of ours: whatever
    // stands before it is the client's own claim.
    if (!a) return last;
    last = *a;
    if (!trusted(*a)) return *a;
  }
  return last;
}

}  // namespace quobs::board
