// Talking to a server byte by byte, as a slow, hostile or pipelining
// client does: a connection from a chosen loopback address, raw bytes
// out, answers read back with Boost.Beast's parser.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quobs::testing {

struct RawAnswer {
  int status = 0;                             // 0: none came
  std::map<std::string, std::string> fields;  // names in lower case
  std::string body;
  std::string field(const std::string& lower_name) const {
    auto it = fields.find(lower_name);
    return it == fields.end() ? std::string() : it->second;
  }
};

class Wire {
 public:
  // Connects to 127.0.0.1:`port` from `from` (any 127.x.y.z), with a
  // receive buffer of about `receive_buffer` bytes when not 0 (so that
  // what the client has not read is not hidden in a large one). Throws
  // when it cannot.
  explicit Wire(int port, const std::string& from = "127.0.0.1", int receive_buffer = 0);
  ~Wire();
  Wire(const Wire&) = delete;

  // False when the server has closed or reset the connection.
  bool send(std::string_view bytes);
  // Sends `bytes` no faster than `bytes_per_second`, a fiftieth of a
  // second's bytes at a time, each when its time has come, until all have
  // gone or the server answers or closes; how much went, whether the
  // server cut in, and the longest this end took between two pieces (more
  // than a fiftieth of a second when the machine held it up).
  struct Paced {
    size_t sent = 0;
    bool cut = false;
    double longest_pause = 0;  // seconds
  };
  Paced send_paced(std::string_view bytes, double bytes_per_second);
  // The next answer, within `seconds`; status 0 when none came whole.
  // With `bytes_per_second`, read no faster than that.
  RawAnswer answer(double seconds = 10, bool head_only = false, double bytes_per_second = 0);
  // True when the server closes the connection within `seconds`.
  bool closed_within(double seconds);
  // Stops reading, from any thread: an answer() under way returns with
  // what has come.
  void stop_reading();

  // Sends `head`, then `piece` over and over (up to `most` bytes) until
  // the server answers or closes; what it answered, how much went and the
  // most the server's VmRSS grew meanwhile, in bytes.
  struct Streamed {
    RawAnswer answer;
    size_t sent = 0;
    long rss_growth = 0;
  };
  Streamed stream(std::string_view head, std::string_view piece, size_t most, pid_t server);

 private:
  int fd_ = -1;
  std::string pending_;  // bytes read past the last answer
};

// The resident memory of a process, in bytes (VmRSS).
long resident_bytes(pid_t pid);

// A whole request: the method, target, extra field lines ("Name: value")
// and body, with Host and Content-Length.
std::string request(const std::string& method, const std::string& target,
                    const std::vector<std::string>& fields = {}, const std::string& body = {});

}  // namespace quobs::testing
