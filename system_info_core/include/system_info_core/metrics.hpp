#pragma once

// The host's figures as Prometheus metric families, under node_exporter's
// names, labels and units, so that dashboards and alerts written for it work
// unchanged. Values are decimal text, exact: kernel counters run past 2^53
// and seconds counted in clock ticks are exact decimals, neither of which a
// double carries.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::metrics {

// untyped: what node_exporter declares for the raw kernel tables (netstat,
// vmstat) and what textfile metrics without a TYPE line are; OpenMetrics calls
// it unknown. Summaries and histograms come only from the textfile collector.
enum class Type { counter, gauge, untyped, summary, histogram };

struct Sample {
  std::vector<std::string> labels;  // in the order of the family's label names
  std::string value;
  // A summary's or histogram's "_sum", "_count" or "_bucket" after the
  // family's name. Its last label name is "quantile" or "le", which the
  // _sum and _count samples leave out (their labels are one short).
  std::string suffix = {};
};

struct Family {
  std::string name;  // counters end in _total, as in the text format
  std::string help;
  Type type = Type::gauge;
  std::vector<std::string> label_names;
  std::vector<Sample> samples;
  // Each series carries only its labels that have a value, as
  // node_power_supply_info's differ from one supply to the next.
  bool omit_empty_labels = false;
};

// How one collector of a scrape went: success is node_exporter's
// node_scrape_collector_success; the error is the first read that failed.
struct CollectorOutcome {
  std::string name;
  bool success = true;
  std::string error;
  // Not a success, and no failure either: node_exporter's "no data" (a
  // machine without the hardware), which it reports as success 0 too.
  bool no_data = false;
};

struct Collection {
  std::vector<Family> families;
  std::vector<CollectorOutcome> outcomes;  // one per collector run, in table order
};

struct CollectConfig {
  Root root;
  // The collectors to run by node_exporter's names; none: those on by
  // default. Names not in the table are skipped.
  std::optional<std::vector<std::string>> collectors;
  // Per-collector options by node_exporter's flag name without the
  // "collector." prefix ("filesystem.mount-points-exclude"); an option not
  // given takes its default.
  std::map<std::string, std::string, std::less<>> options;
};

// The families of the collectors asked for, each collector's own families
// in table order and then node_exporter's node_scrape_collector_* families.
// File-system figures come through the process's statvfs pool with the disk
// report's deadline: a file system that does not answer in time is listed
// with device_error 1 and no sizes.
Collection collect_host_metrics(const CollectConfig& config);
// Those on by default, from `root`, families only.
std::vector<Family> collect_host_metrics(const Root& root = Root::system());

// The collector table: node_exporter's names, sorted, and whether each runs
// by default; and the options the collectors take with their defaults.
struct CollectorInfo {
  std::string_view name;
  bool enabled_by_default;
};
std::vector<CollectorInfo> collector_infos();
struct OptionInfo {
  std::string_view flag;
  std::string_view default_value;
};
std::vector<OptionInfo> option_infos();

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
// [[name, "counter"|"gauge"|"untyped", help, [label names], [[label values..., value], ...]], ...].
// Label values as the exposition writes them (a byte that is not part of
// valid UTF-8 as the text \xhh), with the same samples left out; other bytes
// that are not UTF-8 pass through as they are; control characters are
// escaped.
std::string families_json(const std::vector<Family>& families);

// The collectors' outcomes as JSON, [[name, true|false, error], ...], for the
// binding layer to log a collector that starts or stops failing.
std::string outcomes_json(const std::vector<CollectorOutcome>& outcomes);

// The families laid out for a registry that formats them itself and reads
// them at every scrape: little-endian u32 head length, u32 offset of the
// values (a multiple of 8), the head as JSON
// [[name, type, help, [label names], samples, first value, labels start, labels end], ...]
// (a summary or histogram adds [suffix per sample]),
// then every sample's value as a double in this machine's byte order (the
// reader is this process), then each family's label values as one flat JSON
// array (samples × label names strings, row by row, a short row padded with
// ""; none without labels),
// its offsets counted from the end of the values. A reader decodes a family's
// labels only when those bytes differ from the last scrape's.
std::string families_columns(const std::vector<Family>& families);

// `data` as one gzip member (RFC 1952), compressed by libdeflate at its
// fastest level on the calling thread (the threadpool's, for a scrape), so
// that every scrape's body is compressed one way and never on the
// JavaScript thread.
std::string gzip(std::string_view data);

}  // namespace system_info_core::metrics
