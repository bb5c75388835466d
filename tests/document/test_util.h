// Small helpers shared by the document tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "platform/utf.h"

#include "../support/document_writer.h"
#include "../support/temp_folder.h"

// Shift_JIS bytes of UTF-8 text (what a document on disk holds).
inline std::string Sjis(std::string_view utf8)
{
    return SjisBytes(utf8);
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
class TempDir : public TempFolder {
public:
    std::filesystem::path operator/(const std::string& name) const
    {
        return std::filesystem::path(path()) / name;
    }
    // Writes bytes to name in the folder (subfolders made); returns its path.
    std::string Write(const std::string& name, std::string_view bytes) const
    {
        return WriteBytes(file(name), bytes);
    }
};
