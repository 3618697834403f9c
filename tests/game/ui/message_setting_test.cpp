// The dialogs' web addresses read from the config file of the data folder.
#include <gtest/gtest.h>

#include <fstream>

#include "game/ui/message_setting.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

TEST(DialogAddressesFile, TakesGoodLinesAndNamesEachBadOne) {
    quindle_test::TempDir dir;
    const std::string file = dir.File("quindle.conf");
    std::ofstream(file) << "# addresses\n"
                           "privacy-url = https://example.org/privacy  # the policy\n"
                           "store-url=file:///etc/passwd\n"
                           "colour = red\n"
                           "\n";
    DialogAddresses addresses;
    const std::string store = addresses.store;
    const std::string problems = ReadAddressesFile(file, addresses);
    EXPECT_EQ(addresses.privacyPolicy, "https://example.org/privacy");
    EXPECT_EQ(addresses.store, store) << "a refused address keeps the one before";
    EXPECT_NE(problems.find("quindle.conf:3: store-url wants an http:// or https:// address"),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("quindle.conf:4: expected privacy-url"), std::string::npos) << problems;

    DialogAddresses untouched;
    EXPECT_EQ(ReadAddressesFile(dir.File("none.conf"), untouched), "");
    EXPECT_EQ(untouched.privacyPolicy, DialogAddresses{}.privacyPolicy);
}

}  // namespace
