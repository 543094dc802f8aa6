// A temporary directory of files with long host names, half of them songs and half sounds, made
// the current directory for the benchmark's run, with a DOS state of its own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/dos/dos_state.h"

namespace tb::bench {

class LongNamesDirectory {
  public:
    explicit LongNamesDirectory(int files) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tbdosbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        for (int i = 0; i < files; ++i)
            std::ofstream(root_ / ("Drum Loop " + std::to_string(i) + (i % 2 ? ".wav" : ".tnb")))
                << "data";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    ~LongNamesDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }
    LongNamesDirectory(const LongNamesDirectory&) = delete;
    LongNamesDirectory& operator=(const LongNamesDirectory&) = delete;

  private:
    std::filesystem::path root_, previous_;
    dos::Dos dos_;
    dos::CurrentDos current_{dos_};
};

}  // namespace tb::bench
