// A private program folder for the loader's tests: fresh for each test,
// writable by its owner only, as the loader trusts it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/Folders.h"

// Makes the folder Prefix-<pid>-<test name> in the temporary folder and
// makes it the program folder.
inline std::filesystem::path MakeProgramFolderForLibraries(const std::string& Prefix) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() /
                          (Prefix + "-" + std::to_string(getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  SetProgramFolderForTesting(folder);
  return folder;
}
