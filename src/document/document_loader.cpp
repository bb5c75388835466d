#include "document/document_loader.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <string>

#include "document/emphasis.h"
#include "document/external_chars.h"
#include "document/notation_marks.h"
#include "document/text_file.h"
#include "platform/simd_search.h"

namespace {

bool Contains(std::u16string_view s, char16_t c)
{
    return FindUnit(s.data(), 0, s.size(), c) < s.size();
}

} // namespace

// The unit table takes a few milliseconds to build; it only changes with the
// kinsoku table, so the last one built is kept.
std::shared_ptr<const TUnitClasses> SharedUnitClasses(const TCharClasses& classes)
{
    static std::mutex mutex;
    static TKinsokuTable key;
    static std::shared_ptr<const TUnitClasses> table;
    std::lock_guard<std::mutex> lock(mutex);
    if (!table || key != classes.kinsoku) {
        table = std::make_shared<const TUnitClasses>(classes);
        key = classes.kinsoku;
    }
    return table;
}

TLineLoader::TLineLoader(const TCharClasses& classes) : units_(SharedUnitClasses(classes)) {}

std::int32_t TLineLoader::Append(const std::u16string& line, std::int32_t pos, TDocumentLines& list)
{
    TLogicalLineInfo info;
    info.Position = pos;
    if (line.empty()) {
        info.linesize = 1;
        list.push_back(std::move(info));
        return 1;
    }
    // Most lines carry no external character and no emphasis annotation; the
    // two steps leave such lines untouched, so they are skipped for them.
    std::u16string_view text = line;
    const bool annotated =
        FindUnit2(text.data(), 0, text.size(), kReferenceMark, u'傍') < text.size();
    if (annotated && Contains(text, kReferenceMark)) {
        ExpandExternalChars(text, expanded_);
        text = expanded_;
    }
    std::string_view flags;
    if (annotated && Contains(text, u'傍')) { // every recognised annotation holds 」に傍点
        plain_ = ExtractPointCode(text, ptstr_);
        text = plain_;
        flags = ptstr_;
    }
    cut_.Clear();
    ExtractRubyCode(text, cut_, flags, *units_);
    info.atoms = list.Store(cut_);
    info.linesize = TotalLength(info.atoms->Str) + TotalLength(info.atoms->Ruby);
    const std::int32_t linesize = info.linesize;
    list.push_back(std::move(info));
    return linesize;
}

void CheckLoadableSize(TByteStream& F)
{
    // Offsets in the file and in the text are 32-bit; a longer file cannot be
    // addressed, and reserving its lines alone could exhaust memory.
    if (const std::int64_t size = F.SizeHint(); size > INT32_MAX)
        throw TReadError("the file is too large to load (" + std::to_string(size) + " bytes)");
}

std::int32_t RunLoadingLoop(TLineReader& reader, TByteStream& F, std::uint32_t& crc,
                            const TCharClasses& classes, TDocumentLines& OrvelList)
{
    CheckLoadableSize(F);
    TLineLoader loader(classes);
    // Paragraphs of real texts average a few hundred bytes; room for a line
    // every 128 bytes spares the growing list most of its copies.
    if (const std::int64_t size = F.SizeHint(); size > 0)
        OrvelList.reserve(OrvelList.size() + static_cast<std::size_t>(size / 128) + 16);
    std::int32_t pos = 0;
    std::u16string line;
    std::int32_t size = 0;
    while (reader.ReadLine(F, line, size, crc) >= 0)
        pos += loader.Append(line, pos, OrvelList);
    return pos;
}

bool LoadDocumentFile(const std::string& path, const TCharClasses& classes, TLoadedDocument& doc,
                      std::string* error, TTextEncoding encoding, const TParallelLoad& parallel)
{
    const TChunkedLoop chunked{
        parallel.threshold, [&classes, &parallel](const TTextSource& text, bool utf8,
                                                  std::uint32_t& crc, TDocumentLines& lines) {
            return LoadChunksAsWritten(text, utf8, crc, classes, lines, parallel);
        }};
    return LoadDocumentFileWith(
        path,
        [&classes](TLineReader& reader, TByteStream& F, std::uint32_t& crc, TDocumentLines& lines) {
            return RunLoadingLoop(reader, F, crc, classes, lines);
        },
        doc, error, encoding, &chunked);
}

bool LoadDocumentFileWith(const std::string& path, const TLoadingLoop& loop, TLoadedDocument& doc,
                          std::string* error, TTextEncoding encoding, const TChunkedLoop* chunked)
{
    doc = TLoadedDocument{};
    // A text in an archive is read into memory whole and loaded as a file of
    // its inner name would be: the same checksum, the same encoding rules.
    TTextFile file;
    if (!file.Open(path, error))
        return false;
    try {
        std::uint32_t crc = 0;
        FileNameCrc(crc, file.Name());
        encoding = file.DecideEncoding(encoding);
        std::unique_ptr<TByteStream> stream = file.Stream(error);
        if (!stream)
            return false;
        TLineReader reader;
        const std::int64_t size = stream->SizeHint();
        if (encoding == TTextEncoding::Cp932 && chunked && size >= 0 &&
            static_cast<std::uint64_t>(size) >= chunked->threshold) {
            // Read a chunk at a time by each worker: from the archive's
            // bytes, or from the file itself.
            CheckLoadableSize(*stream);
            stream.reset();
            doc.FileAllChars = chunked->run(*file.Source(), false, crc, doc.lines);
        } else if (encoding == TTextEncoding::Cp932) {
            reader.InitReadStream(*stream);
            doc.FileAllChars = loop(reader, *stream, crc, doc.lines);
        } else {
            // The text whole, its checksum over the file's bytes, read as
            // UTF-8 lines.
            CheckLoadableSize(*stream);
            std::string text;
            {
                const std::vector<std::uint8_t> bytes =
                    ReadUpTo(*stream, static_cast<std::size_t>(INT32_MAX));
                Crc32UpdateBlock(bytes.data(), bytes.size(), crc);
                text = TextAsUtf8(bytes, encoding);
            }
            const std::span<const std::uint8_t> utf8Bytes(
                reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            // The checksum is over the file's bytes, taken above.
            std::uint32_t bytesRead = 0;
            if (chunked && text.size() >= chunked->threshold) {
                doc.FileAllChars =
                    chunked->run(TMemoryTextSource(utf8Bytes), true, bytesRead, doc.lines);
            } else {
                TMemoryStream utf8(utf8Bytes.data(), utf8Bytes.size());
                reader.decodeUtf8 = true;
                reader.InitReadStream(utf8);
                doc.FileAllChars = loop(reader, utf8, bytesRead, doc.lines);
            }
        }
        doc.checksum = crc;
        doc.encoding = encoding;
    } catch (const TReadError& e) {
        if (error)
            *error = e.what();
        doc = TLoadedDocument{};
        return false;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "not enough memory to load the file";
        doc = TLoadedDocument{};
        return false;
    }
    return true;
}
