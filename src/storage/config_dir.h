// The folder that holds the settings file and the reading-position list.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/file_lock.h"

inline constexpr char ORVEL_INI_FILE_NAME[] = "orvelview.ini";
inline constexpr char ORVEL_FILEINFO_LIST_NAME[] = "orvelflist.cfg";
inline constexpr char ORVEL_BOOKMARKS_FILE_NAME[] = "orvelmarks.cfg";
inline constexpr char ORVEL_ENCODINGS_FILE_NAME[] = "orvelencodings.cfg";
// Beside both files; running copies of the reader take turns through it.
inline constexpr char ORVEL_LOCK_FILE_NAME[] = "orvelview.lock";
// How long a save waits for the saves of other running copies.
inline constexpr std::chrono::milliseconds ORVEL_CONFIG_LOCK_TIMEOUT{3000};

// The folder for both files, by the first rule that applies:
//  1. $ORVEL_CONFIG_DIR, when set and not empty, as it stands;
//  2. the user's folder $XDG_CONFIG_HOME/orvelview (~/.config/orvelview when
//     the variable is unset, empty or not absolute) when it already holds
//     either file: once the files have moved there they are read from there,
//     even if exeDir becomes writable again;
//  3. exeDir, when a file can be created in it (tried for real: a permission
//     check would say yes to root on a read-only mount);
//  4. the user's folder, created (private to the user) when missing.
// Without a home folder to name the user's folder, exeDir.
std::string ResolveConfigDir(const std::string& exeDir);

// The lock that every read-modify-write of the settings file and the list
// holds: ORVEL_LOCK_FILE_NAME in the folder of path (either file). When it
// cannot be had within timeout (a copy that hangs, a folder without write
// permission) the result is not held and the caller goes on without it, as
// a single running copy would.
TFileLock LockConfigFolderOf(const std::string& path,
                             std::chrono::milliseconds timeout = ORVEL_CONFIG_LOCK_TIMEOUT);

// Removes the temporary files that saves killed half-way left in dir, for
// every file the reader writes, once they are more than a minute old. Called at start-up.
// Returns how many were removed.
std::size_t RemoveStaleSaveFiles(const std::string& dir);
