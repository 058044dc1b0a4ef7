/*
 * Covers what is read from a process's stat and statm files: name, start time, resident pages,
 * state and thread count. The parsers are run on text, much of it from stat_line(), and
 * read_pid_counters on a fixture tree, a temporary tree and the running test itself. Resident
 * pages come from statm where it can be read, otherwise from field 24 of stat, otherwise they are
 * 0. Name and start time have no such fallback, and without them there is no result.
 */
#include "platform/proc_pid_stat.hpp"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <string>

#include "test_support.hpp"

namespace {

using system_info_core::platform::parse_pid_stat;
using system_info_core::platform::parse_pid_statm_resident;
using system_info_core::platform::PidCounters;
using system_info_core::platform::PidStat;
using system_info_core::platform::read_pid_counters;

// A kernel-shaped stat line: `name` is put between the parentheses as is,
// `start` is field 22 and `rss` field 24.
std::string stat_line(std::string_view name, std::string_view start = "12345", std::string_view rss = "300") {
  std::string line = "42 (";
  line += name;
  // Holds fields 3 to 21, so that `start` lands on field 22. Adding or removing a number here
  // shifts every later field. Field 20, the 1 before the last 0, is the thread count that the
  // state test expects.
  line += ") S 1 42 42 0 -1 4194560 500 0 0 0 7 3 0 0 20 0 1 0 ";
  line += start;
  line += " 104857600 ";
  line += rss;
  // Fields after 24 only fill the line up to a realistic length; they show that extra fields do no
  // harm.
  line += " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return line;
}

// An expected nullopt means the whole line is rejected, which is different from a PidStat whose
// last member alone is nullopt.
struct StatCase {
  const char* label;
  std::string text;
  std::optional<PidStat> expected;
};

TEST(ParsePidStat, Table) {
  // The name runs from the first "(" to the last ")", because it may itself hold parentheses and
  // blanks: in "42 (a) (b c) S" it is "a) (b c". Fields are counted from there, so blanks in the
  // name do not shift them. A bad start rejects the line, while a missing or bad rss only leaves
  // the page count unset.
  const StatCase cases[] = {
      {"plain", stat_line("node"), PidStat{"node", 12345, 300}},
      {"name holding \") (\" and blanks", stat_line("a) (b c"), PidStat{"a) (b c", 12345, 300}},
      {"name of one \")\"", stat_line(")"), PidStat{")", 12345, 300}},
      {"empty name", stat_line(""), PidStat{"", 12345, 300}},
      {"invalid UTF-8 kept raw for the collector", stat_line("a\xff\xfe"), PidStat{"a\xff\xfe", 12345, 300}},
      {"largest start", stat_line("x", "18446744073709551615"), PidStat{"x", UINT64_MAX, 300}},
      {"no final line feed", "7 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99 0 5", PidStat{"x", 99, 5}},
      {"cut short after field 22", "7 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99\n",
       PidStat{"x", 99, std::nullopt}},
      {"cut short before field 22", "7 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0\n", std::nullopt},
      {"cut inside the name", "7 (abc", std::nullopt},
      {"non-numeric start", stat_line("x", "12a45"), std::nullopt},
      {"negative start", stat_line("x", "-1"), std::nullopt},
      {"start past 64 bits", stat_line("x", "18446744073709551616"), std::nullopt},
      {"non-numeric rss", stat_line("x", "5", "many"), PidStat{"x", 5, std::nullopt}},
      {"no opening parenthesis", "7 x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99 0 5\n", std::nullopt},
      {"parentheses reversed", "7 )x( S", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pid_stat(c.text), c.expected) << c.label;
}

TEST(ParsePidStatmResident, SecondField) {
  EXPECT_EQ(parse_pid_statm_resident("25600 12800 1000 10 0 2000 0\n"), 12800u);
  // Zero is a value of its own and must not be confused with the nullopt of the cases below.
  EXPECT_EQ(parse_pid_statm_resident("0 0 0 0 0 0 0\n"), 0u);  // a zombie
  EXPECT_EQ(parse_pid_statm_resident("25600\n"), std::nullopt);
  EXPECT_EQ(parse_pid_statm_resident("25600 x 1\n"), std::nullopt);
  EXPECT_EQ(parse_pid_statm_resident(""), std::nullopt);
}

// A result is expected only where the process's stat can be parsed; the state of statm decides
// just the page count.
struct ReadCase {
  const char* label;
  uint32_t pid;
  std::optional<PidCounters> expected;
};

TEST(ReadPidCounters, FixtureTree) {
  // Process 42 shows that statm is preferred, 43 and 44 that a missing and a garbled statm fall
  // back in the same way. Ids 0 and UINT32_MAX are the ends of the range and give no result, like
  // any id without a process.
  const ReadCase cases[] = {
      {"statm gives the resident pages", 42, PidCounters{"a) (b c", 12345, 12800}},
      {"no statm: field 24 of stat", 43, PidCounters{"worker", 20000, 256}},
      {"garbled statm: field 24 of stat", 44, PidCounters{"worker", 20000, 256}},
      {"no such process", 45, std::nullopt},
      {"stat cut short", 46, std::nullopt},
      {"id 0", 0, std::nullopt},
      {"largest id", UINT32_MAX, std::nullopt},
  };
  // One buffer serves the whole loop, so the failing reads come after successful ones and must not
  // pick up text left over from them.
  std::string buf;
  for (const auto& c : cases)
    EXPECT_EQ(read_pid_counters(test_support::fixture_root("process"), c.pid, buf), c.expected) << c.label;
}

TEST(ReadPidCounters, NoStatmAndNoRssGivesZeroPages) {
  test_support::TempTree tree;
  // The line ends at field 22, the start time 77, and no statm is written, so neither source of
  // the page count exists. The process is still reported.
  tree.write("/proc/9/stat", "9 (x) Z 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 77\n");
  std::string buf;
  EXPECT_EQ(read_pid_counters(tree.root(), 9, buf), (PidCounters{"x", 77, 0}));
}

TEST(ReadPidCounters, ReadsTheCallingProcess) {
  std::string buf;
  // The process is certain to exist while it reads itself, so a missing result is a real failure,
  // and the assertion must stop the test before `self` is dereferenced.
  auto self = read_pid_counters(system_info_core::Root::system(), static_cast<uint32_t>(getpid()), buf);
  ASSERT_TRUE(self);
  // The kernel keeps 15 bytes of the executable's name.
  EXPECT_EQ(self->name, std::string(program_invocation_short_name).substr(0, 15));
  EXPECT_GT(self->resident_pages, 0u);
}

}  // namespace

namespace {

using system_info_core::platform::parse_pid_stat_state;
using system_info_core::platform::PidState;

TEST(ParsePidStatState, StateAndThreads) {
  // Only fields 3 and 20 are needed, so a line may end right after field 20. In "42 (a) R (b) D"
  // the state is D: the R belongs to the name, which ends at the last ")". Here a bad thread count
  // rejects the line, whereas a bad rss in parse_pid_stat does not.
  const struct {
    const char* label;
    std::string text;
    std::optional<PidState> expected;
  } cases[] = {
      {"plain", stat_line("node"), PidState{"S", 1}},
      {"name holding \") R (\"",
       "42 (a) R (b) D 1 42 42 0 -1 4194560 500 0 0 0 7 3 0 0 20 0 18446744073709551615 0 5\n",
       PidState{"D", UINT64_MAX}},
      {"field 20 is the last", "7 (x) I 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 3", PidState{"I", 3}},
      {"cut short before field 20", "7 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0", std::nullopt},
      {"no state", "7 (x)", std::nullopt},
      {"threads not a number", "7 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 many 0", std::nullopt},
      {"no parentheses", "7 x S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 3 0", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pid_stat_state(c.text), c.expected) << c.label;
}

}  // namespace
