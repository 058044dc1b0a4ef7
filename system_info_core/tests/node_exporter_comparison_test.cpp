// Each collector on node_exporter's fixture tree beside what node_exporter
// 1.5.0 exposes for the same tree (fixtures/node_exporter/expected, see its
// ORIGIN): the same families with the same help, type, label sets and values.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "collection_support.hpp"
#include "platform/inet_diag.hpp"
#include "system_info_core/metrics.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;

struct Exposed {
  std::string help, type;
  std::map<std::string, std::string> samples;  // labels as written, sorted → value
};
using Exposition = std::map<std::string, Exposed>;

// Label pairs sorted by name, so the order each exporter writes them in does not matter.
std::string sorted_labels(const std::string& inner) {
  std::vector<std::string> pairs;
  std::string cur;
  bool quoted = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (quoted && c == '\\' && i + 1 < inner.size()) {
      cur += c;
      cur += inner[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      pairs.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) pairs.push_back(cur);
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& p : pairs) {
    if (!out.empty()) out.push_back(',');
    out.append(p);
  }
  return out;
}

// `a="x",b="y"` → `a,b`: a live family's label values (the machine's time
// zone) differ from where the expected output was made.
std::string label_names(const std::string& labels) {
  std::string out;
  bool quoted = false, in_name = true;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const char c = labels[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '=')
      in_name = false;
    else if (c == ',') {
      out.push_back(',');
      in_name = true;
    } else if (in_name)
      out.push_back(c);
  }
  return out;
}

Exposition parse_exposition(const std::string& text) {
  Exposition out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
      const std::string rest = line.substr(7);
      const std::size_t sp = rest.find(' ');
      auto& f = out[rest.substr(0, sp)];
      (line[2] == 'H' ? f.help : f.type) = sp == std::string::npos ? "" : rest.substr(sp + 1);
      continue;
    }
    const std::size_t brace = line.find('{');
    const std::size_t last_space = line.rfind(' ');
    std::string name, labels;
    if (brace != std::string::npos && brace < last_space) {
      name = line.substr(0, brace);
      labels = sorted_labels(line.substr(brace + 1, line.rfind('}') - brace - 1));
    } else {
      name = line.substr(0, last_space);
    }
    out[name].samples[labels] = line.substr(last_space + 1);
  }
  return out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// node_exporter computes in doubles (14.036781 arrives as 14.036781000000001);
// ours are exact decimals, so a few units in the last place apart.
bool same_value(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  char* end_a = nullptr;
  char* end_b = nullptr;
  const double a = std::strtod(ours.c_str(), &end_a);
  const double b = std::strtod(theirs.c_str(), &end_b);
  if (*end_a != '\0' || *end_b != '\0') return false;
  return std::fabs(a - b) <= 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
}

struct Collector {
  const char* name;
  // Families read from the running system whatever the root: compared in
  // everything but their values and label values.
  std::set<std::string> live;
};

const Collector kCollectors[] = {
    {"netstat", {}},
    {"sockstat", {}},
    {"softnet", {}},
    {"arp", {}},
    {"conntrack", {}},
    {"udp_queues", {}},
    {"vmstat", {}},
    {"entropy", {}},
    {"filefd", {}},
    {"pressure", {}},
    {"schedstat", {}},
    {"time", {"node_time_seconds", "node_time_zone_offset_seconds"}},
    {"timex",
     {"node_timex_estimated_error_seconds", "node_timex_frequency_adjustment_ratio", "node_timex_loop_time_constant",
      "node_timex_maxerror_seconds", "node_timex_offset_seconds", "node_timex_pps_calibration_total",
      "node_timex_pps_error_total", "node_timex_pps_frequency_hertz", "node_timex_pps_jitter_seconds",
      "node_timex_pps_jitter_total", "node_timex_pps_shift_seconds", "node_timex_pps_stability_exceeded_total",
      "node_timex_pps_stability_hertz", "node_timex_status", "node_timex_sync_status", "node_timex_tai_offset_seconds",
      "node_timex_tick_seconds"}},
    {"processes", {}},
    {"interrupts", {}},
};

// A collector's families, run from the table: those with samples, as the
// table writes no other, nor does node_exporter, and without the scrape's
// node_scrape_collector_* (compared apart). Whether it succeeded must be
// what node_exporter's node_scrape_collector_success in `dir` says.
std::vector<Family> collected(const Collector& c, const system_info_core::Root& root, const std::string& dir) {
  auto got = test_support::run_collector(root, c.name);
  std::string success = read_text(dir + "/" + c.name + ".success");
  while (!success.empty() && success.back() == '\n') success.pop_back();
  EXPECT_EQ(got.outcomes.size(), 1u);
  const bool ok = !got.outcomes.empty() && got.outcomes[0].success;
  EXPECT_EQ(ok ? "1" : "0", success) << "node_scrape_collector_success";
  std::erase_if(got.families, [](const Family& f) { return f.name.starts_with("node_scrape_collector_"); });
  return std::move(got.families);
}

bool have_node_exporter() {
  return std::system("command -v prometheus-node-exporter >/dev/null && command -v curl >/dev/null") == 0;
}

// node_exporter's output for each collector of the table on `tree` ("" for
// this fixture tree), written into `out`.
void run_node_exporter(const std::string& tree, const test_support::TempTree& out,
                       std::initializer_list<const char*> extra = {}) {
  std::string command = (tree.empty() ? "" : "TREE='" + tree + "' ") + "OUT='" + out.path("/") + "' '" +
                        std::string(HOSTPROBE_FIXTURES) + "/node_exporter/regenerate-expected.sh'";
  for (const Collector& c : kCollectors) command.append(" ").append(c.name);
  for (const char* name : extra) command.append(" ").append(name);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Ours beside node_exporter's output for the fixture tree, read from `dir`.
void compare_with(const std::string& dir) {
  const auto root = test_support::fixture_root("node_exporter");
  for (const Collector& c : kCollectors) {
    SCOPED_TRACE(std::string(c.name) + " beside " + dir);
    const Exposition ours = parse_exposition(exposition(collected(c, root, dir), false));
    const Exposition theirs = parse_exposition(read_text(dir + "/" + c.name + ".prom"));
    std::set<std::string> our_names, their_names;
    for (const auto& [n, _] : ours) our_names.insert(n);
    for (const auto& [n, _] : theirs) their_names.insert(n);
    EXPECT_EQ(our_names, their_names);
    for (const auto& [name, t] : theirs) {
      const auto found = ours.find(name);
      if (found == ours.end()) continue;
      const Exposed& o = found->second;
      EXPECT_EQ(o.help, t.help) << name;
      EXPECT_EQ(o.type, t.type) << name;
      const bool live = c.live.count(name) != 0;
      std::set<std::string> our_series, their_series;
      for (const auto& [labels, _] : o.samples) our_series.insert(live ? label_names(labels) : labels);
      for (const auto& [labels, _] : t.samples) their_series.insert(live ? label_names(labels) : labels);
      EXPECT_EQ(our_series, their_series) << name;
      if (live) continue;
      for (const auto& [labels, value] : t.samples) {
        const auto ov = o.samples.find(labels);
        if (ov != o.samples.end()) {
          EXPECT_TRUE(same_value(ov->second, value))
              << name << "{" << labels << "}: ours " << ov->second << ", node_exporter " << value;
        }
      }
    }
  }
}

TEST(NodeExporterFixture, WhatNodeExporterWroteForTheTree) {
  compare_with(std::string(HOSTPROBE_FIXTURES) + "/node_exporter/expected");
}

// The same beside node_exporter run now, where it is installed (.ci/run
// installs Debian's), so the checked-in output cannot drift from it.
TEST(NodeExporterFixture, NodeExporterRunOnTheTree) {
  if (!have_node_exporter()) GTEST_SKIP() << "prometheus-node-exporter or curl is not installed";
  test_support::TempTree out;
  run_node_exporter("", out);
  compare_with(out.path("/"));
}

// On this machine, beside node_exporter reading it a moment before: the same
// families with the same help, types and label names. Values and series move
// between the two readings, so they are left to the fixture.
TEST(NodeExporterLive, TheSameFamiliesOnThisMachine) {
  if (!have_node_exporter()) GTEST_SKIP() << "prometheus-node-exporter or curl is not installed";
  test_support::TempTree out;
  run_node_exporter("/", out, {"tcpstat"});
  struct Shape {
    std::string help, type;
    std::set<std::string> label_names;
    bool operator==(const Shape&) const = default;
  };
  auto shapes = [](const Exposition& e) {
    std::map<std::string, Shape> out;
    for (const auto& [name, f] : e) {
      Shape s{f.help, f.type, {}};
      for (const auto& [labels, _] : f.samples) s.label_names.insert(label_names(labels));
      out[name] = s;
    }
    return out;
  };
  std::vector<Collector> all(std::begin(kCollectors), std::end(kCollectors));
  // tcpstat asks sock_diag, which a user-mode emulator does not pass on; there
  // it is left out, where node_exporter, run natively beside it, still has it.
  if (system_info_core::platform::read_inet_diag_tcp(AF_INET))
    all.push_back({"tcpstat", {}});
  else
    std::cerr << "tcpstat left out: sock_diag is not available to this process\n";
  for (const Collector& c : all) {
    SCOPED_TRACE(c.name);
    const auto ours =
        shapes(parse_exposition(exposition(collected(c, system_info_core::Root(), out.path("/")), false)));
    const auto theirs = shapes(parse_exposition(read_text(out.path("/") + c.name + ".prom")));
    // The ARP table may empty or fill between the two readings, and a family
    // without series is not written.
    const std::set<std::string> may_come_and_go = {"node_arp_entries"};
    std::set<std::string> our_names, their_names;
    for (const auto& [n, _] : ours)
      if (!may_come_and_go.count(n)) our_names.insert(n);
    for (const auto& [n, _] : theirs)
      if (!may_come_and_go.count(n)) their_names.insert(n);
    EXPECT_EQ(our_names, their_names);
    for (const auto& [name, t] : theirs) {
      const auto o = ours.find(name);
      if (o == ours.end()) continue;
      EXPECT_EQ(o->second.help, t.help) << name;
      EXPECT_EQ(o->second.type, t.type) << name;
      EXPECT_EQ(o->second.label_names, t.label_names) << name;
    }
  }
}

}  // namespace
