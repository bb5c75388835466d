#include "document/document_loader.h"

#include "document/emphasis.h"
#include "document/external_chars.h"
#include "document/ruby.h"

TLogicalLineInfo MakeLogicalLine(const std::u16string& line, std::int32_t pos,
                                 const TCharClasses& classes)
{
    TLogicalLineInfo info;
    info.Position = pos;
    info.DrawWidth = -1;
    info.MaxVramCount = 0;
    if (line.empty()) {
        info.LineCount = 1;
        info.linesize = 1;
        return info;
    }
    std::u16string t1;
    ExpandExternalChars(line, t1);
    std::string ptstr;
    std::u16string t2 = ExtractPointCode(t1, ptstr);
    auto atoms = std::make_unique<TLineText>();
    ExtractRubyCode(t2, *atoms, ptstr, classes);
    atoms->text.shrink_to_fit();
    atoms->attr.shrink_to_fit();
    atoms->Str.shrink_to_fit();
    atoms->Ruby.shrink_to_fit();
    info.LineCount = 0;
    info.linesize = TotalLength(atoms->Str) + TotalLength(atoms->Ruby);
    info.atoms = std::move(atoms);
    return info;
}

std::int32_t RunLoadingLoop(TLineReader& reader, TByteStream& F, std::uint32_t& crc,
                            const TCharClasses& classes, TOrvelList& OrvelList)
{
    std::int32_t pos = 0;
    std::u16string line;
    std::int32_t size = 0;
    while (reader.ReadLine(F, line, size, crc) >= 0) {
        OrvelList.push_back(MakeLogicalLine(line, pos, classes));
        pos += OrvelList.back().linesize;
    }
    return pos;
}

bool LoadDocumentFile(const std::string& path, const TCharClasses& classes, TLoadedDocument& doc,
                      std::string* error)
{
    doc = TLoadedDocument{};
    std::unique_ptr<TFileStream> stream = TFileStream::Open(path, error);
    if (!stream)
        return false;
    try {
        TLineReader reader;
        reader.InitReadStream(*stream);
        std::uint32_t crc = 0;
        FileNameCrc(crc, path);
        doc.FileAllChars = RunLoadingLoop(reader, *stream, crc, classes, doc.lines);
        doc.checksum = crc;
    } catch (const TReadError& e) {
        if (error)
            *error = e.what();
        doc = TLoadedDocument{};
        return false;
    }
    return true;
}
