#include "platform/arm_cpu_parts.hpp"

#include <gtest/gtest.h>

namespace {

using system_info_core::platform::arm_cpu_name;

struct NameCase {
  uint32_t implementer, part;
  const char* expected;
};

TEST(ArmCpuName, Table) {
  const NameCase cases[] = {
      {0x41, 0xd0c, "Neoverse-N1"},  // Graviton2, Ampere Altra
      {0x41, 0xd40, "Neoverse-V1"},  // Graviton3
      {0x41, 0xd4f, "Neoverse-V2"},  // Graviton4, NVIDIA Grace
      {0x41, 0xd08, "Cortex-A72"},   // Raspberry Pi 4
      {0x41, 0xd0b, "Cortex-A76"},   // Raspberry Pi 5
      {0x41, 0xd03, "Cortex-A53"},   // Raspberry Pi 3
      {0x41, 0xc0d, "Cortex-A17"},   // the number it had as the Cortex-A12
      {0x41, 0xd8e, "Neoverse-N3"},  // the table's last Arm entry
      {0x61, 0x022, "Icestorm-M1"},
      {0x61, 0x023, "Firestorm-M1"},
      {0x61, 0x032, "Blizzard-M2"},
      {0x61, 0x033, "Avalanche-M2"},
      {0xc0, 0xac3, "Ampere-1"},
      {0xc0, 0xac4, "Ampere-1a"},
      {0x51, 0xc00, "Falkor"},
      {0x4e, 0x004, "Carmel"},  // Jetson Xavier
      {0x46, 0x001, "A64FX"},
      {0x48, 0xd01, "Kunpeng-920"},
      {0x43, 0x0af, "ThunderX2-99xx"},
      {0x42, 0x516, "ThunderX2"},  // Broadcom's number for the same core
      {0x6d, 0xd49, "Azure-Cobalt-100"},
      // Unknown parts and implementers: both numbers, as the kernel prints them.
      {0x41, 0xfff, "0x41 part 0xfff"},
      {0x61, 0x000, "0x61 part 0x000"},
      {0xc0, 0xd0c, "0xc0 part 0xd0c"},  // Arm's number under another implementer
      {0x00, 0x000, "0x00 part 0x000"},
      {0xffffffff, 0xffffffff, "0xffffffff part 0xffffffff"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arm_cpu_name(c.implementer, c.part), c.expected) << std::hex << c.implementer << "/" << c.part;
}

}  // namespace
