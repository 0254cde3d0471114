// A request and its answer as the board's handlers see them, apart from
// the HTTP library that reads and writes them on the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quobs::board {

struct Field {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::vector<Field> fields;
  std::string body;    // after its Content-Encoding is undone
  std::string peer;    // the address of the connection
  std::string client;  // the address the limits count: the peer, or the hop a trusted proxy names

  // The path, percent-decoded; nothing when it cannot be decoded or holds a
  // NUL (such a path names no file and no route).
  std::optional<std::string> path() const;
  // The value of the query parameter `name`, decoded; nothing when absent.
  std::optional<std::string> param(std::string_view name) const;
  // The first value of a field (names compare without case), or nothing.
  std::optional<std::string_view> field(std::string_view name) const;
  // The values of every line of a field, in order.
  std::vector<std::string_view> fields_named(std::string_view name) const;
  // How much the client takes a content coding: its q value in
  // Accept-Encoding (every line of it as one list; `*` for any coding not
  // named), 0 when it is not taken.
  double accepts(std::string_view coding) const;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<Field> fields;
  bool close = false;     // close the connection after it
  double replay_ms = -1;  // for the log line: the replay's CPU time, if there was one

  Response& set(std::string name, std::string value) {
    fields.push_back({std::move(name), std::move(value)});
    return *this;
  }
};

bool same_name(std::string_view a, std::string_view b);

// The address a request comes from: `peer`, unless `peer` is one of the
// trusted proxies; then the last address of the X-Forwarded-For list
// (every line of it, in order, as one list) that is not a trusted proxy
// itself. A list that cannot be read counts as the peer.
std::string client_address(const std::string& peer, const std::vector<std::string_view>& forwarded,
                           const std::vector<std::string>& trusted_proxies);

}  // namespace quobs::board
