// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes. Qt-free; where Qt is at hand the
// paths are also given as QStrings.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#if __has_include(<QString>)
#include <QFile>
#include <QString>
#define ORVEL_TEMP_FOLDER_WITH_QT 1
#endif

// The names of the entries of a folder.
inline std::set<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvel-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder could be made from " + pattern);
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder. name may hold subfolders; they are
    // made, so a file can be written there at once.
    std::string file(std::string_view name) const
    {
        const std::filesystem::path p = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(p.parent_path());
        return p.string();
    }

#ifdef ORVEL_TEMP_FOLDER_WITH_QT
    QString qPath() const
    {
        return QFile::decodeName(path_.c_str());
    }
    QString qFile(const QString& name) const
    {
        return QFile::decodeName(file(QFile::encodeName(name).toStdString()).c_str());
    }
#endif

private:
    std::string path_;
};
