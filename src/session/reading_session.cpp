#include "session/reading_session.h"

#include "document/document_text.h"
#include "platform/archive_reader.h"
#include "platform/byte_stream.h"
#include "platform/text_encoding.h"
#include "storage/document_encodings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

namespace {

// The last component of a path.
std::u16string FileNameOf(const std::u16string& path)
{
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

TReadingSession::TReadingSession(TPageMetrics& metrics) : metrics_(metrics), engine_(metrics)
{
    ConfigureLayout(engine_.Config());
    metrics_.Configure(view_, Vertical());
}

struct TReadingSession::TBackgroundLoad {
    bool ok = false;
    TLoadedDocument doc;
    std::string error;
    // The file before and after it was read.
    std::optional<TFileStamp> before;
    std::optional<TFileStamp> after;
};

TReadingSession::~TReadingSession() = default;

void TReadingSession::ApplySettings(const TSettings& s)
{
    TLayoutConfig config = engine_.Config();
    config.justify = s.is_justify;
    config.prohibit = s.is_prohibit;
    config.prohibitLatin = s.is_prohibit_alp;
    config.rotateLatin = s.is_alph90rot;
    config.latinOrientation = static_cast<TLatinOrientation>(s.LatinOrientation);
    config.hangPunctuation = s.is_hang;
    autoTcy_ = s.is_auto_tcy;
    prefs_.saveFilePos = s.is_savefilepos;
    prefs_.reopenLast = s.is_reopenlast;
    prefs_.defaultVertical = s.is_defaultvert;
    notationMode_ = s.is_notation ? TNotationMode::Full : TNotationMode::AsWritten;
    ConfigureLayout(config);
    recent_.Assign(s.FileHist);
    // The kinsoku table always starts as the default, whatever the file holds.
    classes_.kinsoku = kDefaultKinsokuTable;

    // A hand-edited file may hold any number: sizes are kept within the zoom
    // range and the ruby ratio within what the font dialog offers.
    TViewSettings view;
    view.face = s.FontName;
    view.size = std::clamp(s.Size, TViewSettings::kMinSize, TViewSettings::kMaxSize);
    view.resetSize = view.size;
    view.rubyRatio =
        std::clamp(s.rubyRatio, TViewSettings::kMinRubyRatio, TViewSettings::kMaxRubyRatio);
    view.textColour = static_cast<std::uint32_t>(s.ChrColor);
    view.pageColour = static_cast<std::uint32_t>(s.BackColor);
    view.margin = s.Margin;
    SetView(view);
}

void TReadingSession::CollectSettings(TSettings& s) const
{
    const TLayoutConfig& config = engine_.Config();
    s.is_justify = config.justify;
    s.is_prohibit = config.prohibit;
    s.is_prohibit_alp = config.prohibitLatin;
    s.is_alph90rot = config.rotateLatin;
    s.LatinOrientation = static_cast<std::int32_t>(config.latinOrientation);
    s.is_hang = config.hangPunctuation;
    s.is_auto_tcy = autoTcy_;
    s.is_savefilepos = prefs_.saveFilePos;
    s.is_reopenlast = prefs_.reopenLast;
    s.is_defaultvert = prefs_.defaultVertical;
    s.is_notation = notationMode_ == TNotationMode::Full;
    s.Proh_LineTop = GetProhibitString(true, classes_.kinsoku);
    s.Proh_LineEnd = GetProhibitString(false, classes_.kinsoku);
    s.FileHist = recent_.Entries();
    s.FileHistOpened = recent_.Opened();
    s.ChrColor = static_cast<std::int32_t>(view_.textColour);
    s.BackColor = static_cast<std::int32_t>(view_.pageColour);
    s.FontName = view_.face;
    s.Size = view_.size;
    s.rubyRatio = view_.rubyRatio;
    s.Margin = view_.margin;
}

bool TReadingSession::Load(const std::string& path, TLoadedDocument& loaded, std::string& error,
                           TTextEncoding encoding)
{
    try {
        return LoadDocumentInMode(path, classes_, notationMode_, loaded, &error, encoding);
    } catch (const std::exception& e) {
        // Out of memory on a huge file, above all.
        error = e.what();
        return false;
    }
}

void TReadingSession::Install(TLoadedDocument&& loaded, std::string path, std::u16string fileName,
                              std::int32_t offset, TTextEncoding choice)
{
    position_.SetDocument(nullptr);
    document_ = std::make_shared<OpenDocument>(
        OpenDocument{std::move(loaded.lines), loaded.FileAllChars, std::move(fileName),
                     std::move(path), loaded.encoding, choice});
    metrics_.SetDocumentStyles(document_->lines.styleSummary, notationMode_ == TNotationMode::Full);
    position_.SetDocument(&document_->lines);
    paginator_.Reset();
    if (listener_)
        listener_->DocumentLoaded();
    // The page stands at its place before the window hears of the document:
    // showing the bar of the direction may resize the page, and a relayout
    // then keeps this place rather than the top.
    position_.SetPageStartAtOffset(offset);
}

TReadingSession::OpenResult
TReadingSession::Open(const std::string& path, const std::u16string& display, TTextEncoding choice)
{
    OpenResult result;
    TLoadedDocument loaded;
    bool complete = true;
    // A file that changes while it is read is read again, a few times, until
    // one version of it is read all through.
    std::optional<TFileStamp> stamp;
    bool whole = false;
    for (int attempt = 0; attempt < 3 && !whole; ++attempt) {
        if (attempt > 0) {
            // Let the writer finish: the file must keep still for a tenth of
            // a second (a second at most) before it is read again, or a
            // file being rewritten would be read while it is still empty.
            std::optional<TFileStamp> before = FileStampOf(path);
            for (int waited = 0; waited < 10; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::optional<TFileStamp> now = FileStampOf(path);
                if (now == before)
                    break;
                before = now;
            }
        }
        stamp = FileStampOf(path);
        result.ok = LoadFirstStep(path, loaded, result.error, complete, choice);
        if (!result.ok)
            return result;
        whole = stamp && FileStampOf(path) == stamp;
    }
    if (!encodingPath_.empty()) {
        if (choice != TTextEncoding::Auto) {
            StoreDocumentEncoding(encodingPath_, loaded.checksum, choice);
        } else if (const TTextEncoding kept = FindDocumentEncoding(encodingPath_, loaded.checksum);
                   kept != TTextEncoding::Auto) {
            // Read again, whole, in the encoding chosen for it before.
            TLoadedDocument again;
            std::string why;
            if (Load(path, again, why, kept)) {
                loaded = std::move(again);
                complete = true;
                choice = kept;
            }
        }
    }
    backgroundLoad_.Cancel();

    // The document left keeps its place before the new one is looked up, so
    // reopening the same document finds where it was just left.
    StoreRecord();
    if (listPath_.empty() || !prefs_.saveFilePos)
        record_ = TFileInfo{-1, loaded.checksum, 0, prefs_.defaultVertical};
    else
        FindFileInfo(listPath_, loaded.checksum, record_, prefs_.defaultVertical);

    ConfigureDirection(record_.is_vertmode);
    // A record kept in the other notation mode, or of a file since cut short,
    // may point past the end: the page then opens at the end, inside the text.
    const std::int32_t readpos = std::clamp(record_.readpos, 0, std::max(loaded.FileAllChars, 0));
    // A new document is read in the encoding it is guessed to have, or the
    // one chosen for it.
    Install(std::move(loaded), path, FileNameOf(display), readpos, choice);
    openedStamp_ = stamp;
    readWhole_ = whole;
    if (listener_) {
        listener_->WritingDirectionChanged(record_.is_vertmode);
        listener_->ScrollRangeChanged(document_->FileAllChars);
    }
    recent_.Add(display);
    SetPageStartAtOffset(readpos);
    if (!complete)
        LoadInBackground(document_->encoding);
    return result;
}

bool TReadingSession::LoadFirstStep(const std::string& path, TLoadedDocument& loaded,
                                    std::string& error, bool& complete, TTextEncoding choice)
{
    complete = true;
    if (choice == TTextEncoding::Auto && !IsArchivePath(path)) {
        // Only text is guessed at: its first bytes must read as text.
        if (std::unique_ptr<TFileStream> head = TFileStream::Open(path, nullptr)) {
            const std::vector<std::uint8_t> bytes = ReadUpTo(*head, kSniffBytes);
            if (!LooksLikeText(bytes, bytes.size() < kSniffBytes)) {
                error = "not a text file";
                return false;
            }
        }
    }
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec || bytes < loadSteps_.backgroundBytes || IsArchivePath(path) ||
        choice != TTextEncoding::Auto)
        return Load(path, loaded, error, choice);
    // As far as the place the document will open at, and a stretch after it:
    // the place its record keeps, or the page shown when it is open already.
    const auto wanted = [this](std::uint32_t checksum) {
        std::int64_t place = 0;
        if (document_ && record_.filecrc == checksum) {
            place = position_.PageStartOffset();
        } else if (!listPath_.empty() && prefs_.saveFilePos) {
            TFileInfo found;
            FindFileInfo(listPath_, checksum, found, prefs_.defaultVertical);
            place = found.readpos;
        }
        return std::max<std::int64_t>(place, 0) + loadSteps_.firstStepLead;
    };
    try {
        return LoadDocumentFirstPart(path, classes_, notationMode_, wanted, loaded, complete,
                                     &error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void TReadingSession::LoadInBackground(TTextEncoding encoding)
{
    // The worker has its own copies of what it reads with; the load cannot
    // stop half-way, its result is only dropped when the document is left.
    backgroundLoad_.Start(
        [path = document_->path, classes = classes_, mode = notationMode_,
         encoding](const std::atomic<bool>&) {
            TBackgroundLoad load;
            load.before = FileStampOf(path);
            try {
                load.ok = LoadDocumentInMode(path, classes, mode, load.doc, &load.error, encoding);
            } catch (const std::exception& e) {
                load.error = e.what();
            }
            load.after = FileStampOf(path);
            return load;
        },
        [this](TBackgroundLoad&& load) { FinishBackgroundLoad(std::move(load)); });
}

void TReadingSession::FinishBackgroundLoad(TBackgroundLoad&& load)
{
    if (!document_)
        return;
    // A file changed since the first step stays as first read, and the
    // reader is told: opening it again reads the new file.
    const bool same = load.ok && load.doc.checksum == record_.filecrc && openedStamp_ &&
                      load.before == openedStamp_ && load.after == openedStamp_ &&
                      FileStampOf(document_->path) == openedStamp_;
    if (!same) {
        if (listener_)
            listener_->DocumentChangedWhileLoading();
        return;
    }
    const std::int32_t offset = position_.PageStartOffset();
    Install(std::move(load.doc), document_->path, document_->fileName, offset, document_->choice);
    if (listener_)
        listener_->ScrollRangeChanged(document_->FileAllChars);
    SetPageStartAtOffset(offset);
}

bool TReadingSession::SetNotationMode(TNotationMode mode, std::string* error)
{
    if (mode == notationMode_)
        return true;
    const TNotationMode old = notationMode_;
    notationMode_ = mode;
    ConfigureLayout(engine_.Config());
    if (!document_ || Reload(error))
        return true;
    notationMode_ = old;
    ConfigureLayout(engine_.Config());
    return false;
}

TTextEncoding TReadingSession::Encoding() const
{
    return document_ ? document_->encoding : TTextEncoding::Cp932;
}

TTextEncoding TReadingSession::EncodingChoice() const
{
    return document_ ? document_->choice : TTextEncoding::Auto;
}

bool TReadingSession::SetEncoding(TTextEncoding choice, std::string* error)
{
    if (!document_)
        return false;
    if (choice == document_->choice)
        return true;
    const TTextEncoding old = document_->choice;
    document_->choice = choice;
    if (Reload(error)) {
        // Kept for the next time the document is opened.
        if (!encodingPath_.empty())
            StoreDocumentEncoding(encodingPath_, record_.filecrc, choice);
        return true;
    }
    document_->choice = old;
    return false;
}

bool TReadingSession::Reload(std::string* error)
{
    backgroundLoad_.Cancel(); // read whole here
    TLoadedDocument loaded;
    std::string why;
    const std::optional<TFileStamp> stamp = FileStampOf(document_->path);
    if (!Load(document_->path, loaded, why, document_->choice)) {
        if (error)
            *error = why;
        return false;
    }
    // Read again from a file that has changed since it was opened, or while
    // this read went on, the record's checksum names no version read.
    readWhole_ = readWhole_ && stamp && FileStampOf(document_->path) == stamp &&
                 loaded.checksum == record_.filecrc;
    openedStamp_ = stamp;
    // Lines are the file's lines in both modes: the page keeps its line and
    // as much of its place in it as the line still has.
    std::int32_t offset = 0;
    const auto idx = static_cast<std::size_t>(std::max(position_.PageStartLine(), 0));
    if (idx < document_->lines.size() && idx < loaded.lines.size()) {
        const std::int32_t into = position_.PageStartOffset() - document_->lines[idx].Position;
        const TLogicalLineInfo& line = loaded.lines[idx];
        offset = line.Position + std::clamp(into, 0, std::max(line.linesize - 1, 0));
    } else if (!loaded.lines.empty()) {
        offset = loaded.lines.back().Position; // fewer lines now: the last one
    }
    Install(std::move(loaded), document_->path, document_->fileName, offset, document_->choice);
    if (listener_)
        listener_->ScrollRangeChanged(document_->FileAllChars);
    SetPageStartAtOffset(offset);
    return true;
}

std::string TReadingSession::DocumentFolder() const
{
    if (!document_)
        return {};
    const std::size_t slash = document_->path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : document_->path.substr(0, slash);
}

void TReadingSession::StoreRecord()
{
    // A file that changed while it was read has a checksum of no version
    // of it: nothing is stored under it.
    if (!document_ || listPath_.empty() || !prefs_.saveFilePos || !readWhole_)
        return;
    std::string error;
    if (!AddFileInfo(listPath_, record_, &error) && listener_)
        listener_->RecordNotStored(listPath_, error);
}

void TReadingSession::CloseDocument()
{
    backgroundLoad_.Cancel();
    paginator_.Reset();
    position_.SetDocument(nullptr);
    position_.SetPageStartAtTop();
    document_.reset();
}

TSessionStatus TReadingSession::Status() const
{
    TSessionStatus s;
    if (!document_)
        return s;
    s.hasDocument = true;
    s.fileName = document_->fileName;
    s.offset = position_.PageStartOffset();
    s.line = position_.PageStartLine() + 1;
    s.lines = static_cast<std::int64_t>(document_->lines.size());
    s.encoding = EncodingName(document_->encoding);
    if (!document_->lines.headings.empty()) {
        // The heading of the page's first line of text: a page that opens
        // with blank lines before a heading stands under that heading.
        std::int32_t first = s.offset;
        const TPagePlan plan = position_.PlanPage(position_.PageStartLine(),
                                                  position_.PageStartDisplayLine(), PageLines());
        for (const TPageLine& l : plan.lines) {
            const TLogicalLineInfo& line = document_->lines[static_cast<std::size_t>(l.idx)];
            if (line.atoms) {
                first = std::max(first, position_.GetCharOffset(l.idx, l.line));
                break;
            }
        }
        if (const THeading* h = HeadingAt(first))
            s.heading = h->text;
    }
    if (paginator_.Done()) {
        s.page = std::max(paginator_.PageOf(s.offset), 1);
        s.pages = static_cast<std::int32_t>(paginator_.PageStarts().size());
    } else if (document_->FileAllChars > 0) {
        s.percent = static_cast<int>(std::int64_t(s.offset) * 100 / document_->FileAllChars);
    }
    return s;
}

bool TReadingSession::PaginateSome(int budget)
{
    if (!PaginationPending())
        return false;
    if (paginator_.Step(position_, PageLines(), budget))
        return true;
    if (listener_)
        listener_->StatusChanged(Status());
    return false;
}

const std::vector<THeading>& TReadingSession::Headings() const
{
    static const std::vector<THeading> none;
    return document_ ? document_->lines.headings : none;
}

const THeading* TReadingSession::HeadingAt(std::int32_t offset) const
{
    const std::vector<THeading>& all = Headings();
    auto after = std::upper_bound(all.begin(), all.end(), offset,
                                  [](std::int32_t o, const THeading& h) { return o < h.offset; });
    return after == all.begin() ? nullptr : &*(after - 1);
}

TPageStart TReadingSession::PageStart() const
{
    return TPageStart{position_.PageStartLine(), position_.PageStartDisplayLine(),
                      position_.PageStartOffset()};
}

void TReadingSession::SetPageStartAtOffset(std::int32_t offset)
{
    if (!document_)
        return;
    position_.SetPageStartAtOffset(offset);
    PageMoved();
}

void TReadingSession::SetPageStartAtLine(std::int32_t idx, std::int32_t line)
{
    position_.SetPageStartAtLine(idx, line);
    PageMoved();
}

void TReadingSession::PageMoved()
{
    record_.readpos = position_.PageStartOffset();
    record_.is_vertmode = Vertical();
    if (!listener_)
        return;
    listener_->PageChanged(PageStart());
    listener_->StatusChanged(Status());
    if (PaginationPending() && !pagination_.Pending())
        pagination_.Start([this] { return PaginateSome(kPaginationSlice); });
}

bool TReadingSession::StepLines(int n)
{
    if (!document_ || document_->lines.empty() || n == 0)
        return false;
    std::int32_t idx = 0;
    const std::int32_t line =
        n > 0 ? position_.DisplayLinesForward(position_.PageStartLine(),
                                              position_.PageStartDisplayLine(), n, idx)
              : position_.DisplayLinesBack(position_.PageStartLine(),
                                           position_.PageStartDisplayLine(), -n, idx);
    if (idx == position_.PageStartLine() && line == position_.PageStartDisplayLine())
        return false;
    SetPageStartAtLine(idx, line);
    return true;
}

void TReadingSession::JumpTo(std::int32_t offset)
{
    SetPageStartAtOffset(offset);
}

std::int32_t TReadingSession::PageEndOffset() const
{
    if (!document_)
        return 0;
    const TPagePlan plan = position_.PlanPage(position_.PageStartLine(),
                                              position_.PageStartDisplayLine(), PageLines());
    if (plan.last)
        return document_->FileAllChars;
    return position_.GetCharOffset(plan.nextIdx, plan.nextLine);
}

std::u16string TReadingSession::DocumentTitle() const
{
    return document_ ? ::DocumentTitle(document_->lines) : std::u16string();
}

bool TReadingSession::Bookmarks(std::vector<TBookmark>& out, std::string* error) const
{
    out.clear();
    if (!document_ || bookmarkPath_.empty())
        return true;
    return LoadBookmarks(bookmarkPath_, record_.filecrc, out, error);
}

bool TReadingSession::AddBookmark(const std::u16string& note, TBookmark* added, std::string* error)
{
    if (!document_ || bookmarkPath_.empty()) {
        if (error)
            *error = "no document is open";
        return false;
    }
    if (!readWhole_) {
        if (error)
            *error = "the file changed while it was read; open it again to mark it";
        return false;
    }
    TBookmark mark;
    mark.filecrc = record_.filecrc;
    mark.offset = position_.PageStartOffset();
    mark.excerpt = ExcerptAt(document_->lines, mark.offset, kExcerptLength);
    mark.note = note;
    if (!::AddBookmark(bookmarkPath_, mark, error))
        return false;
    if (added)
        *added = std::move(mark);
    return true;
}

bool TReadingSession::SetBookmarkNote(std::uint64_t id, const std::u16string& note,
                                      std::string* error)
{
    return document_ && !bookmarkPath_.empty() &&
           ::SetBookmarkNote(bookmarkPath_, record_.filecrc, id, note, error);
}

bool TReadingSession::RemoveBookmark(std::uint64_t id, std::string* error)
{
    return document_ && !bookmarkPath_.empty() &&
           ::RemoveBookmark(bookmarkPath_, record_.filecrc, id, error);
}

bool TReadingSession::GoToPage(std::int32_t page)
{
    const std::vector<std::int32_t>& starts = paginator_.PageStarts();
    if (!document_ || page < 1 || static_cast<std::size_t>(page) > starts.size())
        return false;
    JumpTo(starts[static_cast<std::size_t>(page) - 1]);
    return true;
}

void TReadingSession::GoToPercent(double percent)
{
    if (!document_)
        return;
    const double p = std::clamp(percent, 0.0, 100.0);
    if (p >= 100.0 && !document_->lines.empty()) {
        // The end is the last page, whole.
        JumpTo(LastPageOffset());
        return;
    }
    JumpTo(static_cast<std::int32_t>(document_->FileAllChars * p / 100.0));
}

std::int32_t TReadingSession::LastPageOffset()
{
    // The full notation's last page is the one its pages are counted to,
    // which a walk back from the end need not meet: counted to the end now
    // if the count in the background has not got there.
    if (notationMode_ == TNotationMode::Full) {
        while (PaginationPending() && paginator_.Step(position_, PageLines(), 1 << 20)) {
        }
        if (!paginator_.PageStarts().empty())
            return paginator_.PageStarts().back();
    }
    std::int32_t idx = 0;
    const std::int32_t line = position_.LastPageStart(PageLines(), idx);
    return position_.GetCharOffset(idx, line);
}

std::int32_t TReadingSession::CountedPageBefore()
{
    const std::vector<std::int32_t>& starts = paginator_.PageStarts();
    if (notationMode_ != TNotationMode::Full || starts.empty())
        return -1;
    const std::int32_t here =
        position_.GetCharOffset(position_.PageStartLine(), position_.PageStartDisplayLine());
    if (!paginator_.Done() && starts.back() < here)
        return -1;
    // From a page scrolled to between the counted ones, the walk back by a
    // page's lines shows what comes just before it.
    const auto at = std::lower_bound(starts.begin(), starts.end(), here);
    if (at == starts.end() || *at != here)
        return -1;
    return at == starts.begin() ? 0 : *(at - 1);
}

int TReadingSession::PageLines() const
{
    return metrics_.GetYLines(engine_.Config().PageExtent());
}

std::int32_t TReadingSession::ResolveScroll(TScrollBarKind bar, TScrollRequest request,
                                            std::int32_t proposed)
{
    if (!document_ || document_->lines.empty())
        return proposed;
    const bool horizontalBar = bar == TScrollBarKind::Horizontal;
    if (horizontalBar) {
        // Its left end and left arrow lead forward through the text.
        switch (request) {
        case TScrollRequest::LineUp:
            request = TScrollRequest::LineDown;
            break;
        case TScrollRequest::LineDown:
            request = TScrollRequest::LineUp;
            break;
        case TScrollRequest::PageUp:
            request = TScrollRequest::PageDown;
            break;
        case TScrollRequest::PageDown:
            request = TScrollRequest::PageUp;
            break;
        case TScrollRequest::Top:
            request = TScrollRequest::Bottom;
            break;
        case TScrollRequest::Bottom:
            request = TScrollRequest::Top;
            break;
        default:
            break;
        }
    }
    const auto offsetAfter = [this](int n) {
        std::int32_t idx = 0;
        const std::int32_t line =
            n > 0 ? position_.DisplayLinesForward(position_.PageStartLine(),
                                                  position_.PageStartDisplayLine(), n, idx)
                  : position_.DisplayLinesBack(position_.PageStartLine(),
                                               position_.PageStartDisplayLine(), -n, idx);
        return position_.GetCharOffset(idx, line);
    };
    std::int32_t length = document_->FileAllChars;
    if (notationMode_ == TNotationMode::Full &&
        (request == TScrollRequest::Bottom || request == TScrollRequest::Top))
        length = LastPageOffset(); // the last page, whole, as the pages are counted
    std::int32_t pos = proposed;
    switch (request) {
    case TScrollRequest::LineUp:
        pos = offsetAfter(-1);
        break;
    case TScrollRequest::LineDown:
        pos = offsetAfter(1);
        break;
    case TScrollRequest::PageUp: {
        // The full notation goes back to the page before as the pages are
        // counted, once the count has got this far.
        if (const std::int32_t before = CountedPageBefore(); before >= 0) {
            pos = before;
            break;
        }
        // Back to the page before, which never reaches over a page break.
        std::int32_t idx = 0;
        const std::int32_t line = position_.PreviousPageStart(
            position_.PageStartLine(), position_.PageStartDisplayLine(), PageLines(), idx);
        pos = position_.GetCharOffset(idx, line);
        break;
    }
    case TScrollRequest::PageDown: {
        // On to where this page ends: its last line, a page break, a heading
        // kept with what follows it.
        // The last page of the full notation goes no further.
        const TPagePlan plan = position_.PlanPage(position_.PageStartLine(),
                                                  position_.PageStartDisplayLine(), PageLines());
        if (plan.last)
            pos = notationMode_ == TNotationMode::Full ? position_.PageStartOffset()
                                                       : offsetAfter(PageLines());
        else
            pos = position_.GetCharOffset(plan.nextIdx, plan.nextLine);
        break;
    }
    case TScrollRequest::Top:
        pos = horizontalBar ? -length : 0;
        break;
    case TScrollRequest::Bottom:
        pos = horizontalBar ? 0 : length;
        break;
    default:
        break; // the thumb: its position stands
    }
    if (horizontalBar && request != TScrollRequest::Top && request != TScrollRequest::Bottom &&
        pos >= 0)
        pos = -pos;
    return pos;
}

void TReadingSession::SetWritingDirection(bool vertical)
{
    ConfigureDirection(vertical);
    position_.Layouts().Invalidate();
    if (listener_)
        listener_->WritingDirectionChanged(vertical);
    Relayout();
}

void TReadingSession::SetView(const TViewSettings& view)
{
    if (view == view_)
        return;
    TReadingSessionListener::TViewChange change;
    change.type = !view.SameType(view_);
    change.colours = view.textColour != view_.textColour || view.pageColour != view_.pageColour;
    change.margin = view.margin != view_.margin;
    view_ = view;
    if (change.type) {
        metrics_.Configure(view_, Vertical());
        LayOutAgain();
    }
    if (listener_)
        listener_->ViewChanged(change);
}

void TReadingSession::SetViewSize(int size)
{
    TViewSettings view = view_;
    view.size = size;
    SetView(view);
}

bool TReadingSession::ZoomIn()
{
    if (view_.size >= TViewSettings::kMaxSize)
        return false;
    SetViewSize(view_.size + 1);
    return true;
}

bool TReadingSession::SetZoomSize(int size)
{
    size = std::clamp(size, TViewSettings::kMinSize, TViewSettings::kMaxSize);
    if (size == view_.size)
        return false;
    SetViewSize(size);
    return true;
}

bool TReadingSession::ZoomOut()
{
    if (view_.size <= TViewSettings::kMinSize)
        return false;
    SetViewSize(view_.size - 1);
    return true;
}

void TReadingSession::SetKinsokuTable(const TKinsokuTable& table)
{
    classes_.kinsoku = table;
    LayOutAgain();
}

void TReadingSession::SetPageArea(int width, int height)
{
    TLayoutConfig config = engine_.Config();
    config.pageWidth = width;
    config.pageHeight = height;
    ConfigureLayout(config);
    Relayout();
}

void TReadingSession::LayOutAgain()
{
    position_.Layouts().Invalidate();
    Relayout();
}

TReadingSession::TLayoutOptions TReadingSession::Options() const
{
    const TLayoutConfig& config = engine_.Config();
    return TLayoutOptions{config.justify,        config.prohibit, config.prohibitLatin,
                          config.rotateLatin,    autoTcy_,        config.latinOrientation,
                          config.hangPunctuation};
}

void TReadingSession::SetOptions(const TLayoutOptions& options)
{
    if (options == Options())
        return;
    TLayoutConfig config = engine_.Config();
    config.justify = options.justify;
    config.prohibit = options.prohibit;
    config.prohibitLatin = options.prohibitLatin;
    config.rotateLatin = options.rotateLatin;
    config.latinOrientation = options.latinOrientation;
    config.hangPunctuation = options.hangPunctuation;
    autoTcy_ = options.autoTateChuYoko;
    ConfigureLayout(config);
    position_.Layouts().Invalidate();
    Relayout();
}

void TReadingSession::ConfigureDirection(bool vertical)
{
    TLayoutConfig config = engine_.Config();
    config.vertical = vertical;
    ConfigureLayout(config);
    metrics_.Configure(view_, vertical);
}

void TReadingSession::ConfigureLayout(TLayoutConfig config)
{
    const bool full = notationMode_ == TNotationMode::Full;
    config.autoTateChuYoko = autoTcy_ && full;
    config.joinDashRuns = full;
    config.typeset = full;
    engine_.Configure(config);
}

void TReadingSession::Relayout()
{
    paginator_.Reset();
    SetPageStartAtOffset(position_.PageStartOffset());
}
