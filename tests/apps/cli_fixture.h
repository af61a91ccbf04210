// Runs recoverer-cli the way a user's shell does, keeping what it writes in
// files of a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"

inline std::string Slurp(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class CliFixture : public ::testing::Test {
 protected:
  // Runs the program with `args` (shell words, redirections included);
  // `out` replaces standard output's file when given. Its exit status.
  int Run(const std::string& args, const std::string& out = "") {
    const std::string command = std::string(RECOVERER_CLI) + " " + args + " >" +
                                (out.empty() ? Dir / "out.txt" : out) + " 2>" + (Dir / "err.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() { return Slurp(Dir / "out.txt"); }
  std::string Err() { return Slurp(Dir / "err.txt"); }
  // The demo card image, made on first use.
  std::string Card() {
    const std::string path = Dir / "card.bin";
    if (!std::filesystem::exists(path)) {
      EXPECT_EQ(std::system((std::string(MAKE_DEMO_CARD) + " " + path).c_str()), 0);
    }
    return path;
  }

  TempDir Dir;
};
