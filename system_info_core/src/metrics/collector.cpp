#include "metrics/collector.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/file.hpp"
#include "platform/handles.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

Family& add_family(Families& out, std::string name, std::string help, Type type, std::vector<std::string> label_names) {
  out.push_back(Family{std::move(name), std::move(help), type, std::move(label_names), {}});
  return out.back();
}

void add_sample(Family& family, std::vector<std::string> labels, std::string value) {
  family.samples.push_back(Sample{std::move(labels), std::move(value)});
}

std::string_view Scrape::option(std::string_view flag) const {
  if (auto it = setting_.options.find(flag); it != setting_.options.end()) return it->second;
  for (const auto& o : collector_option_table())
    if (o.flag == flag) return o.default_value;
  return {};
}

namespace {

bool means_absent(int error) { return error == ENOENT || error == ENOTDIR || error == ENODEV || error == ENXIO; }

std::string error_text(int error) {
  char buffer[128];
  // The GNU strerror_r: thread-safe, and its text may not be in `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

void Scrape::fail(std::string message) {
  if (failed_ && !no_data_) return;
  failed_ = true;
  no_data_ = false;
  error_ = std::move(message);
}

void Scrape::no_data(std::string why) {
  if (failed_) return;
  failed_ = true;
  no_data_ = true;
  error_ = std::move(why);
}

void Scrape::fail_read(std::string_view absolute, int error, std::string_view why) {
  fail(root().path(absolute) + ": " + (why.empty() ? error_text(error) : std::string(why)));
}

void Scrape::note_error(const std::string& path, int error) {
  if (!means_absent(error)) fail(path + ": " + error_text(error));
}

namespace {

// The file's text, or none with the read's errno in `error`.
std::optional<std::string> read_text(const std::string& path, int& error) {
  std::string out;
  errno = 0;
  if (platform::read_file(path, out)) return out;
  error = errno;
  return std::nullopt;
}

// A sysfs value arrives whole, newline included, in the first read, so the
// read that would only report end of file is saved (six files a CPU with
// cpufreq, one an interface). None, errno set, when the file does not read.
std::optional<std::string_view> first_line(const std::string& path, std::array<char, 64>& buffer) {
  errno = 0;
  const auto used = platform::read_prefix_at(
      AT_FDCWD, path.c_str(), buffer,
      [](std::string_view text, std::size_t fresh) { return text.find('\n', fresh) != std::string_view::npos; });
  if (!used) return std::nullopt;
  return std::string_view(buffer.data(), *used);
}

struct DirRead {
  bool opened = false;
  int error = 0;  // of the open or of a read part way
};

// Passes each entry but "." and ".." to `each`, with the open directory.
template <class Each>
DirRead each_entry(const std::string& path, Each&& each) {
  platform::UniqueDir dir(::opendir(path.c_str()));
  if (!dir) return {false, errno};
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) return {true, errno};
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") each(dir.get(), *e);
  }
}

}  // namespace

std::optional<std::string> Scrape::read(std::string_view absolute) {
  const std::string path = root().path(absolute);
  int error = 0;
  auto text = read_text(path, error);
  if (!text) note_error(path, error);
  return text;
}

std::optional<std::string> Scrape::read_required(std::string_view absolute) {
  const std::string path = root().path(absolute);
  int error = 0;
  auto text = read_text(path, error);
  if (!text) fail(path + ": " + error_text(error));
  return text;
}

std::optional<uint64_t> Scrape::read_u64(std::string_view absolute) {
  std::array<char, 64> buffer;
  const std::string path = root().path(absolute);
  const auto text = first_line(path, buffer);
  if (!text) {
    note_error(path, errno);
    return std::nullopt;
  }
  return platform::parse_sysfs_u64(*text);
}

std::optional<uint64_t> Scrape::read_u64_quietly(std::string_view absolute) const {
  std::array<char, 64> buffer;
  const auto text = first_line(root().path(absolute), buffer);
  if (!text) return std::nullopt;
  return platform::parse_sysfs_u64(*text);
}

bool Scrape::exists(std::string_view absolute) {
  const std::string path = root().path(absolute);
  // access(2), not stat: glibc 2.33 gave stat a symbol of its own, past
  // what the shipped binary may bind.
  if (::access(path.c_str(), F_OK) == 0) return true;
  note_error(path, errno);
  return false;
}

std::optional<std::vector<std::string>> Scrape::list(std::string_view absolute) {
  const std::string path = root().path(absolute);
  std::vector<std::string> names;
  const DirRead r = each_entry(path, [&](DIR*, const dirent& e) { names.emplace_back(e.d_name); });
  if (r.error != 0) note_error(path, r.error);
  if (!r.opened) return std::nullopt;
  return names;
}

std::optional<std::vector<std::string>> Scrape::list_or_no_data(std::string_view absolute) {
  auto names = list(absolute);
  if (!names && !failed()) no_data("no " + root().path(absolute));
  return names;
}

std::optional<std::string> Scrape::read_or_no_data(std::string_view absolute) {
  int error = 0;
  auto text = read_quietly(absolute, &error);
  if (!text && error != ENOENT && error != ENOTDIR)
    fail_read(absolute, error);
  else if (!text)
    no_data(root().path(absolute) + " is not there");
  return text;
}

std::optional<std::string> Scrape::read_quietly(std::string_view absolute, int* error) const {
  int e = 0;
  auto text = read_text(root().path(absolute), e);
  if (!text && error != nullptr) *error = e;
  return text;
}

std::optional<std::vector<std::string>> Scrape::list_quietly(std::string_view absolute, int* error) const {
  std::vector<std::string> names;
  const DirRead r = each_entry(root().path(absolute), [&](DIR*, const dirent& e) { names.emplace_back(e.d_name); });
  if (r.error != 0 || !r.opened) {
    if (error != nullptr) *error = r.error;
    return std::nullopt;
  }
  return names;
}

std::optional<std::vector<Scrape::Entry>> Scrape::entries(std::string_view absolute) {
  const std::string path = root().path(absolute);
  std::vector<Entry> out;
  const DirRead r = each_entry(path, [&](DIR* dir, const dirent& e) {
    Entry::Kind kind = e.d_type == DT_REG   ? Entry::Kind::file
                       : e.d_type == DT_DIR ? Entry::Kind::directory
                       : e.d_type == DT_LNK ? Entry::Kind::link
                                            : Entry::Kind::other;
    if (e.d_type == DT_UNKNOWN) {
      // A file system without d_type: an open that follows no link tells the
      // three apart without stat, whose symbol is newer than the binary may bind.
      const int fd = ::openat(::dirfd(dir), e.d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_DIRECTORY);
      if (fd >= 0) {
        kind = Entry::Kind::directory;
        ::close(fd);
      } else if (errno == ELOOP) {
        kind = Entry::Kind::link;
      } else if (errno == ENOTDIR) {
        kind = Entry::Kind::file;
      }
    }
    out.push_back(Entry{std::string(e.d_name), kind});
  });
  if (r.error != 0) note_error(path, r.error);
  if (!r.opened) return std::nullopt;
  return out;
}

}  // namespace system_info_core::metrics
