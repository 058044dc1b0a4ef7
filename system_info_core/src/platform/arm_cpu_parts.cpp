/*
 * Turns an ARM implementer and part number into a core name by binary search over a constant
 * table. arm_cpu_name asks arm_part_name first and formats both numbers in hex when that comes
 * back empty, so it has some text for each input. The order the search depends on is checked at
 * compile time, which makes a misplaced or repeated row a build error rather than a failed lookup.
 * The table is constant, so concurrent calls need no locking.
 */
#include "platform/arm_cpu_parts.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace system_info_core::platform {

namespace {

// One table row. The name is a view of a string literal, so it lives as long as the program and
// can be handed out without a copy.
struct Part {
  uint32_t implementer;
  uint32_t part;
  std::string_view name;
};

// From Arm's and the vendors' technical reference manuals (the MIDR_EL1
// PartNum of each core), with the names lscpu prints. Sorted by implementer,
// then part, for the binary search.
constexpr Part kParts[] = {
    // Arm
    {0x41, 0x810, "ARM810"},
    {0x41, 0x920, "ARM920"},
    {0x41, 0x922, "ARM922"},
    {0x41, 0x926, "ARM926"},
    {0x41, 0x940, "ARM940"},
    {0x41, 0x946, "ARM946"},
    {0x41, 0x966, "ARM966"},
    {0x41, 0xa20, "ARM1020"},
    {0x41, 0xa22, "ARM1022"},
    {0x41, 0xa26, "ARM1026"},
    {0x41, 0xb02, "ARM11 MPCore"},
    {0x41, 0xb36, "ARM1136"},
    {0x41, 0xb56, "ARM1156"},
    {0x41, 0xb76, "ARM1176"},
    {0x41, 0xc05, "Cortex-A5"},
    {0x41, 0xc07, "Cortex-A7"},
    {0x41, 0xc08, "Cortex-A8"},
    {0x41, 0xc09, "Cortex-A9"},
    {0x41, 0xc0d, "Cortex-A17"},  // first sold as the Cortex-A12
    {0x41, 0xc0e, "Cortex-A17"},
    {0x41, 0xc0f, "Cortex-A15"},
    {0x41, 0xc14, "Cortex-R4"},
    {0x41, 0xc15, "Cortex-R5"},
    {0x41, 0xc17, "Cortex-R7"},
    {0x41, 0xc18, "Cortex-R8"},
    {0x41, 0xc20, "Cortex-M0"},
    {0x41, 0xc21, "Cortex-M1"},
    {0x41, 0xc23, "Cortex-M3"},
    {0x41, 0xc24, "Cortex-M4"},
    {0x41, 0xc27, "Cortex-M7"},
    {0x41, 0xc60, "Cortex-M0+"},
    {0x41, 0xd01, "Cortex-A32"},
    {0x41, 0xd02, "Cortex-A34"},
    {0x41, 0xd03, "Cortex-A53"},
    {0x41, 0xd04, "Cortex-A35"},
    {0x41, 0xd05, "Cortex-A55"},
    {0x41, 0xd06, "Cortex-A65"},
    {0x41, 0xd07, "Cortex-A57"},
    {0x41, 0xd08, "Cortex-A72"},
    {0x41, 0xd09, "Cortex-A73"},
    {0x41, 0xd0a, "Cortex-A75"},
    {0x41, 0xd0b, "Cortex-A76"},
    {0x41, 0xd0c, "Neoverse-N1"},
    {0x41, 0xd0d, "Cortex-A77"},
    {0x41, 0xd0e, "Cortex-A76AE"},
    {0x41, 0xd13, "Cortex-R52"},
    {0x41, 0xd15, "Cortex-R82"},
    {0x41, 0xd16, "Cortex-R52+"},
    {0x41, 0xd20, "Cortex-M23"},
    {0x41, 0xd21, "Cortex-M33"},
    {0x41, 0xd22, "Cortex-M55"},
    {0x41, 0xd23, "Cortex-M85"},
    {0x41, 0xd40, "Neoverse-V1"},
    {0x41, 0xd41, "Cortex-A78"},
    {0x41, 0xd42, "Cortex-A78AE"},
    {0x41, 0xd43, "Cortex-A65AE"},
    {0x41, 0xd44, "Cortex-X1"},
    {0x41, 0xd46, "Cortex-A510"},
    {0x41, 0xd47, "Cortex-A710"},
    {0x41, 0xd48, "Cortex-X2"},
    {0x41, 0xd49, "Neoverse-N2"},
    {0x41, 0xd4a, "Neoverse-E1"},
    {0x41, 0xd4b, "Cortex-A78C"},
    {0x41, 0xd4c, "Cortex-X1C"},
    {0x41, 0xd4d, "Cortex-A715"},
    {0x41, 0xd4e, "Cortex-X3"},
    {0x41, 0xd4f, "Neoverse-V2"},
    {0x41, 0xd80, "Cortex-A520"},
    {0x41, 0xd81, "Cortex-A720"},
    {0x41, 0xd82, "Cortex-X4"},
    {0x41, 0xd84, "Neoverse-V3"},
    {0x41, 0xd85, "Cortex-X925"},
    {0x41, 0xd87, "Cortex-A725"},
    {0x41, 0xd8e, "Neoverse-N3"},
    // Broadcom
    {0x42, 0x00f, "Brahma-B15"},
    {0x42, 0x100, "Brahma-B53"},
    {0x42, 0x516, "ThunderX2"},
    // Cavium
    {0x43, 0x0a0, "ThunderX"},
    {0x43, 0x0a1, "ThunderX-88XX"},
    {0x43, 0x0a2, "ThunderX-81XX"},
    {0x43, 0x0a3, "ThunderX-83XX"},
    {0x43, 0x0af, "ThunderX2-99xx"},
    {0x43, 0x0b0, "OcteonTX2"},
    {0x43, 0x0b1, "OcteonTX2-98XX"},
    {0x43, 0x0b2, "OcteonTX2-96XX"},
    {0x43, 0x0b3, "OcteonTX2-95XX"},
    {0x43, 0x0b4, "OcteonTX2-95XXN"},
    {0x43, 0x0b5, "OcteonTX2-95XXMM"},
    {0x43, 0x0b6, "OcteonTX2-95XXO"},
    {0x43, 0x0b8, "ThunderX3-T110"},
    // DEC
    {0x44, 0xa10, "SA110"},
    {0x44, 0xa11, "SA1100"},
    // Fujitsu
    {0x46, 0x001, "A64FX"},
    // HiSilicon
    {0x48, 0xd01, "Kunpeng-920"},
    // NVIDIA
    {0x4e, 0x000, "Denver"},
    {0x4e, 0x003, "Denver 2"},
    {0x4e, 0x004, "Carmel"},
    // Applied Micro
    {0x50, 0x000, "X-Gene"},
    // Qualcomm
    {0x51, 0x001, "Oryon"},
    {0x51, 0x00f, "Scorpion"},
    {0x51, 0x02d, "Scorpion"},
    {0x51, 0x04d, "Krait"},
    {0x51, 0x06f, "Krait"},
    {0x51, 0x201, "Kryo"},
    {0x51, 0x205, "Kryo"},
    {0x51, 0x211, "Kryo"},
    {0x51, 0x800, "Falkor-V1/Kryo"},
    {0x51, 0x801, "Kryo-V2"},
    {0x51, 0x802, "Kryo-3XX-Gold"},
    {0x51, 0x803, "Kryo-3XX-Silver"},
    {0x51, 0x804, "Kryo-4XX-Gold"},
    {0x51, 0x805, "Kryo-4XX-Silver"},
    {0x51, 0xc00, "Falkor"},
    {0x51, 0xc01, "Saphira"},
    // Samsung
    {0x53, 0x001, "exynos-m1"},
    // Marvell
    {0x56, 0x131, "Feroceon-88FR131"},
    {0x56, 0x581, "PJ4/PJ4b"},
    {0x56, 0x584, "PJ4B-MP"},
    // Apple: the efficiency and performance cores of each chip
    {0x61, 0x020, "Icestorm-A14"},
    {0x61, 0x021, "Firestorm-A14"},
    {0x61, 0x022, "Icestorm-M1"},
    {0x61, 0x023, "Firestorm-M1"},
    {0x61, 0x024, "Icestorm-M1-Pro"},
    {0x61, 0x025, "Firestorm-M1-Pro"},
    {0x61, 0x028, "Icestorm-M1-Max"},
    {0x61, 0x029, "Firestorm-M1-Max"},
    {0x61, 0x030, "Blizzard-A15"},
    {0x61, 0x031, "Avalanche-A15"},
    {0x61, 0x032, "Blizzard-M2"},
    {0x61, 0x033, "Avalanche-M2"},
    {0x61, 0x034, "Blizzard-M2-Pro"},
    {0x61, 0x035, "Avalanche-M2-Pro"},
    {0x61, 0x038, "Blizzard-M2-Max"},
    {0x61, 0x039, "Avalanche-M2-Max"},
    // Faraday
    {0x66, 0x526, "FA526"},
    {0x66, 0x626, "FA626"},
    // Microsoft
    {0x6d, 0xd49, "Azure-Cobalt-100"},
    // Phytium
    {0x70, 0x660, "FTC660"},
    {0x70, 0x661, "FTC661"},
    {0x70, 0x662, "FTC662"},
    {0x70, 0x663, "FTC663"},
    // Ampere: its own cores (the Altra line uses Arm's Neoverse-N1)
    {0xc0, 0xac3, "Ampere-1"},
    {0xc0, 0xac4, "Ampere-1a"},
};

// Orders by implementer, and by part only within one implementer: 0x41/0xd8e comes before
// 0x42/0x00f although its part is larger. The name is not compared, so a search key can leave it
// empty. The compile-time check and the search share this function and so cannot disagree about
// the order.
constexpr bool before(const Part& a, const Part& b) {
  return a.implementer != b.implementer ? a.implementer < b.implementer : a.part < b.part;
}

// Compares each row with its predecessor. Equal neighbours fail as well, since before() is false
// for them, so a duplicate is caught like a row out of place.
constexpr bool strictly_sorted() {
  for (std::size_t i = 1; i < std::size(kParts); ++i)
    if (!before(kParts[i - 1], kParts[i])) return false;
  return true;
}
// A new row has to go in at its sorted position, within its vendor's group too, or compilation
// stops here.
static_assert(strictly_sorted(), "kParts: sorted, each part once");

}  // namespace

// The view returned points at a literal in the table and stays valid for the whole run. No row has
// an empty name, so an empty view can only mean that nothing matched.
std::string_view arm_part_name(uint32_t implementer, uint32_t part) {
  const Part key{implementer, part, {}};
  // The search yields the first row not before the key, which for an unknown part is merely the
  // next one: 0x41/0xd0f lands on the row for 0xd13. Both numbers are therefore compared again
  // before the name is used.
  auto it = std::lower_bound(std::begin(kParts), std::end(kParts), key, before);
  // The end is tested first because it cannot be dereferenced; a key beyond the last row, such as
  // 0xc0/0xac5, gets there.
  if (it == std::end(kParts) || it->implementer != implementer || it->part != part) return {};
  return it->name;
}

std::string arm_cpu_name(uint32_t implementer, uint32_t part) {
  if (auto name = arm_part_name(implementer, part); !name.empty()) return std::string(name);
  // The widths the kernel prints them with.
  char text[48];
  // The widths are minimums: 0x41 and 0x00f give "0x41 part 0x00f", and larger numbers print in
  // full.
  static_cast<void>(
      std::snprintf(text, sizeof text, "0x%02x part 0x%03x", implementer, part));  // 48 bytes hold any two ints
  return text;
}

}  // namespace system_info_core::platform
