// The reading session: the open document with its layouts and reading record,
// the writing direction, the zoom, the layout options, the kinsoku table and
// the recent files, and every operation the window asks of them. It knows no
// widget: it measures through TPageMetrics and reports what changed to a
// listener, so it runs in tests with fixed metrics and no display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/char_classes.h"
#include "document/document_model.h"
#include "layout/glyph_metrics.h"
#include "layout/layout_engine.h"
#include "layout/paginator.h"
#include "layout/position_model.h"
#include "notation/notation_loader.h"
#include "platform/file_stamp.h"
#include "session/background_job.h"
#include "session/recent_files.h"
#include "storage/bookmarks.h"
#include "storage/reading_positions.h"
#include "storage/settings_file.h"

// What a scroll bar asks for: a line or a page either way, the thumb dragged
// or dropped, either end, the end of a scroll.
enum class TScrollRequest {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbPosition,
    ThumbTrack,
    Top,
    Bottom,
    EndScroll,
};

// The page's scroll bars. The vertical one serves horizontal writing with
// offsets 0..length; the horizontal one serves vertical writing, running
// from -length at its left end to 0 at its right, so that its left end leads
// forward through the text as columns do.
enum class TScrollBarKind { Vertical, Horizontal };

// The first display line of the page: display line displayLine of logical
// line line, at character offset offset.
struct TPageStart {
    std::int32_t line = 0;
    std::int32_t displayLine = 0;
    std::int32_t offset = 0;
};

// What the status bar shows of the open document.
struct TSessionStatus {
    bool hasDocument = false;
    std::u16string fileName; // the document's name without its folder
    std::int32_t offset = 0; // character offset of the page start
    std::int32_t line = 0;   // logical line of the page start, from 1
    std::int64_t lines = 0;  // logical lines of the document
    std::u16string heading;  // the heading the page stands under, if any
    std::string encoding;    // the name of the encoding the text is read in
    // The page's number and the number of pages for the page size in force,
    // 0 while the pages are still being counted; percent (of the text before
    // the page) stands in meanwhile.
    std::int32_t page = 0;
    std::int32_t pages = 0;
    int percent = 0;
};

class TReadingSessionListener {
public:
    virtual ~TReadingSessionListener() = default;
    // The page starts elsewhere or was laid out anew: it is to be drawn from start.
    virtual void PageChanged(const TPageStart& start) = 0;
    // A document opened: offsets run from 0 to maximum.
    virtual void ScrollRangeChanged(std::int32_t maximum) = 0;
    // The writing direction was set (also to the one in force, when a
    // document opens): the scroll bar of the direction is to be shown.
    virtual void WritingDirectionChanged(bool vertical) = 0;
    virtual void StatusChanged(const TSessionStatus& status) = 0;
    // Storing a reading record in the list file listPath failed with error;
    // the previous list is untouched and reading goes on.
    virtual void RecordNotStored(const std::string& listPath, const std::string& error) = 0;
    // A document was loaded (opened, or loaded again in the other notation
    // mode), before its first page is drawn: the pictures it names are in
    // its folder (TReadingSession::DocumentFolder).
    virtual void DocumentLoaded() {}
    // The open document's file changed while it was being read: the part
    // shown stays, and opening it again reads the new file.
    virtual void DocumentChangedWhileLoading() {}
    // The view settings changed (TReadingSession::View). A change of type
    // has laid the page out anew already; colours and the margin are the
    // listener's to show.
    struct TViewChange {
        bool type = false;    // face, size, style, ruby size or text colour
        bool colours = false; // text or page colour
        bool margin = false;
    };
    virtual void ViewChanged(const TViewChange& change) { (void)change; }
};

class TReadingSession {
public:
    explicit TReadingSession(TPageMetrics& metrics);
    ~TReadingSession();
    TReadingSession(const TReadingSession&) = delete;
    TReadingSession& operator=(const TReadingSession&) = delete;

    void SetListener(TReadingSessionListener* listener) { listener_ = listener; }
    // The reading-position list file; empty keeps no records.
    void SetRecordList(std::string path) { listPath_ = std::move(path); }
    const std::string& RecordList() const { return listPath_; }
    // The bookmark file; empty keeps no bookmarks.
    void SetBookmarkList(std::string path) { bookmarkPath_ = std::move(path); }
    // The file of the encodings chosen for documents by hand (empty: none
    // are kept): a document reopens in the one it was last read in.
    void SetEncodingList(std::string path) { encodingPath_ = std::move(path); }

    // --- settings ---
    // Takes what the settings file holds for the session.
    void ApplySettings(const TSettings& s);
    // Writes the session's part of the settings into s.
    void CollectSettings(TSettings& s) const;

    // --- documents ---
    struct OpenResult {
        bool ok = false;
        std::string error; // why the document could not be read
    };
    // Opens the document at path (as the file system names it), shown by the
    // name display: the record of the document left is stored first; the new
    // document opens at its record's place and direction and goes to the top
    // of the recent files. On failure nothing changes. A document opened
    // with its encoding guessed (choice Auto) must read as text
    // (LooksLikeText): a program or a picture is refused as "not a text
    // file"; opened in an encoding chosen for it, any file opens.
    OpenResult Open(const std::string& path, const std::u16string& display,
                    TTextEncoding choice = TTextEncoding::Auto);
    // Stores the open document's reading record in the list file.
    void StoreRecord();

    // A large document opens in two steps: first with the lines its page
    // needs (up to its reading record's place and a good stretch after it),
    // at once; the whole document is read meanwhile on a worker. True until
    // it is in.
    // Once the worker has read it, the whole document is taken in on the
    // session's thread (posted through ResultPoster): the page stays at the
    // same character, the scroll range and the page count grow, and the
    // listener hears of it as of a document loaded.
    bool LoadingInBackground() const { return backgroundLoad_.Pending(); }
    // Where the session's jobs, and the shell's, hand their results back:
    // the shell gives it a queued call onto the session's thread (without
    // one, RunPending delivers them) and closes it before the session goes.
    TResultPoster& Results() { return *poster_; }
    const std::shared_ptr<TResultPoster>& ResultPoster() const { return poster_; }
    // When a document opens in two steps.
    struct TLoadSteps {
        // Texts of at least this many bytes open in two steps.
        std::uintmax_t backgroundBytes = 2 * 1024 * 1024;
        // Characters the first step reads past the page's place.
        std::int64_t firstStepLead = 200000;
    };
    const TLoadSteps& LoadSteps() const { return loadSteps_; }
    void SetLoadSteps(const TLoadSteps& steps) { loadSteps_ = steps; }
    // Leaves the document without storing anything.
    void CloseDocument();

    // How documents are loaded: the full notation or as written. A change
    // loads the open document again in the new mode at the same reading
    // place (the same line, as far into it as it still reaches); false (and
    // *error) when it cannot be read again, the document then staying as it
    // was in the old mode.
    TNotationMode NotationMode() const { return notationMode_; }
    bool SetNotationMode(TNotationMode mode, std::string* error = nullptr);
    // The encoding the open document is read in, and the choice for it
    // (Auto: guessed from its first bytes). A new choice loads it again at
    // the same place; false (nothing changed) when it cannot be read.
    TTextEncoding Encoding() const;
    TTextEncoding EncodingChoice() const;
    bool SetEncoding(TTextEncoding choice, std::string* error = nullptr);

    bool HasDocument() const { return document_ != nullptr; }
    const TDocumentLines* Document() const { return document_ ? &document_->lines : nullptr; }
    // The open document for work done apart from the session (a search on a
    // worker): it stays whole as long as that work holds it, whatever the
    // session opens or closes meanwhile. Null without a document.
    std::shared_ptr<const TDocumentLines> SharedDocument() const
    {
        return document_ ? std::shared_ptr<const TDocumentLines>(document_, &document_->lines)
                         : nullptr;
    }
    std::int32_t FileAllChars() const { return document_ ? document_->FileAllChars : 0; }
    // The open document's headings, in order (none in the as-written mode).
    const std::vector<THeading>& Headings() const;
    // The last heading at or before offset; null when there is none.
    const THeading* HeadingAt(std::int32_t offset) const;
    // The folder the open document lies in, as the file system names it
    // ("." for a bare file name); empty without a document.
    std::string DocumentFolder() const;
    // The open document's path as the file system names it; empty without one.
    std::string DocumentPath() const { return document_ ? document_->path : std::string(); }
    // The open document's title: its first line as the page shows it.
    std::u16string DocumentTitle() const;
    // The open document's reading record as it stands (the page start).
    const TFileInfo& Record() const { return record_; }
    TSessionStatus Status() const;

    // --- pages ---
    // Counts more of the document's pages for the page size in force, laying
    // out about budget lines; true while pages remain to be counted. Layout
    // changes start the count over. The status is reported when it ends.
    bool PaginateSome(int budget);
    // Lines a slice of the counting the session runs itself lays out: a few
    // milliseconds' work between the events of the window.
    static constexpr int kPaginationSlice = 200;
    bool PaginationPending() const { return document_ && !paginator_.Done(); }
    const TPaginator& Pages() const { return paginator_; }

    // --- moving through the document ---
    TPageStart PageStart() const;
    // Moves the page n display lines forward (n > 0) or back (n < 0); false
    // when it stands still.
    bool StepLines(int n);
    // The page starts at the display line holding the character offset.
    void JumpTo(std::int32_t offset);
    // The page starts where page page (from 1) of the page count starts;
    // false when that page is not counted yet or the document has no such page.
    bool GoToPage(std::int32_t page);
    // The page starts at the display line holding the character percent
    // percent (0..100) of the way through the text; at 100, the last page.
    void GoToPercent(double percent);
    // The bar position a scroll request of bar leads to, from the proposed
    // position (the thumb's, for thumb requests). Without a document, or for
    // an empty one, the proposal stands.
    std::int32_t ResolveScroll(TScrollBarKind bar, TScrollRequest request, std::int32_t proposed);
    // The offset a position of bar stands for.
    static std::int32_t OffsetOfBar(TScrollBarKind bar, std::int32_t value)
    {
        return bar == TScrollBarKind::Horizontal ? -value : value;
    }
    // Whole display lines on a page.
    int PageLines() const;
    // The first character offset of the document's last page.
    std::int32_t LastPageOffset();
    // The full notation, on a page that starts where a counted page does:
    // the start of the counted page before it (0 on the first); -1 on any
    // other page, when the pages are not counted this far, or in the
    // as-written mode.
    std::int32_t CountedPageBefore();
    // The character offset just after the page: where the next page starts,
    // the end of the text on the last page.
    std::int32_t PageEndOffset() const;

    // --- bookmarks, in the bookmark file, of the open document ---
    // Its bookmarks in offset order; false (with *error) when the file
    // cannot be read.
    bool Bookmarks(std::vector<TBookmark>& out, std::string* error = nullptr) const;
    // Marks the page start with a short excerpt of the text there and note;
    // the bookmark made in *added. False (with *error) when it cannot be stored.
    bool AddBookmark(const std::u16string& note, TBookmark* added = nullptr,
                     std::string* error = nullptr);
    bool SetBookmarkNote(std::uint64_t id, const std::u16string& note,
                         std::string* error = nullptr);
    bool RemoveBookmark(std::uint64_t id, std::string* error = nullptr);
    // Characters of text a bookmark keeps of its place.
    static constexpr std::size_t kExcerptLength = 40;

    // --- direction, view, zoom, area, options ---
    bool Vertical() const { return engine_.Config().vertical; }
    void SetWritingDirection(bool vertical);
    void SwitchWritingDirection() { SetWritingDirection(!Vertical()); }
    // How the page is shown: type, colours, margin. A change is told to the
    // listener; a change of type is measured and laid out anew at the same
    // reading place.
    const TViewSettings& View() const { return view_; }
    void SetView(const TViewSettings& view);
    // One point larger or smaller, within the zoom bounds
    // (TViewSettings::kMinSize, kMaxSize); false at a bound.
    bool ZoomIn();
    bool ZoomOut();
    // The main font size set to size, held to the zoom bounds; false when it
    // already was.
    bool SetZoomSize(int size);
    // Back to the size the settings give (or the font dialog last set).
    bool ZoomReset() { return SetZoomSize(view_.resetSize); }
    // The page area, in pixels: the layout follows it, keeping the reading place.
    void SetPageArea(int width, int height);
    int PageWidth() const { return engine_.Config().pageWidth; }
    // Every layout made anew at the same reading place.
    void LayOutAgain();

    // The layout options the reader sets: the engine's configuration holds
    // them, but for automatic 縦中横, which it takes only in the full notation.
    struct TLayoutOptions {
        bool justify = true;
        bool prohibit = true;
        bool prohibitLatin = true;
        // Vertical writing: half-width Latin turned on its side.
        bool rotateLatin = false;
        // Vertical writing in the full notation: a run of exactly two
        // half-width digits among Japanese text set as 縦中横 (as written,
        // never).
        bool autoTateChuYoko = true;
        // Vertical writing in the full notation: how half-width Latin stands
        // (rotateLatin is the as-written mode's choice).
        TLatinOrientation latinOrientation = TLatinOrientation::Auto;
        // The full notation: 、。 hang past the line end rather than start
        // the next line.
        bool hangPunctuation = true;
        friend bool operator==(const TLayoutOptions&, const TLayoutOptions&) = default;
    };
    TLayoutOptions Options() const;
    // New layout options; a change lays the document out again at the same place.
    void SetOptions(const TLayoutOptions& options);

    // The kinsoku table the next document is loaded with; setting it lays
    // the open document out again at the same place.
    const TKinsokuTable& KinsokuTable() const { return classes_.kinsoku; }
    void SetKinsokuTable(const TKinsokuTable& table);

    // Settings the session only carries.
    struct TPreferences {
        bool defaultVertical = true; // direction of a document without a record
        // Reading records are looked up when a document opens and stored when
        // it is left; off, documents open at their start and nothing is stored.
        bool saveFilePos = true;
        bool reopenLast = true; // started without a file, the window opens the last document
        bool operator==(const TPreferences&) const = default;
    };
    const TPreferences& Preferences() const { return prefs_; }
    void SetPreferences(const TPreferences& prefs) { prefs_ = prefs; }

    TRecentFiles& RecentFiles() { return recent_; }
    const TRecentFiles& RecentFiles() const { return recent_; }

    // The layout machinery, for drawing the page.
    TLayoutEngine& Engine() { return engine_; }
    const TLayoutEngine& Engine() const { return engine_; }
    TPositionModel& Position() { return position_; }
    // The layouts of the document's lines as drawing reads them: a cache
    // that lays lines out when first needed, also for a const session.
    TPositionModel& PageLayouts() const { return position_; }
    TPageMetrics& Metrics() { return metrics_; }

private:
    // Lays every line out anew and draws the page from the same offset.
    void Relayout();
    // The engine configured with config, automatic 縦中横 and dash joining
    // as the option and the notation mode say: both only in the full
    // notation.
    void ConfigureLayout(TLayoutConfig config);
    // The engine and the metrics set for the writing direction.
    void ConfigureDirection(bool vertical);
    // The view as it is but for the body size.
    void SetViewSize(int size);
    void SetPageStartAtOffset(std::int32_t offset);
    void SetPageStartAtLine(std::int32_t idx, std::int32_t line);
    void PageMoved();
    void NotifyStatus();

    TPageMetrics& metrics_;
    TLayoutEngine engine_;
    // Lays lines out as they are first needed: a cache, also for const questions.
    mutable TPositionModel position_{engine_};
    TCharClasses classes_;
    TRecentFiles recent_;
    TReadingSessionListener* listener_ = nullptr;
    TViewSettings view_;
    TPreferences prefs_;
    TLoadSteps loadSteps_;
    std::string listPath_;
    std::string bookmarkPath_;
    std::string encodingPath_;
    // The open document's file as it was read when opened; whether that read
    // saw one version of it all through (if not, its checksum names no
    // version, and no record or bookmark is stored under it).
    std::optional<TFileStamp> openedStamp_;
    bool readWhole_ = true;

    // Loads path in the session's mode and kinsoku table.
    bool Load(const std::string& path, TLoadedDocument& loaded, std::string& error,
              TTextEncoding encoding = TTextEncoding::Auto);
    // Loads the open document again (its notation mode or encoding changed),
    // keeping the page's line and as much of its place in it as the line
    // still has; false, with the document as it was, when it cannot be read.
    bool Reload(std::string* error);
    // Makes loaded the open document, the page at offset.
    void Install(TLoadedDocument&& loaded, std::string path, std::u16string fileName,
                 std::int32_t offset, TTextEncoding choice);

    struct OpenDocument {
        TDocumentLines lines;
        std::int32_t FileAllChars = 0;
        std::u16string fileName;
        std::string path; // as the file system names it, for loading again
        TTextEncoding encoding = TTextEncoding::Cp932; // the text was read in
        TTextEncoding choice = TTextEncoding::Auto;    // the reader's choice for it
    };
    // The whole document being read on a worker; the worker holds it too, so
    // a document left meanwhile just lets the result go.
    struct TBackgroundLoad;
    std::shared_ptr<TResultPoster> poster_ = std::make_shared<TResultPoster>();
    TBackgroundJob backgroundLoad_{poster_};
    // Counts the pages in slices posted through poster_ while any remain.
    TSlicedJob pagination_{poster_};
    void FinishBackgroundLoad(TBackgroundLoad&& load);
    // Starts reading the whole of the open document on a worker.
    void LoadInBackground(TTextEncoding encoding);
    // Loads path for opening: a large text only as far as its page needs
    // (*complete false), the rest left to LoadInBackground.
    bool LoadFirstStep(const std::string& path, TLoadedDocument& loaded, std::string& error,
                       bool& complete, TTextEncoding choice);

    TNotationMode notationMode_ = TNotationMode::Full;
    bool autoTcy_ = true; // the option, whatever the mode
    TPaginator paginator_;
    std::shared_ptr<OpenDocument> document_;
    TFileInfo record_;
};
