/*
 * Checks the adapter list against a made-up device folder instead of the machine's own. The
 * fixture builds a fresh folder per test in the temporary directory, each Add writes the two files
 * the reader looks at, and the folder is passed in as the device root. The last test needs no
 * fixture, as its folder must not exist.
 */
#include "platform/shell/MachineId.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FakeDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("zelk-net-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name, whose devices would be
    // counted as well.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Add(const std::string& name, int type, const std::string& address) {
    fs::create_directories(root_ / name);
    std::ofstream(root_ / name / "type") << type << "\n";
    std::ofstream(root_ / name / "address") << address << "\n";
  }

  fs::path root_;
};

TEST_F(FakeDevices, CopiesOnlyEthernetAddressesInNameOrder) {
  Add("lo", 772, "00:00:00:00:00:00");
  // Added before eth0 on purpose: the expected bytes end in 1 and then 2, which proves the
  // sorting.
  Add("eth1", 1, "02:00:00:00:00:02");
  Add("eth0", 1, "02:00:00:00:00:01");
  Add("ib0", 32, "80:00:00:48:fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:00");
  std::array<std::uint8_t, 128> out{};
  ASSERT_EQ(plat::EthernetMacAddresses(out.data(), out.size(), root_.string()), 12);
  const std::uint8_t want[12] = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2};
  EXPECT_TRUE(std::equal(want, want + 12, out.begin()));
}

TEST_F(FakeDevices, ManyAdaptersNeverOverrunTheTarget) {
  for (int i = 0; i < 30; ++i) {
    char name[16], address[32];
    std::snprintf(name, sizeof name, "veth%02d", i);
    std::snprintf(address, sizeof address, "02:00:00:00:00:%02x", i);
    Add(name, 1, address);
  }
  std::array<std::uint8_t, 128 + 8> out{};
  // A marker that none of the addresses contains, so a write past byte 126 shows up, even in the 8
  // spare bytes after the stated capacity.
  out.fill(0xEE);
  // 21 whole addresses fit in 128 bytes; nothing beyond them is written.
  EXPECT_EQ(plat::EthernetMacAddresses(out.data(), 128, root_.string()), 126);
  for (std::size_t i = 126; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << i;
}

TEST_F(FakeDevices, MalformedAddressesAreSkipped) {
  Add("a", 1, "zz:00:00:00:00:00");
  // The one entry that counts: any number of whole bytes up to the limit is accepted, so this
  // gives the 3 bytes expected below.
  Add("b", 1, "02:00:00");
  Add("c", 1, "02:00:00:00:00:");
  Add("d", 1, "");
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(plat::EthernetMacAddresses(out.data(), out.size(), root_.string()), 3);
}

TEST(MachineId, MissingDeviceFolderIsAnError) {
  std::uint8_t out[8];
  EXPECT_EQ(plat::EthernetMacAddresses(out, sizeof out, "/nonexistent/zelk/net"), -1);
}

}  // namespace
