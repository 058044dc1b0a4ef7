// node_exporter's os collector: os-release as labels and its version as a number.

#include "metrics/collector.hpp"
#include "platform/os_release.hpp"

namespace system_info_core::metrics {

// Takes the first os-release file that can be read, /etc before /usr/lib, and parses it into a key
// map. From that map come an info series with twelve labels and a version series with the number
// as its value. Label values are matched to label names by position.
void collect_os(Scrape& scrape, Families& out) {
  auto text = scrape.read("/etc/os-release");
  if (!text) text = scrape.read("/usr/lib/os-release");
  if (!text) {
    // Neither there: node_exporter fails the collector.
    if (!scrape.failed()) scrape.fail("no os-release file found under " + scrape.root().path("/"));
    // A failure that read() has already recorded keeps its own reason; the message above is used
    // only when there is none.
    return;
  }
  const auto release = platform::parse_os_release(*text);
  // A key the file lacks becomes an empty label value, so each sample has as many values as its
  // family has labels.
  auto get = [&](const char* key) {
    auto it = release.find(key);
    return it == release.end() ? std::string() : it->second;
  };
  auto& info =
      add_family(out, "node_os_info",
                 "A metric with a constant '1' value labeled by build_id, id, id_like, image_id, image_version, "
                 "name, pretty_name, variant, variant_id, version, version_codename, version_id.",
                 Type::gauge,
                 {"build_id", "id", "id_like", "image_id", "image_version", "name", "pretty_name", "variant",
                  "variant_id", "version", "version_codename", "version_id"});
  add_sample(info,
             {get("BUILD_ID"), get("ID"), get("ID_LIKE"), get("IMAGE_ID"), get("IMAGE_VERSION"), get("NAME"),
              get("PRETTY_NAME"), get("VARIANT"), get("VARIANT_ID"), get("VERSION"), get("VERSION_CODENAME"),
              get("VERSION_ID")},
             "1");
  auto& version = add_family(out, "node_os_version", "Metric containing the major.minor part of the OS version.",
                             Type::gauge, {"id", "id_like", "name"});
  // VERSION_ID is the source of the number, not VERSION, which is free text. Without it,
  // os_version_number is given an empty string.
  add_sample(version, {get("ID"), get("ID_LIKE"), get("NAME")}, platform::os_version_number(get("VERSION_ID")));
}

}  // namespace system_info_core::metrics
