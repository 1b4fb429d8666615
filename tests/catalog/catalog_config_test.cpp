/*
 * Tests the catalog settings reader. parseCatalogSettings is given a text along with the file's
 * path and folder; readCatalogSettings and catalogSetupHint read a machine file and a user file
 * found through environment variables. Before each ConfigFiles test, the fixture points
 * kTestConfigDirVariable and XDG_CONFIG_HOME at two temporary folders, and it clears both
 * afterwards, so these tests read only files they wrote.
 */
#include "catalog/catalog_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "update/temp_dir.h"

namespace korvane {
namespace {

using testing::TempDir;

TEST(CatalogConfig, ReadsSettingsSkipsCommentsAndNamesBadLines) {
  const auto settings = parseCatalogSettings(
      "# the organisation's catalog\n"
      "\n"
      "  catalog =  https://fw.example.org/catalog.json  \n"
      "ca-file = certs/org-ca.pem\n"
      "catalogue = https://typo.example.org/\n"
      "catalog\n",
      "/etc/korvane-vad/korvane-vad.conf", "/etc/korvane-vad");
  EXPECT_EQ(settings.catalog, "https://fw.example.org/catalog.json");
  EXPECT_EQ(settings.caFile, "/etc/korvane-vad/certs/org-ca.pem");  // relative to the file's folder
  ASSERT_EQ(settings.problems.size(), 2u);
  EXPECT_NE(settings.problems[0].find("korvane-vad.conf line 5"), std::string::npos) << settings.problems[0];
  EXPECT_NE(settings.problems[1].find("line 6"), std::string::npos);
}

// The machine's file and the user's: the user's setting wins, the machine's stands where the
// user sets nothing.
class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kTestConfigDirVariable, machine.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", user.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kTestConfigDirVariable);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  TempDir machine;
  TempDir user;
};

TEST_F(ConfigFiles, TheUsersSettingWins) {
  // The machine file sits directly in its folder, while the user's sits in a korvane-vad subfolder
  // of XDG_CONFIG_HOME. The user file sets only catalog, so ca-file still comes from the machine
  // file.
  machine.write("korvane-vad.conf", "catalog = https://machine.example/c.json\nca-file = /etc/ssl/org.pem\n");
  EXPECT_EQ(readCatalogSettings().catalog, "https://machine.example/c.json");
  user.write("korvane-vad/korvane-vad.conf", "catalog = https://user.example/c.json\n");
  const auto settings = readCatalogSettings();
  EXPECT_EQ(settings.catalog, "https://user.example/c.json");
  EXPECT_EQ(settings.caFile, "/etc/ssl/org.pem");
}

TEST_F(ConfigFiles, NoFileMeansNoCatalogAndTheHintNamesBothFiles) {
  // With neither file written, no catalog is set. The hint names the --catalog option and both
  // paths a file would be read from.
  EXPECT_EQ(readCatalogSettings().catalog, std::nullopt);
  const auto hint = catalogSetupHint();
  EXPECT_NE(hint.find("--catalog URL"), std::string::npos);
  EXPECT_NE(hint.find((user.path() / "korvane-vad" / "korvane-vad.conf").string()), std::string::npos) << hint;
  EXPECT_NE(hint.find((machine.path() / "korvane-vad.conf").string()), std::string::npos) << hint;
}

}  // namespace
}  // namespace korvane
