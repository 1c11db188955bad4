// Addresses on the vendor web server: exactly one "/" between the setting
// and the path, whichever way the setting is written.
#include "support/vendor_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/test_support/scratch_dir.h"

namespace {

// The first four rows pair a setting with and without its closing slash with a path with and
// without a leading one. The rest cover a setting that has its own directory, an empty path and an
// empty setting.
TEST(vendor_address, one_slash_between_the_setting_and_the_path) {
  struct address_case {
    const char* web_server;
    const char* path;
    const char* address;
  };
  const address_case cases[] = {
      {"http://127.0.0.1:8848/", "webcfg.txt", "http://127.0.0.1:8848/webcfg.txt"},
      {"http://127.0.0.1:8848", "webcfg.txt", "http://127.0.0.1:8848/webcfg.txt"},
      {"http://127.0.0.1:8848", "/mytarsel/info_post.php", "http://127.0.0.1:8848/mytarsel/info_post.php"},
      {"http://127.0.0.1:8848/", "/mytarsel/check_session.php", "http://127.0.0.1:8848/mytarsel/check_session.php"},
      {"http://vendor.example/soft", "mytarsel/soft_login_new2.php",
       "http://vendor.example/soft/mytarsel/soft_login_new2.php"},
      {"http://vendor.example/soft/", "", "http://vendor.example/soft/"},
      {"", "webcfg.txt", ""},
  };
  for (const address_case& c : cases) EXPECT_EQ(vendor_address(c.web_server, c.path), c.address) << c.web_server;
}

TEST(vendor_address, the_setting_is_read_from_general_cfg_as_written) {
  test_support::scratch_dir dir;
  // The 1 replaces any value inherited from the environment, so the reads below see only the
  // scratch directory.
  setenv("TARSEL_PROGRAM_DIR", dir.path().c_str(), 1);
  // No general.cfg has been written yet: a missing file reads as an empty setting.
  EXPECT_EQ(vendor_web_server(), "");
  dir.write("general.cfg", "[install]\nweb_server = http://127.0.0.1:8848\n");
  EXPECT_EQ(vendor_web_server(), "http://127.0.0.1:8848");
  EXPECT_EQ(vendor_address(vendor_web_server(), "webcfg.txt"), "http://127.0.0.1:8848/webcfg.txt");
  // The scratch directory ends with this test, so later tests in the process must not inherit its
  // path.
  unsetenv("TARSEL_PROGRAM_DIR");
}

}  // namespace
