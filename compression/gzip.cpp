#include "compression/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace quobs::compression {

namespace {

// zlib takes lengths as uInt: the input in pieces no larger.
constexpr size_t kPiece = 1u << 30;

// Gives zlib the next piece of `in` once it has taken the last one, and
// room for a bufferful out; `fed` counts the bytes handed over so far.
void next_turn(z_stream& z, std::string_view in, size_t& fed, char* buf, size_t room) {
  if (z.avail_in == 0 && fed < in.size()) {
    const size_t n = std::min(kPiece, in.size() - fed);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
    z.avail_in = static_cast<uInt>(n);
    fed += n;
  }
  z.next_out = reinterpret_cast<Bytef*>(buf);
  z.avail_out = static_cast<uInt>(room);
}

}  // namespace

Inflated gunzip(std::string_view in, size_t limit, std::string& out) {
  out.clear();
  // The last member's trailer gives its length (modulo 2^32): room for
  // that much, within the bound, saves moving the output as it grows.
  if (in.size() >= 18) {
    const auto* t = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
    const size_t told = t[0] | (t[1] << 8) | (t[2] << 16) | (size_t{t[3]} << 24);
    out.reserve(std::min(told, limit));
  }
  z_stream z{};
  // 16 + window bits: gzip wrapping only.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  Inflated result = Inflated::corrupt;
  size_t fed = 0;
  char buf[65536];
  for (;;) {
    next_turn(z, in, fed, buf, sizeof buf);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t made = sizeof buf - z.avail_out;
    if (out.size() + made > limit) {
      result = Inflated::too_large;
      break;
    }
    out.append(buf, made);
    if (rc == Z_STREAM_END) {
      // Another member may follow; nothing else may.
      if (z.avail_in == 0 && fed == in.size()) {
        result = Inflated::ok;
        break;
      }
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size()) break;  // ends early
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  return result;
}

std::string gzip(std::string_view in, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
  std::string out;
  size_t fed = 0;
  char buf[65536];
  int rc = Z_OK;
  do {
    next_turn(z, in, fed, buf, sizeof buf);
    rc = deflate(&z, fed == in.size() ? Z_FINISH : Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc != Z_STREAM_END && rc != Z_STREAM_ERROR);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip failed");
  return out;
}

bool starts_as_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace quobs::compression
