#include <gtest/gtest.h>

#include "platform/proc_interrupts.hpp"

namespace {

using namespace system_info_core::platform;

TEST(ProcInterrupts, NumberedAndNamedLines) {
  const auto lines = parse_interrupts(
      "           CPU0       CPU1\n"
      "  0:         44          0   IO-APIC   2-edge      timer\n"
      " 36:     135496 18446744073709551615   PCI-MSIX-0000:00:02.0   1-edge      virtio1-req.0\n"
      "NMI:          0          1   Non-maskable interrupts\n"
      "IPI0:0 5 Rescheduling interrupts\n"  // arm64: no blank after the colon
      "ERR:          0\n"
      "  0:          1          2   IO-APIC   2-edge      timer2\n");
  ASSERT_TRUE(lines);
  const std::vector<InterruptLine> expected = {
      {"0", {"1", "2"}, "IO-APIC", "2-edge timer2"},
      {"36", {"135496", "18446744073709551615"}, "PCI-MSIX-0000:00:02.0", "1-edge virtio1-req.0"},
      {"NMI", {"0", "1"}, "Non-maskable interrupts", ""},
      {"IPI0", {"0", "5"}, "Rescheduling interrupts", ""},
  };
  EXPECT_EQ(*lines, expected);
}

TEST(ProcInterrupts, Edges) {
  EXPECT_FALSE(parse_interrupts(""));
  EXPECT_EQ(parse_interrupts("   CPU0\n"), std::vector<InterruptLine>{});
  // A line cut short before its description is skipped, as ERR and MIS are.
  EXPECT_EQ(parse_interrupts("   CPU0   CPU1\n  1:   5\n"), std::vector<InterruptLine>{});
  // A numbered line with counts and nothing after: an empty chip, as node_exporter has it.
  EXPECT_EQ(parse_interrupts("   CPU0\n  1:   5  edge\n"), (std::vector<InterruptLine>{{"1", {"5"}, "edge", ""}}));
}

}  // namespace
