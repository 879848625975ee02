// Test fixture for discovery units: a FakePlatform that serves the fake
// vendor libraries of build/lib (real shared objects, opened with the real
// dlopen) at whatever paths a test names, each configured by a text in a
// temporary folder (see tests/fakes/README.md). Every configuration traces
// its calls into one file that tests can read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "discovery/hba_layer_testing.h"
#include "tests/support/fake_platform.h"

class FakeLibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "fchba-discovery-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("FCHBA_FAKE_HBA_DIR", folder_.c_str(), 1);
    HbaResetLayerForTesting();
  }

  void TearDown() override {
    HbaResetLayerForTesting();
    unsetenv("FCHBA_FAKE_HBA_DIR");
    std::filesystem::remove_all(folder_);
  }

  // Serves build/lib/<fileName> at `path`, configured by `config`.
  void InstallLibrary(const std::string& path, const std::string& fileName, const std::string& config) {
    platform_.RedirectLibrary(path, std::string(FCHBA_BINARY_DIR) + "/lib/" + fileName);
    std::ofstream(folder_ + "/" + fileName + ".conf") << "trace " << TracePath() << "\n" << config;
  }

  void SetHbaConf(const std::string& text) { platform_.AddFile("/etc/hba.conf", text); }

  std::string TracePath() const { return folder_ + "/trace.log"; }
  std::string Trace() const {
    std::ifstream in(TracePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  size_t TraceCount(const std::string& text) const {
    std::string trace = Trace();
    size_t n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
    return n;
  }
  void ClearTrace() { std::ofstream(TracePath(), std::ios::trunc); }

  fchba::testing::FakePlatform platform_;
  fchba::ScopedPlatform scoped_{platform_};
  std::string folder_;
};
