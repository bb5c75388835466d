#include "notation/notation_loader.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "notation/notation_line.h"
#include "platform/archive_reader.h"

namespace {

// A rule of ASCII hyphens (55 in every real text; any long run is taken).
bool IsRule(std::u16string_view line)
{
    return line.size() >= 20 &&
           std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u'-'; });
}

// The key's rules sit below the title lines; they are not looked for further down.
constexpr std::size_t kKeySearchLines = 60;

} // namespace

std::vector<TLinePart> FindLineParts(const std::vector<std::u16string>& lines)
{
    std::vector<TLinePart> parts(lines.size(), TLinePart::Body);
    std::size_t bodyFrom = 0;
    const std::size_t search = std::min(lines.size(), kKeySearchLines);
    for (std::size_t i = 0; i < search; ++i) {
        if (!IsRule(lines[i]))
            continue;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (IsRule(lines[j])) {
                std::fill(parts.begin() + static_cast<std::ptrdiff_t>(i),
                          parts.begin() + static_cast<std::ptrdiff_t>(j + 1), TLinePart::SymbolKey);
                bodyFrom = j + 1;
                break;
            }
        }
        break;
    }
    for (std::size_t i = lines.size(); i > bodyFrom; --i) {
        if (std::u16string_view(lines[i - 1]).substr(0, 3) == u"底本：") {
            std::fill(parts.begin() + static_cast<std::ptrdiff_t>(i - 1), parts.end(),
                      TLinePart::Footer);
            break;
        }
    }
    return parts;
}

std::int32_t AppendNotatedLines(const std::vector<std::u16string>& lines,
                                const TCharClasses& classes, TOrvelList& list,
                                const TPictureProbe& probe)
{
    const std::vector<TLinePart> parts = FindLineParts(lines);
    TNotationLineBuilder builder(SharedUnitClasses(classes));
    builder.SetPictureProbe(probe);
    TLineText cut;
    list.reserve(list.size() + lines.size());
    std::int64_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TLogicalLineInfo info;
        info.Position = static_cast<std::int32_t>(pos);
        info.block = builder.Build(lines[i], parts[i], cut);
        if (cut.text.empty()) {
            info.linesize = 1;
        } else {
            info.atoms = list.Store(cut);
            info.linesize = TotalLength(info.atoms->Str) + TotalLength(info.atoms->Ruby);
            for (TUnitStyle s : cut.style)
                list.styleSummary |= s;
            const auto& names = builder.LinePictures();
            for (std::size_t k = 0; k < names.size() && k < cut.pictures.size(); ++k)
                list.pictures.push_back({static_cast<std::int32_t>(i), cut.pictures[k].unit,
                                         names[k].file, names[k].description});
        }
        bool goesOn = builder.HeadingGoesOn() && !list.headings.empty();
        for (const THeading& h : builder.LineHeadings()) {
            if (goesOn) {
                THeading& last = list.headings.back();
                if (!h.text.empty())
                    last.text += (last.text.empty() ? u"" : u"　") + h.text;
                goesOn = false;
                continue;
            }
            THeading& heading = list.headings.emplace_back(h);
            heading.line = static_cast<std::int32_t>(i);
            heading.offset += info.Position;
        }
        pos += info.linesize;
        if (pos > INT32_MAX)
            throw TReadError("the text is too long to address");
        list.push_back(std::move(info));
    }
    return static_cast<std::int32_t>(pos);
}

bool LoadDocumentInMode(const std::string& path, const TCharClasses& classes, TNotationMode mode,
                        TLoadedDocument& doc, std::string* error, TTextEncoding encoding)
{
    if (mode == TNotationMode::AsWritten)
        return LoadDocumentFile(path, classes, doc, error, encoding);
    return LoadDocumentFileWith(
        path,
        [&classes, &path](TLineReader& reader, TByteStream& F, std::uint32_t& crc,
                          TOrvelList& list) {
            CheckLoadableSize(F);
            // Pictures come from where the text came from: its archive, or
            // its folder.
            const std::string folder = std::filesystem::path(path).parent_path().string();
            return AppendNotatedLines(reader.ReadAllLines(F, crc), classes, list,
                                      IsArchivePath(path)
                                          ? ArchivePictureProbe(path)
                                          : FolderPictureProbe(folder.empty() ? "." : folder));
        },
        doc, error, encoding);
}
