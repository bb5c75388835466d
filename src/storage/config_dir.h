// The folder that holds the settings file and the reading-position list.
#pragma once

#include <string>

inline constexpr char ORVEL_INI_FILE_NAME[] = "orvelview.ini";
inline constexpr char ORVEL_FILEINFO_LIST_NAME[] = "orvelflist.cfg";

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
