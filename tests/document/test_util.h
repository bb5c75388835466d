// Small helpers shared by the document tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "platform/utf.h"

// Shift_JIS bytes of UTF-8 text (what a document on disk holds).
inline std::string Sjis(std::string_view utf8)
{
    return EncodeCp932(Utf8ToUtf16(utf8));
}

inline std::u16string U16(std::string_view utf8)
{
    return Utf8ToUtf16(utf8);
}

inline std::string U8(std::u16string_view s)
{
    return Utf16ToUtf8(s);
}

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvel-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

    std::string Write(const std::string& name, std::string_view bytes) const
    {
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p.string();
    }

private:
    std::filesystem::path path_;
};
