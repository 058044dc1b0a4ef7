// The metrics' gzip beside zlib at level 1 (what node's zlib.gzip({ level: 1 })
// does): median time per body and the size, on a real exposition and on ten
// of it back to back. Built and run by bench/gzip.js.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/metrics.hpp"

#ifdef HOSTPROBE_OLD_ENCODER
namespace old {
std::string gzip(std::string_view data);
}
#endif

namespace {

std::string zlib_gzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the 15-bit window makes zlib write a gzip header and trailer instead of its own
  // wrapper, so the sizes compare like with like.
  deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the stream's settings, so it is asked for after the init; a buffer that
  // large lets the single Z_FINISH call below take the whole body.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Figure {
  double median_us;
  std::size_t bytes;
};

// Runs five untimed calls first, then times each call on its own and returns the median with the
// compressed size from the last call.
Figure measure(const std::function<std::string(std::string_view)>& encode, std::string_view body) {
  // Bodies over 1 MiB get fewer rounds. Both counts are odd, so index rounds / 2 is the exact
  // middle: with 41 rounds, index 20 has 20 times on either side.
  const int rounds = body.size() > (1u << 20) ? 41 : 401;
  std::size_t bytes = 0;
  for (int i = 0; i < 5; ++i) bytes = encode(body).size();
  std::vector<double> times;
  times.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    // The returned string is a temporary that dies at the end of this statement, so each sample
    // includes allocating and freeing the output.
    bytes = encode(body).size();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // Only the middle element has to be in its sorted place, so a full sort is not needed.
  std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
  return {times[rounds / 2], bytes};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s EXPOSITION_FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string real = read.str();
  std::string tenfold;
  for (int i = 0; i < 10; ++i) tenfold += real;

  struct Encoder {
    const char* name;
    std::function<std::string(std::string_view)> encode;
  };
  // The first entry is the baseline for every ratio printed below, so it must stay first.
  const Encoder encoders[] = {
      {"libdeflate 1.14 level 1 (hostprobe)", [](std::string_view d) { return system_info_core::metrics::gzip(d); }},
      {"zlib level 1 (node's zlib.gzip)", zlib_gzip},
#ifdef HOSTPROBE_OLD_ENCODER
      {"hand-written fixed-code encoder", [](std::string_view d) { return old::gzip(d); }},
#endif
  };
  for (const std::string* body : std::initializer_list<const std::string*>{&real, &tenfold}) {
    std::printf("%s body, %zu bytes:\n", body == &real ? "real" : "10x", body->size());
    const Figure base = measure(encoders[0].encode, *body);
    for (const auto& e : encoders) {
      // The baseline's figure is reused, not measured again, so its own row shows exactly 1.00x.
      const Figure f = &e == &encoders[0] ? base : measure(e.encode, *body);
      std::printf("  %-38s median %9.1f us  %8zu bytes  (%.2fx the time, %.2fx the size of libdeflate's)\n", e.name,
                  f.median_us, f.bytes, f.median_us / base.median_us, static_cast<double>(f.bytes) / base.bytes);
    }
  }
  return 0;
}
