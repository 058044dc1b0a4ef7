#pragma once

// The host's figures as Prometheus metric families, under node_exporter's
// names, labels and units, so that dashboards and alerts written for it work
// unchanged. Values are decimal text, exact: kernel counters run past 2^53
// and seconds counted in clock ticks are exact decimals, neither of which a
// double carries.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::metrics {

enum class Type { counter, gauge };

struct Sample {
  std::vector<std::string> labels;  // in the order of the family's label names
  std::string value;
};

struct Family {
  std::string name;  // counters end in _total, as in the text format
  std::string help;
  Type type = Type::gauge;
  std::vector<std::string> label_names;
  std::vector<Sample> samples;
};

// Every family of the cpu, cpufreq, diskstats, filesystem, loadavg, meminfo,
// netdev, os, stat and uname collectors. File-system figures come through the
// process's statvfs pool with the disk report's deadline: a file system that
// does not answer in time is listed with device_error 1 and no sizes.
std::vector<Family> collect_host_metrics(const Root& root = Root::system());

// The exposition text: the Prometheus text format 0.0.4, or OpenMetrics 1.0
// (counter families named without _total, and # EOF). Label values are
// escaped as the formats require (backslash, double quote, line feed), each
// byte that is not part of valid UTF-8 first turned into the text \xhh. A
// sample whose label set, so written, repeats an earlier one of its family
// is left out.
std::string exposition(const std::vector<Family>& families, bool open_metrics);

// Both formats at once, as exposition writes them: a scrape sharing a
// collection may want the other one, and the sample lines, the same in both,
// are written once.
struct Expositions {
  std::string text;
  std::string open_metrics;
  std::size_t duplicates_dropped = 0;  // samples left out as repeating a label set
};
Expositions expositions(const std::vector<Family>& families);

// The families as compact JSON for the binding layer:
// [[name, "counter"|"gauge", help, [label names], [[label values..., value], ...]], ...].
// Label values as the exposition writes them (a byte that is not part of
// valid UTF-8 as the text \xhh), with the same samples left out; other bytes
// that are not UTF-8 pass through as they are; control characters are
// escaped.
std::string families_json(const std::vector<Family>& families);

// `data` as one gzip member (RFC 1952), compressed by libdeflate at its
// fastest level on the calling thread (the threadpool's, for a scrape), so
// that every scrape's body is compressed one way and never on the
// JavaScript thread.
std::string gzip(std::string_view data);

}  // namespace system_info_core::metrics
