#include "notation/notation_loader.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include "notation/notation_line.h"
#include "platform/cp932.h"
#include "platform/utf.h"

namespace {

// A rule of ASCII hyphens (55 in every real text; any long run is taken).
bool IsRule(std::u16string_view line)
{
    return line.size() >= 20 &&
           std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u'-'; });
}

// The key's rules sit below the title lines; they are not looked for further down.
constexpr std::size_t kKeySearchLines = 60;

// Adds the headings of logical line `line` (starting at character offset
// position) to the document's; the first one goes on from the heading before
// when goesOn says so, its text joined to it.
void AddLineHeadings(TDocumentLines& list, const std::vector<THeading>& headings, bool goesOn,
                     std::int32_t line, std::int32_t position)
{
    goesOn = goesOn && !list.headings.empty();
    for (const THeading& h : headings) {
        if (goesOn) {
            THeading& last = list.headings.back();
            if (!h.text.empty())
                last.text += (last.text.empty() ? u"" : u"　") + h.text;
            goesOn = false;
            continue;
        }
        THeading& heading = list.headings.emplace_back(h);
        heading.line = line;
        heading.offset += position;
    }
}

} // namespace

namespace {

// What FindLineParts looks at in a line: whether it is a rule, and whether
// it starts with 底本：.
constexpr std::uint8_t kRuleMark = 1;
constexpr std::uint8_t kFooterMark = 2;

std::uint8_t LineMarks(std::u16string_view line)
{
    return static_cast<std::uint8_t>((IsRule(line) ? kRuleMark : 0) |
                                     (line.substr(0, 3) == u"底本：" ? kFooterMark : 0));
}

// The marks of a line from its bytes. Only a line whose first character is
// a hyphen can be a rule, and 底本： is three characters: the first 16 bytes
// decode to at least four characters, the first three of them as in the
// whole line (none reads more than four bytes from where it starts), so
// most lines are decoded no further.
std::uint8_t LineMarksOfBytes(std::string_view bytes, bool utf8, std::u16string& scratch)
{
    constexpr std::size_t kHead = 16;
    const auto decode = [&](std::string_view b) {
        scratch.clear();
        if (utf8)
            scratch = Utf8ToUtf16(b);
        else
            DecodeCp932Append(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), scratch);
    };
    decode(bytes.substr(0, kHead));
    if (bytes.size() > kHead && !scratch.empty() && scratch[0] == u'-')
        decode(bytes);
    return LineMarks(scratch);
}

// The parts of the lines from their marks alone.
std::vector<TLinePart> PartsFromMarks(const std::vector<std::uint8_t>& marks)
{
    std::vector<TLinePart> parts(marks.size(), TLinePart::Body);
    std::size_t bodyFrom = 0;
    const std::size_t search = std::min(marks.size(), kKeySearchLines);
    for (std::size_t i = 0; i < search; ++i) {
        if (!(marks[i] & kRuleMark))
            continue;
        for (std::size_t j = i + 1; j < marks.size(); ++j) {
            if (marks[j] & kRuleMark) {
                std::fill(parts.begin() + static_cast<std::ptrdiff_t>(i),
                          parts.begin() + static_cast<std::ptrdiff_t>(j + 1), TLinePart::SymbolKey);
                bodyFrom = j + 1;
                break;
            }
        }
        break;
    }
    for (std::size_t i = marks.size(); i > bodyFrom; --i) {
        if (marks[i - 1] & kFooterMark) {
            std::fill(parts.begin() + static_cast<std::ptrdiff_t>(i - 1), parts.end(),
                      TLinePart::Footer);
            break;
        }
    }
    return parts;
}

} // namespace

std::vector<TLinePart> FindLineParts(const std::vector<std::u16string>& lines)
{
    std::vector<std::uint8_t> marks(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        marks[i] = LineMarks(lines[i]);
    return PartsFromMarks(marks);
}

std::int32_t AppendNotatedLines(const std::vector<std::u16string>& lines,
                                const TCharClasses& classes, TDocumentLines& list,
                                const TPictureProbe& probe, std::int64_t stopAfter,
                                std::size_t* appended)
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
        AddLineHeadings(list, builder.LineHeadings(), builder.HeadingGoesOn(),
                        static_cast<std::int32_t>(i), info.Position);
        pos += info.linesize;
        if (pos > INT32_MAX)
            throw TReadError("the text is too long to address");
        list.push_back(std::move(info));
        if (appended)
            *appended = i + 1;
        if (pos >= stopAfter)
            break;
    }
    return static_cast<std::int32_t>(pos);
}

namespace {

// The headings one line of a chunk makes, joined to the document's in order
// once every chunk is done.
struct TLineHeadings {
    std::size_t line = 0; // in the chunk
    bool goesOn = false;  // the first goes on from the line before
    std::vector<THeading> headings;
};

// A chunk of the text in the full notation, built on a worker.
struct TNotatedChunk {
    std::size_t firstLine = 0; // in the document
    std::size_t lineCount = 0;
    std::uint32_t crc = 0; // of the chunk's bytes alone
    // The lines (Position not yet set) and the pictures, by line in the chunk.
    TDocumentLines list;
    std::vector<TLineHeadings> headings;
    // The state after each line where it differs from the one before, in
    // the first build from a fresh state; and the state after the last line.
    std::vector<std::pair<std::size_t, TBlockState>> changes;
    TBlockState end;
};

// Builds one line of a chunk as AppendNotatedLines does, into list (the
// line's info at index local) with its pictures and headings.
void BuildChunkLine(TNotationLineBuilder& builder, const std::u16string& line, TLinePart part,
                    std::size_t local, TLineText& cut, TDocumentLines& list, TLogicalLineInfo& info,
                    std::vector<TDocumentLines::TPicture>& pictures,
                    std::vector<TLineHeadings>& headings)
{
    info = TLogicalLineInfo{};
    info.block = builder.Build(line, part, cut);
    if (cut.text.empty()) {
        info.linesize = 1;
    } else {
        info.atoms = list.Store(cut);
        info.linesize = TotalLength(info.atoms->Str) + TotalLength(info.atoms->Ruby);
        const auto& names = builder.LinePictures();
        for (std::size_t k = 0; k < names.size() && k < cut.pictures.size(); ++k)
            pictures.push_back({static_cast<std::int32_t>(local), cut.pictures[k].unit,
                                names[k].file, names[k].description});
    }
    if (!builder.LineHeadings().empty())
        headings.push_back({local, builder.HeadingGoesOn(), builder.LineHeadings()});
}

// Puts the entries of the lines before upTo built again in place of the
// ones those lines had.
template <class T, class LineOf>
void ReplaceLeading(std::vector<T>& all, std::vector<T>&& redone, std::size_t upTo, LineOf lineOf)
{
    const auto keep = std::find_if(all.begin(), all.end(), [&](const T& e) {
        return static_cast<std::size_t>(lineOf(e)) >= upTo;
    });
    all.erase(all.begin(), keep);
    all.insert(all.begin(), std::make_move_iterator(redone.begin()),
               std::make_move_iterator(redone.end()));
}

// A load of a whole text in the full notation, chunk by chunk.
class TNotatedLoad {
public:
    TNotatedLoad(const TTextSource& text, bool utf8, const TCharClasses& classes,
                 const TPictureProbe& probe, const TParallelLoad& options)
        : text_(text), utf8_(utf8), probe_(probe),
          spans_(SplitAtLineFeeds(text, ChunkBytesFor(text.Size(), options))),
          workers_(WorkerCount(options)), chunks_(spans_.size()), units_(SharedUnitClasses(classes))
    {
    }

    void FindParts();
    void BuildChunks();
    std::int32_t Join(std::uint32_t& crc, TDocumentLines& list);

private:
    void BuildChunk(std::size_t k);
    void Finalize(std::size_t k);
    void RebuildStart(std::size_t k);

    const TTextSource& text_;
    const bool utf8_;
    const TPictureProbe& probe_;
    const std::vector<TTextChunk> spans_;
    const unsigned workers_;
    std::vector<TNotatedChunk> chunks_;
    const std::shared_ptr<const TUnitClasses> units_;
    std::vector<TLinePart> parts_;
    TScratchPool buffers_;
};

// A first reading of every chunk finds what the parts depend on; the lines
// are decoded again where they are built, so the text is never held whole
// as lines.
void TNotatedLoad::FindParts()
{
    const std::size_t n = chunks_.size();
    std::vector<std::vector<std::uint8_t>> chunkMarks(n);
    RunChunks(n, workers_, [&](std::size_t i) {
        std::vector<std::uint8_t> scratch = buffers_.Take();
        std::u16string decoded;
        chunks_[i].crc = ReadChunkLineBytes(text_, spans_[i], scratch, [&](std::string_view line) {
            chunkMarks[i].push_back(LineMarksOfBytes(line, utf8_, decoded));
            return true;
        });
        buffers_.Give(std::move(scratch));
    });
    std::vector<std::uint8_t> marks;
    for (std::size_t i = 0; i < n; ++i) {
        chunks_[i].firstLine = marks.size();
        chunks_[i].lineCount = chunkMarks[i].size();
        marks.insert(marks.end(), chunkMarks[i].begin(), chunkMarks[i].end());
        std::vector<std::uint8_t>().swap(chunkMarks[i]);
    }
    parts_ = PartsFromMarks(marks);
}

// Every chunk built from a fresh state at once. Chunk k is final once chunk
// k - 1 is: whoever finishes a chunk finalizes every chunk ready in order,
// unless another thread is at it.
void TNotatedLoad::BuildChunks()
{
    const std::size_t n = chunks_.size();
    std::mutex mutex;
    std::vector<char> built(n, 0);
    std::size_t finalized = 0;
    bool finalizing = false;
    RunChunks(n, workers_, [&](std::size_t k) {
        BuildChunk(k);
        std::unique_lock<std::mutex> lock(mutex);
        built[k] = 1;
        if (finalizing)
            return;
        finalizing = true;
        while (finalized < n && built[finalized]) {
            const std::size_t next = finalized;
            lock.unlock();
            try {
                Finalize(next);
            } catch (...) {
                lock.lock();
                finalizing = false;
                throw;
            }
            lock.lock();
            ++finalized;
        }
        finalizing = false;
    });
}

// The first build of chunk k, from a fresh state, noting where the state
// changes.
void TNotatedLoad::BuildChunk(std::size_t k)
{
    TNotatedChunk& c = chunks_[k];
    TNotationLineBuilder builder(units_);
    builder.SetPictureProbe(probe_);
    TLineText cut;
    c.list.reserve(c.lineCount);
    TBlockState last;
    std::size_t i = 0;
    std::vector<std::uint8_t> scratch = buffers_.Take();
    ReadChunkLines(text_, spans_[k], scratch, utf8_, [&](const std::u16string& line) {
        if (i >= c.lineCount)
            throw TReadError("the file changed while it was read");
        TLogicalLineInfo info;
        BuildChunkLine(builder, line, parts_[c.firstLine + i], i, cut, c.list, info,
                       c.list.pictures, c.headings);
        c.list.push_back(std::move(info));
        if (builder.CarriedState() != last) {
            last = builder.CarriedState();
            c.changes.emplace_back(i, last);
        }
        ++i;
        return true;
    });
    buffers_.Give(std::move(scratch));
    if (i != c.lineCount)
        throw TReadError("the file changed while it was read");
    c.end = last;
}

// Chunk k built again from the state the chunk before really ends in, until
// it meets the state of the first build.
void TNotatedLoad::RebuildStart(std::size_t k)
{
    TNotatedChunk& c = chunks_[k];
    TNotationLineBuilder builder(units_);
    builder.SetPictureProbe(probe_);
    builder.SetCarriedState(chunks_[k - 1].end);
    TLineText cut;
    std::vector<TDocumentLines::TPicture> pictures;
    std::vector<TLineHeadings> headings;
    TBlockState assumed;
    std::size_t change = 0;
    std::size_t i = 0;
    bool met = false;
    std::vector<std::uint8_t> scratch = buffers_.Take();
    ReadChunkLines(text_, spans_[k], scratch, utf8_, [&](const std::u16string& line) {
        if (i >= c.lineCount)
            throw TReadError("the file changed while it was read");
        const std::size_t at = c.firstLine + i;
        BuildChunkLine(builder, line, parts_[at], i, cut, c.list, c.list[i], pictures, headings);
        while (change < c.changes.size() && c.changes[change].first <= i)
            assumed = c.changes[change++].second;
        met = builder.CarriedState() == assumed;
        ++i;
        return !met;
    });
    buffers_.Give(std::move(scratch));
    ReplaceLeading(c.list.pictures, std::move(pictures), i,
                   [](const TDocumentLines::TPicture& p) { return p.line; });
    ReplaceLeading(c.headings, std::move(headings), i,
                   [](const TLineHeadings& h) { return h.line; });
    if (!met)
        c.end = builder.CarriedState();
}

void TNotatedLoad::Finalize(std::size_t k)
{
    TNotatedChunk& c = chunks_[k];
    if (k > 0 && chunks_[k - 1].end != TBlockState{})
        RebuildStart(k);
    for (const TLogicalLineInfo& info : c.list)
        if (info.atoms)
            for (TUnitStyle s : info.atoms->style)
                c.list.styleSummary |= s;
    std::vector<std::pair<std::size_t, TBlockState>>().swap(c.changes);
    c.list.ReleaseSpareRoom();
}

// The chunks joined in order: offsets, pictures and headings rebased.
std::int32_t TNotatedLoad::Join(std::uint32_t& crc, TDocumentLines& list)
{
    std::size_t total = list.size();
    for (const TNotatedChunk& c : chunks_)
        total += c.lineCount;
    list.reserve(total);
    const std::size_t base = list.size();
    std::int64_t pos = 0;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        TNotatedChunk& c = chunks_[i];
        crc = CombineCrc(crc, c.crc, spans_[i].size);
        list.styleSummary |= c.list.styleSummary;
        for (TDocumentLines::TPicture& p : c.list.pictures) {
            p.line += static_cast<std::int32_t>(c.firstLine);
            list.pictures.push_back(std::move(p));
        }
        const std::size_t first = list.size();
        list.Adopt(std::move(c.list));
        for (std::size_t k = first; k < list.size(); ++k) {
            list[k].Position = static_cast<std::int32_t>(pos);
            pos += list[k].linesize;
            if (pos > INT32_MAX)
                throw TReadError("the text is too long to address");
        }
        for (const TLineHeadings& line : c.headings) {
            const std::size_t at = c.firstLine + line.line;
            AddLineHeadings(list, line.headings, line.goesOn, static_cast<std::int32_t>(at),
                            list[base + at].Position);
        }
    }
    return static_cast<std::int32_t>(pos);
}

} // namespace

std::int32_t LoadChunksNotated(const TTextSource& text, bool utf8, std::uint32_t& crc,
                               const TCharClasses& classes, TDocumentLines& list,
                               const TPictureProbe& probe, const TParallelLoad& options)
{
    TNotatedLoad load(text, utf8, classes, probe, options);
    load.FindParts();
    load.BuildChunks();
    return load.Join(crc, list);
}

bool LoadDocumentInMode(const std::string& path, const TCharClasses& classes, TNotationMode mode,
                        TLoadedDocument& doc, std::string* error, TTextEncoding encoding,
                        const TParallelLoad& parallel)
{
    if (mode == TNotationMode::AsWritten)
        return LoadDocumentFile(path, classes, doc, error, encoding, parallel);
    // Pictures come from where the text came from: its archive, or its folder.
    const auto probeFor = [&path] { return PictureProbeForText(path); };
    const TChunkedLoop chunked{
        parallel.threshold,
        [&](const TTextSource& text, bool utf8, std::uint32_t& crc, TDocumentLines& list) {
            return LoadChunksNotated(text, utf8, crc, classes, list, probeFor(), parallel);
        }};
    return LoadDocumentFileWith(
        path,
        [&](TLineReader& reader, TByteStream& F, std::uint32_t& crc, TDocumentLines& list) {
            CheckLoadableSize(F);
            return AppendNotatedLines(reader.ReadAllLines(F, crc), classes, list, probeFor());
        },
        doc, error, encoding, &chunked);
}

bool LoadDocumentFirstPart(const std::string& path, const TCharClasses& classes, TNotationMode mode,
                           const std::function<std::int64_t(std::uint32_t checksum)>& wanted,
                           TLoadedDocument& doc, bool& complete, std::string* error,
                           TTextEncoding encoding)
{
    complete = true;
    return LoadDocumentFileWith(
        path,
        [&](TLineReader& reader, TByteStream& F, std::uint32_t& crc, TDocumentLines& list) {
            CheckLoadableSize(F);
            const std::vector<std::u16string> lines = reader.ReadAllLines(F, crc);
            // crc is the whole file's now: it names the document.
            const std::int64_t stopAfter = wanted(crc);
            std::size_t made = 0;
            std::int64_t pos = 0;
            if (mode == TNotationMode::Full) {
                pos = AppendNotatedLines(lines, classes, list, PictureProbeForText(path), stopAfter,
                                         &made);
            } else {
                TLineLoader loader(classes);
                while (made < lines.size() && (made == 0 || pos < stopAfter)) {
                    pos += loader.Append(lines[made], static_cast<std::int32_t>(pos), list);
                    if (pos > INT32_MAX)
                        throw TReadError("the text is too long to address");
                    ++made;
                }
            }
            complete = made >= lines.size();
            return static_cast<std::int32_t>(pos);
        },
        doc, error, encoding);
}
