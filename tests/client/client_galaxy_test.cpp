// The stand-in galaxy in the built client, run headless: its object spawned
// under the root, its components ready, "Sol" made ready at level 2 over
// frames, with a looks line per star and planet; without the galaxy files
// the object waits naming the file, and the client still shuts down cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

#ifndef STARCLIENT_PATH
#error "STARCLIENT_PATH names the client executable"
#endif

namespace client_galaxy_test {

using test_support::ReadWholeFile;

class ClientGalaxyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.Made()); }

  // Runs the client over the stand-in base and start-up sets (and the
  // galaxy's files when asked) for a number of frames; answers the log.
  std::string Run(bool withGalaxy, int frames) {
    const std::string overlay = ReadWholeFile(std::string(STANDIN_BASE_OVERLAY) + ".ovl");
    EXPECT_FALSE(overlay.empty());
    test_support::WriteWholeFile(folder_ + "/StandInBase.ovl", overlay);
    std::error_code copied;
    std::filesystem::copy(STANDIN_STARTUP_DATA, folder_, std::filesystem::copy_options::recursive, copied);
    EXPECT_FALSE(copied) << copied.message();
    if (withGalaxy) {
      std::filesystem::copy(
          STANDIN_GALAXY_DATA, folder_,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, copied);
      EXPECT_FALSE(copied) << copied.message();
      std::filesystem::copy(
          STANDIN_CELESTIAL_DATA, folder_,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, copied);
      EXPECT_FALSE(copied) << copied.message();
    }
    test_support::WriteWholeFile(folder_ + "/AppConfig.xml",
                                 "<AppConfig><Network><LogFile>galaxy</LogFile></Network></AppConfig>\n");
    test_support::WriteWholeFile(folder_ + "/AppConfigLocal.xml",
                                 "<AppConfig><Network><VerboseLogging>2</VerboseLogging></Network>"
                                 "<Resources><BaseOverlay>StandInBase</BaseOverlay></Resources></AppConfig>\n");
    const std::string environment = "XDG_DATA_HOME='" + folder_ + "/xdg/data' XDG_CONFIG_HOME='" + folder_ +
                                    "/xdg/config' XDG_PICTURES_DIR='" + folder_ + "/xdg/pictures'";
    const std::string command = "cd '" + folder_ + "' && printf 'quit " + std::to_string(frames) + "\\n' | env " +
                                environment + " '" + STARCLIENT_PATH + "' -noninteractive > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder_ + "/err.txt");
    return ReadWholeFile(folder_ + "/Logs/galaxy.log");
  }

  test_support::TempFolder temp_{"client_galaxy_"};
  const std::string folder_ = temp_.Path();
};

TEST_F(ClientGalaxyTest, SolIsMadeReadyAtLevelTwo) {
  // Frames enough for the loads on a busy machine (the run is not timed).
  const std::string log = Run(true, 600);
  const char* const inOrder[] = {
      "Galaxy: object StandInGalaxy_0x",
      "Galaxy: components ready: SystemOverridesComponent, GalaxySystem, FactionRegistryComponent, "
      "PermitRegistryComponent, "
      "PeriodicTableComponent, CompoundTableComponent, ReactionTableComponent, StationQuantityComponent, "
      "StationNamesComponent, NebulaDatabaseComponent, SystemMetaDataComponent, PlanetColoursComponent, "
      "GalacticRegions, AtmosphereColoursComponent, TimeLapseComponent, StarSystemGeneratorComponent, "
      "StarSystemManager, "
      "PlanetOverridesComponent, PlanetMappingComponent, StarResourcesComponent",
      "Galaxy: IKilnstar request for \"Sol\" (10477373803) at level 2",
      "Galaxy: \"Sol\" Ready at level 2 after ",
      "Looks: Sol (body 0): star type 4, effect 'Star_G', flare 'LensFlare_Star'",
      "Looks: Earth (body 3): override groups 1, 2, 3, seed 4711; surface 'EarthLike_Temperate_Master'; thickness ",
      "KillObject StandInGalaxy",
      "Application shutting down"};
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
}

TEST_F(ClientGalaxyTest, WithoutTheGalaxyFilesTheObjectWaitsNamingTheFile) {
  // Past the object system's report period (2.9 s) the wait is logged.
  const std::string log = Run(false, 480);
  EXPECT_NE(log.find("Galaxy: object StandInGalaxy_0x"), std::string::npos) << log;
  EXPECT_EQ(log.find("Galaxy: components ready"), std::string::npos) << log;
  EXPECT_NE(log.find("Overlay Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/StandInGalaxy failed to load"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Application shutting down"), std::string::npos) << log;
}

}  // namespace client_galaxy_test
