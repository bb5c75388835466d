// What tells one version of a file from another without reading it: its
// size, its modification time and the file it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // nanoseconds since the epoch

    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

// The stamp of the file at path now; nothing when it cannot be looked at.
std::optional<TFileStamp> FileStampOf(const std::string& path);
