#pragma once

#include <filesystem>
#include <string>

// A fresh folder of this process's own (mode 0700) in the temporary folder, removed with everything in it
// when it goes. The shared temporary folder is open to every user, so another user could plant links
// under a fixed name there; a fresh folder cannot be planted.
class PrivateTempFolder {
  public:
    // Named `prefix` and a random part. Throws std::filesystem::filesystem_error when it cannot be made.
    explicit PrivateTempFolder(const std::string& prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
