// A temporary home for one test: HOME and the XDG folders point into it, and the uninstall
// environment starts clean.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/fixtures/temp_dir.h"
#include "uninstall/ui_environment.h"
#include "uninstall/ui_objects.h"

class TempHome {
 public:
  TempHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* v = std::getenv(name);
      Saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    Home = Dir.Path() / "home";
    Outside = Dir.Path() / "outside";
    std::filesystem::create_directories(Home / ".config");
    std::filesystem::create_directories(Home / ".local/share");
    std::filesystem::create_directories(Outside);
    std::filesystem::create_directories(Dir.Path() / "run");
    ::chmod((Dir.Path() / "run").c_str(), 0700);
    ::setenv("HOME", Home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Home / ".local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (Dir.Path() / "run").c_str(), 1);
    RegisterUninstallClasses();
    UIEnvironment().Reset();
  }
  ~TempHome() {
    UIEnvironment().Reset();
    UIEnvironment().AskOverwrite = nullptr;
    UIEnvironment().OnNote = nullptr;
    for (const auto& [name, value] : Saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

  // Writes a file (with its folders) and returns its path.
  static std::string Write(const std::filesystem::path& path, const std::string& text = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir Dir;
  std::filesystem::path Home;     // the temporary home
  std::filesystem::path Outside;  // a folder no item names: links point here

 private:
  std::map<std::string, std::optional<std::string>> Saved_;
};
