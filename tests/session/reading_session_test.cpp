#include "session/reading_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>

#include <thread>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "layout/test_metrics.h"
#include "session/page_input.h"
#include "session/window_placement.h"

#include "../document/test_util.h"
#include "../support/session_settings.h"

namespace {

// Everything the session reports, in order, as short strings.
struct RecordingListener : TReadingSessionListener {
    std::vector<std::string> events;
    TPageStart page;
    TSessionStatus status;

    void PageChanged(const TPageStart& start) override
    {
        page = start;
        std::string e = "page ";
        e += std::to_string(start.line);
        e += ':';
        e += std::to_string(start.displayLine);
        e += '@';
        e += std::to_string(start.offset);
        events.push_back(e);
    }
    void ScrollRangeChanged(std::int32_t maximum) override
    {
        std::string e = "range ";
        e += std::to_string(maximum);
        events.push_back(e);
    }
    void WritingDirectionChanged(bool vertical) override
    {
        events.push_back(vertical ? "vertical" : "horizontal");
    }
    void ViewChanged(const TViewChange& change) override
    {
        std::string e = "view";
        if (change.type)
            e += " type";
        if (change.colours)
            e += " colours";
        if (change.margin)
            e += " margin";
        events.push_back(e);
    }
    void StatusChanged(const TSessionStatus& s) override
    {
        status = s;
        events.push_back("status");
    }
    void RecordNotStored(const std::string&, const std::string& error) override
    {
        std::string e = "not stored: ";
        e += error;
        events.push_back(e);
    }
    void DocumentLoaded() override { events.push_back("loaded"); }
    void DocumentChangedWhileLoading() override { events.push_back("changed"); }
};

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixed metrics: horizontal lines of ten あ (17 px) on a 170-pixel line, ten
// display lines (24 px apart) on a 240-pixel page.
class Session : public testing::Test {
protected:
    void SetUp() override
    {
        session_.SetListener(&listener_);
        session_.SetRecordList(list_.string());
        SetPreference(session_, &TReadingSession::TPreferences::defaultVertical, false);
        session_.SetPageArea(170, 240);
    }
    // A document of `lines` logical lines of 25 あ each (three display lines).
    std::string Document(const std::string& name, int lines = 20)
    {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            for (int k = 0; k < 25; ++k)
                text += "あ";
            text += "\r\n";
        }
        return dir_.Write(name, Sjis(text));
    }
    // Lets the rest of a document loading in the background come in.
    void WaitForTheRest()
    {
        for (int i = 0; i < 2000 && session_.LoadingInBackground(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            session_.Results().RunPending();
        }
    }
    TReadingSession::OpenResult Open(const std::string& path)
    {
        return session_.Open(path, Utf8ToUtf16(path));
    }

    TempDir dir_;
    std::filesystem::path list_ = dir_ / "orvelflist.cfg";
    TTestMetrics metrics_;
    TReadingSession session_{metrics_};
    RecordingListener listener_;
};

TEST_F(Session, OpensAtTheTopReportingDirectionRangePageAndStatus)
{
    const std::string path = Document("book.txt");
    ASSERT_TRUE(Open(path).ok);
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"loaded", "horizontal", "range 500",
                                                          "page 0:0@0", "status"}));
    EXPECT_TRUE(session_.HasDocument());
    EXPECT_EQ(session_.FileAllChars(), 500);
    EXPECT_EQ(listener_.status.fileName, u"book.txt");
    EXPECT_EQ(listener_.status.line, 1);
    EXPECT_EQ(listener_.status.lines, 20);
    EXPECT_EQ(session_.RecentFiles().Entries(), std::vector<std::u16string>{Utf8ToUtf16(path)});
    EXPECT_EQ(session_.PageLines(), 10);
}

// A large document shows its page from the lines it needs, and the whole
// document comes in from a worker: the page stays on its character, the
// range grows, and a deep reading place is inside the first step.
TEST_F(Session, LargeDocumentsOpenWithTheirPageFirstAndTheRestAfter)
{
    const std::string book = Document("book.txt", 400); // 10,000 characters
    SetLoadStep(session_, &TReadingSession::TLoadSteps::backgroundBytes, 0);
    SetLoadStep(session_, &TReadingSession::TLoadSteps::firstStepLead, 300);
    ASSERT_TRUE(Open(book).ok);
    EXPECT_TRUE(session_.LoadingInBackground());
    EXPECT_EQ(session_.FileAllChars(), 300);
    session_.JumpTo(275);
    const std::int32_t at = session_.PageStart().offset;
    listener_.events.clear();
    WaitForTheRest();
    EXPECT_FALSE(session_.LoadingInBackground());
    EXPECT_EQ(session_.FileAllChars(), 10000);
    EXPECT_EQ(session_.PageStart().offset, at);
    EXPECT_NE(std::find(listener_.events.begin(), listener_.events.end(), "range 10000"),
              listener_.events.end());

    // Left deep inside, it opens there again from its first step.
    session_.JumpTo(8000);
    const std::int32_t deep = session_.PageStart().offset;
    const std::string other = Document("other.txt", 3);
    ASSERT_TRUE(Open(other).ok);
    ASSERT_TRUE(Open(book).ok);
    EXPECT_EQ(session_.PageStart().offset, deep);
    EXPECT_GE(session_.FileAllChars(), deep + 300);
    EXPECT_LT(session_.FileAllChars(), 10000);
    WaitForTheRest();
    EXPECT_EQ(session_.FileAllChars(), 10000);
    EXPECT_EQ(session_.PageStart().offset, deep);

    // A document left before its rest is in lets it go.
    ASSERT_TRUE(Open(other).ok);
    ASSERT_TRUE(Open(book).ok);
    session_.CloseDocument();
    EXPECT_FALSE(session_.LoadingInBackground());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session_.Results().RunPending();
    EXPECT_FALSE(session_.HasDocument()) << "a result arriving late is dropped";
}

// A file rewritten while the rest of it loads: the part shown stays, the
// reader is told, and opening it again reads the new file. Read again after
// it changed, its checksum names no version: no record or bookmark is kept.
TEST_F(Session, AFileThatChangesWhileItLoadsKeepsItsPartAndIsNotRecorded)
{
    const std::string book = Document("book.txt", 400);
    SetLoadStep(session_, &TReadingSession::TLoadSteps::backgroundBytes, 0);
    SetLoadStep(session_, &TReadingSession::TLoadSteps::firstStepLead, 300);
    session_.SetBookmarkList((dir_ / "orvelmarks.cfg").string());
    ASSERT_TRUE(Open(book).ok);
    ASSERT_EQ(session_.FileAllChars(), 300);
    Document("book.txt", 100); // rewritten, shorter
    WaitForTheRest();
    EXPECT_NE(std::find(listener_.events.begin(), listener_.events.end(), "changed"),
              listener_.events.end());
    EXPECT_EQ(session_.FileAllChars(), 300) << "the part shown stays";
    ASSERT_TRUE(Open(book).ok);
    WaitForTheRest();
    EXPECT_EQ(session_.FileAllChars(), 2500) << "opened again: the new file";

    // Changed again, then read again in another encoding: nothing is kept
    // under the checksum of the version first opened.
    std::filesystem::remove(list_);
    Document("book.txt", 50);
    ASSERT_TRUE(session_.SetEncoding(TTextEncoding::Utf8));
    session_.StoreRecord();
    EXPECT_FALSE(std::filesystem::exists(list_));
    std::string error;
    EXPECT_FALSE(session_.AddBookmark(u"", nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Session, ReadingPlaceAndDirectionComeBackWithTheRecord)
{
    const std::string book = Document("book.txt");
    const std::string other = Document("other.txt", 3);
    ASSERT_TRUE(Open(book).ok);
    session_.JumpTo(137);
    session_.SwitchWritingDirection();
    EXPECT_EQ(session_.Record().readpos, 137);
    EXPECT_TRUE(session_.Record().is_vertmode);

    // Opening another document stores the record of the one left.
    ASSERT_TRUE(Open(other).ok);
    EXPECT_NE(ReadFile(list_).find(":00000089:1"), std::string::npos) << ReadFile(list_);
    EXPECT_EQ(session_.PageStart().offset, 0);
    EXPECT_FALSE(session_.Vertical()) << "a document without a record takes the default";

    listener_.events.clear();
    ASSERT_TRUE(Open(book).ok);
    EXPECT_TRUE(session_.Vertical());
    EXPECT_EQ(session_.PageStart().offset, 137);
    ASSERT_GE(listener_.events.size(), 2u);
    EXPECT_EQ(listener_.events[1], "vertical");
    EXPECT_EQ(session_.RecentFiles().Entries().front(), Utf8ToUtf16(book));
    EXPECT_EQ(session_.RecentFiles().size(), 2u);
}

// The window shows the bar of the direction when told, and the page area
// shrinks at once: the relayout that causes must keep the record's place.
TEST_F(Session, APageAreaChangedWhileOpeningKeepsTheRecordsPlace)
{
    struct ResizingListener : RecordingListener {
        TReadingSession* session = nullptr;
        void WritingDirectionChanged(bool vertical) override
        {
            RecordingListener::WritingDirectionChanged(vertical);
            session->SetPageArea(vertical ? 170 : 160, vertical ? 230 : 240);
        }
    } resizing;
    resizing.session = &session_;
    const std::string book = Document("book.txt");
    ASSERT_TRUE(Open(book).ok);
    session_.JumpTo(137);
    session_.SwitchWritingDirection();
    ASSERT_TRUE(Open(Document("other.txt", 3)).ok); // stores book's record
    session_.SetListener(&resizing);
    ASSERT_TRUE(Open(book).ok);
    EXPECT_TRUE(session_.Vertical());
    EXPECT_EQ(session_.PageStart().offset, 137);
    EXPECT_EQ(session_.Record().readpos, 137);
    EXPECT_EQ(resizing.page.offset, 137);
    session_.SetListener(&listener_);
}

// A record kept in the other notation mode may point past the end of the
// text this mode shows: the page opens inside it, and the mode switch keeps
// the line.
TEST_F(Session, PlacesFromTheOtherModeStayInsideTheText)
{
    const std::string book = dir_.Write(
        "notes.txt",
        Sjis("前［＃「前」は底本では「全」］文\r\nいろ／＼\r\n終り［＃「終り」に傍点］\r\n"));
    session_.SetNotationMode(TNotationMode::AsWritten);
    ASSERT_TRUE(Open(book).ok);
    const std::int32_t written = session_.FileAllChars();
    session_.JumpTo(written);                       // the end, as the End key leaves it there
    ASSERT_TRUE(Open(Document("other.txt", 2)).ok); // stores the record
    ASSERT_TRUE(session_.SetNotationMode(TNotationMode::Full));
    ASSERT_TRUE(Open(book).ok);
    EXPECT_LT(session_.FileAllChars(), written);
    EXPECT_LE(session_.PageStart().offset, session_.FileAllChars());
    EXPECT_EQ(session_.PageStart().line, 2);

    // Switching mode with the page on the last line keeps it there.
    session_.JumpTo(session_.FileAllChars() - 1);
    ASSERT_TRUE(session_.SetNotationMode(TNotationMode::AsWritten));
    EXPECT_EQ(session_.PageStart().line, 2);
    EXPECT_EQ(session_.FileAllChars(), written);
}

TEST_F(Session, AChosenEncodingReadsTheDocumentAgainInPlace)
{
    // Four lines of UTF-8 with no mark: guessed as UTF-8.
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += "いろはにほへと\r\n";
    const std::string book = dir_.Write("utf8.txt", text);
    ASSERT_TRUE(Open(book).ok);
    EXPECT_EQ(session_.Encoding(), TTextEncoding::Utf8);
    EXPECT_EQ(session_.EncodingChoice(), TTextEncoding::Auto);
    EXPECT_EQ(session_.Status().encoding, "UTF-8");
    EXPECT_EQ(session_.FileAllChars(), 28);
    const std::uint32_t checksum = session_.Record().filecrc;
    session_.JumpTo(16); // line 3, two characters in

    // Read as Shift_JIS: other characters, the same line, the same record.
    ASSERT_TRUE(session_.SetEncoding(TTextEncoding::Cp932));
    EXPECT_EQ(session_.Encoding(), TTextEncoding::Cp932);
    EXPECT_EQ(session_.Status().encoding, "Shift_JIS");
    EXPECT_NE(session_.FileAllChars(), 28);
    EXPECT_EQ(session_.PageStart().line, 2);
    EXPECT_EQ(session_.Record().filecrc, checksum);

    // Back to the guess, at the same place it was.
    ASSERT_TRUE(session_.SetEncoding(TTextEncoding::Auto));
    EXPECT_EQ(session_.Encoding(), TTextEncoding::Utf8);
    EXPECT_EQ(session_.PageStart().line, 2);

    // A document that can no longer be read keeps the one shown.
    std::filesystem::remove(book);
    std::string error;
    EXPECT_FALSE(session_.SetEncoding(TTextEncoding::Utf16LE, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(session_.EncodingChoice(), TTextEncoding::Auto);
    EXPECT_EQ(session_.FileAllChars(), 28);

    // The next document is guessed afresh.
    ASSERT_TRUE(Open(Document("sjis.txt", 2)).ok);
    EXPECT_EQ(session_.EncodingChoice(), TTextEncoding::Auto);
    EXPECT_EQ(session_.Encoding(), TTextEncoding::Cp932);
}

TEST_F(Session, AFailedOpenChangesNothing)
{
    const std::string book = Document("book.txt");
    ASSERT_TRUE(Open(book).ok);
    session_.JumpTo(60);
    listener_.events.clear();
    const TReadingSession::OpenResult r = Open((dir_ / "missing.txt").string());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(listener_.events.empty());
    EXPECT_TRUE(session_.HasDocument());
    EXPECT_EQ(session_.PageStart().offset, 60);
    EXPECT_EQ(session_.Status().fileName, u"book.txt");
    EXPECT_EQ(session_.RecentFiles().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(list_)) << "no record is stored for a failed open";
}

// A program renamed .txt is refused rather than shown as garbage, and does
// not enter the recent files; opened in an encoding chosen for it, it opens.
TEST_F(Session, AFileThatIsNotTextIsRefusedUnlessItsEncodingIsChosen)
{
    std::string program("\x7F"
                        "ELF\x02\x01\x01",
                        7);
    program += std::string(4096, '\0') + "\x48\x89\xE5\xC3";
    const std::string path = dir_.Write("ls.txt", program);
    const TReadingSession::OpenResult r = Open(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "not a text file");
    EXPECT_FALSE(session_.HasDocument());
    EXPECT_EQ(session_.RecentFiles().size(), 0u);
    EXPECT_TRUE(session_.Open(path, Utf8ToUtf16(path), TTextEncoding::Cp932).ok);
    EXPECT_TRUE(session_.HasDocument());
}

// An encoding chosen by hand is the one the document reopens in.
TEST_F(Session, AnEncodingChosenByHandIsKeptForTheDocument)
{
    session_.SetEncodingList((dir_ / "orvelencodings.cfg").string());
    const std::string book = Document("book.txt", 2);
    ASSERT_TRUE(Open(book).ok);
    EXPECT_EQ(session_.Status().encoding, "Shift_JIS");
    ASSERT_TRUE(session_.SetEncoding(TTextEncoding::Utf16LE));
    ASSERT_TRUE(Open(Document("other.txt", 1)).ok);
    EXPECT_EQ(session_.Status().encoding, "Shift_JIS");
    ASSERT_TRUE(Open(book).ok);
    EXPECT_EQ(session_.Status().encoding, "UTF-16LE");
    // Back to the guess: forgotten.
    ASSERT_TRUE(session_.SetEncoding(TTextEncoding::Auto));
    ASSERT_TRUE(Open(book).ok);
    EXPECT_EQ(session_.Status().encoding, "Shift_JIS");
}

TEST_F(Session, ARecordThatCannotBeStoredIsReportedAndReadingGoesOn)
{
    std::filesystem::create_directory(list_); // a folder where the list file should be
    ASSERT_TRUE(Open(Document("a.txt")).ok);
    session_.StoreRecord();
    ASSERT_FALSE(listener_.events.empty());
    EXPECT_EQ(listener_.events.back().rfind("not stored: ", 0), 0u) << listener_.events.back();
    EXPECT_TRUE(session_.HasDocument());
}

TEST_F(Session, PageStartsMoveByDisplayLinesAndStopAtTheEnds)
{
    ASSERT_TRUE(Open(Document("book.txt", 2)).ok); // six display lines
    EXPECT_FALSE(session_.StepLines(-1)) << "at the top already";
    EXPECT_TRUE(session_.StepLines(4));
    EXPECT_EQ(listener_.page.line, 1);
    EXPECT_EQ(listener_.page.displayLine, 1);
    EXPECT_EQ(listener_.page.offset, 35);
    EXPECT_EQ(session_.Record().readpos, 35);
    EXPECT_TRUE(session_.StepLines(10));
    EXPECT_EQ(session_.PageStart().displayLine, 2);
    EXPECT_FALSE(session_.StepLines(1)) << "at the last display line";
    EXPECT_FALSE(session_.StepLines(0));

    // A jump keeps the offset itself and starts at its display line.
    session_.JumpTo(13);
    EXPECT_EQ(session_.PageStart().line, 0);
    EXPECT_EQ(session_.PageStart().displayLine, 1);
    EXPECT_EQ(session_.PageStart().offset, 13);
    EXPECT_EQ(session_.Status().offset, 13);
}

TEST_F(Session, ScrollRequestsOfBothBars)
{
    ASSERT_TRUE(Open(Document("book.txt")).ok); // 60 display lines of 10 offsets (25 per line)
    session_.JumpTo(35);                        // line 1, display line 1
    using B = TScrollBarKind;
    using R = TScrollRequest;
    const struct {
        B bar;
        R request;
        std::int32_t proposed, expected;
    } cases[] = {
        {B::Vertical, R::LineDown, 0, 45},
        {B::Vertical, R::LineUp, 0, 25},
        {B::Vertical, R::PageDown, 0, 120},
        {B::Vertical, R::PageUp, 0, 0},
        {B::Vertical, R::Top, 77, 0},
        {B::Vertical, R::Bottom, 77, 420}, // the last page, whole
        {B::Vertical, R::ThumbTrack, 77, 77},
        {B::Vertical, R::ThumbPosition, 78, 78},
        // The horizontal bar leads forward leftwards: its requests are
        // exchanged and its positions negated.
        {B::Horizontal, R::LineUp, 0, -45},
        {B::Horizontal, R::LineDown, 0, -25},
        {B::Horizontal, R::PageUp, 0, -120},
        {B::Horizontal, R::PageDown, 0, 0},
        {B::Horizontal, R::Top, 0, 0},
        {B::Horizontal, R::Bottom, 0, -420},
        {B::Horizontal, R::ThumbTrack, -77, -77},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_.ResolveScroll(c.bar, c.request, c.proposed), c.expected)
            << static_cast<int>(c.bar) << " " << static_cast<int>(c.request);
    }
    EXPECT_EQ(session_.PageStart().offset, 35) << "resolving moves nothing";
    EXPECT_EQ(TReadingSession::OffsetOfBar(B::Horizontal, -45), 45);
    EXPECT_EQ(TReadingSession::OffsetOfBar(B::Vertical, 45), 45);
}

// Pages end at page breaks, before a heading that would stand last, and a
// centred run sits in the middle of its page; paging both ways keeps to them.
TEST_F(Session, PagesKeepToBreaksHeadingsAndCentredRuns)
{
    const std::string kLong =
        "あああああああああああああああああああああああああ"; // three display lines
    const std::string book = dir_.Write(
        "book.txt", Sjis(kLong + "\r\n" + kLong +
                         "\r\n［＃改ページ］\r\nいいいいい\r\nいいいいい\r\nいいいいい\r\n"
                         "いいいいい\r\nいいいいい\r\n［＃改丁］\r\n" +
                         kLong + "\r\n"));
    ASSERT_TRUE(Open(book).ok);
    // Offsets: 0 and 25 the long lines, 50 the break, 51..71 the short
    // lines, 76 the second break, 77 the last line.
    using R = TScrollRequest;
    const auto page = [&](R request) {
        session_.JumpTo(session_.ResolveScroll(TScrollBarKind::Vertical, request, 0));
        return session_.PageStart().offset;
    };
    EXPECT_EQ(page(R::PageDown), 51);
    EXPECT_EQ(page(R::PageDown), 77);
    EXPECT_EQ(page(R::PageUp), 51);
    EXPECT_EQ(page(R::PageUp), 0);
    EXPECT_EQ(page(R::Bottom), 77); // the last page begins after its break
    EXPECT_EQ(page(R::Top), 0);
    // The break lines take no room: the first page shows six display lines.
    TPagePlan plan = session_.Position().PlanPage(0, 0, session_.PageLines());
    EXPECT_EQ(plan.lines.size(), 7u);
    EXPECT_EQ(plan.lines.back().feed, 6);

    // A heading at the foot of a full page goes over to the next page.
    std::string text;
    for (int i = 0; i < 9; ++i)
        text += "本文\r\n";
    text += "章［＃「章」は中見出し］\r\n本文\r\n";
    ASSERT_TRUE(Open(dir_.Write("headed.txt", Sjis(text))).ok);
    plan = session_.Position().PlanPage(0, 0, session_.PageLines());
    EXPECT_EQ(plan.lines.size(), 9u);
    EXPECT_FALSE(plan.last);
    EXPECT_EQ(plan.nextIdx, 9);

    // A short line alone before a break takes the last line of the page
    // before along.
    text.clear();
    for (int i = 0; i < 10; ++i)
        text += "本文\r\n";
    text += "終\r\n［＃改ページ］\r\n次\r\n";
    ASSERT_TRUE(Open(dir_.Write("ending.txt", Sjis(text))).ok);
    plan = session_.Position().PlanPage(0, 0, session_.PageLines());
    EXPECT_EQ(plan.lines.size(), 9u);
    EXPECT_EQ(plan.nextIdx, 9);

    // A box the page foot would cut after its first line moves on whole.
    text.clear();
    for (int i = 0; i < 9; ++i)
        text += "本文\r\n";
    text += "［＃ここから罫囲み］\r\n";
    for (int i = 0; i < 11; ++i)
        text += "箱\r\n";
    text += "［＃ここで罫囲み終わり］\r\n後\r\n";
    ASSERT_TRUE(Open(dir_.Write("boxed.txt", Sjis(text))).ok);
    plan = session_.Position().PlanPage(0, 0, session_.PageLines());
    EXPECT_EQ(plan.nextIdx, 10);
    // One that would leave one line over for the next page keeps two there.
    plan = session_.Position().PlanPage(10, 0, session_.PageLines());
    EXPECT_EQ(plan.nextIdx, 19); // 箱 at 10-20: nine here, two on the next

    // A centred title page: its lines, blank ones too, in the middle.
    ASSERT_TRUE(Open(dir_.Write("title.txt", Sjis("［＃ページの左右中央］\r\n\r\n題\r\n\r\n"
                                                  "［＃改ページ］\r\n本文\r\n")))
                    .ok);
    plan = session_.Position().PlanPage(0, 0, session_.PageLines());
    ASSERT_EQ(plan.lines.size(), 5u); // the two annotation lines take no feed
    EXPECT_EQ(plan.nextIdx, 5);
    // Three feeds used: the base band of the middle one (題) is in the middle
    // of the page.
    const TPageMetrics& metrics = session_.Position().Engine().Metrics();
    const int middle = plan.lines[2].feed * metrics.GetFeedPixels() + plan.lines[2].across +
                       metrics.GetRubyFeedPixels() + metrics.GetBasePixels(0) / 2;
    EXPECT_NEAR(middle, session_.Position().Engine().Config().PageExtent() / 2, 1);

    // A centred run starts a page of its own, and a break at the top of a
    // page without text does nothing.
    ASSERT_TRUE(
        Open(dir_.Write("keyed.txt", Sjis("題名\r\n\r\n［＃ページの左右中央］\r\n\r\n題\r\n"
                                          "\r\n［＃改ページ］\r\n\r\n［＃改ページ］\r\n本文\r\n")))
            .ok);
    plan = session_.Position().PlanPage(0, 0, session_.PageLines());
    EXPECT_EQ(plan.nextIdx, 3); // the run starts a page
    plan = session_.Position().PlanPage(3, 0, session_.PageLines());
    EXPECT_EQ(plan.nextIdx, 7); // and ends at the break (line 7 is the blank after it)
    plan = session_.Position().PlanPage(7, 0, session_.PageLines());
    // Only a blank line before the second break: the page starts at it.
    EXPECT_EQ(plan.lines.front().idx, 9);
    EXPECT_TRUE(plan.last);
}

// Counting pages a slice at a time finds the pages paging forward shows, and
// lets go of the layouts it made only to count them.
TEST_F(Session, PagesCountedInSlicesAreThePagesPagingShows)
{
    ASSERT_TRUE(Open(Document("book.txt", 40)).ok); // 120 display lines, 10 a page
    EXPECT_TRUE(session_.PaginationPending());
    int slices = 0;
    while (session_.PaginateSome(7))
        ++slices;
    EXPECT_GE(slices, 2);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < 40; ++i)
        kept += session_.Position().Layouts()[i].drawWidth >= 0;
    EXPECT_LT(kept, 8u); // the lines of the page shown, not all forty
    std::vector<std::int32_t> paged{0};
    for (;;) {
        const std::int32_t next =
            session_.ResolveScroll(TScrollBarKind::Vertical, TScrollRequest::PageDown, 0);
        if (next == session_.PageStart().offset || next >= session_.FileAllChars() - 10)
            break;
        session_.JumpTo(next);
        paged.push_back(next);
    }
    EXPECT_EQ(session_.Pages().PageStarts(), paged);
    EXPECT_EQ(listener_.status.pages, 12);
    EXPECT_EQ(session_.Status().page, 12);

    // A new page size starts the count over, and the session counts on by
    // itself in slices posted back through its poster.
    session_.SetPageArea(170, 120);
    EXPECT_TRUE(session_.PaginationPending());
    EXPECT_EQ(session_.Status().pages, 0);
    int posted = 0;
    for (int i = 0; i < 1000 && session_.PaginationPending(); ++i)
        posted += session_.Results().RunPending();
    EXPECT_FALSE(session_.PaginationPending());
    EXPECT_GT(posted, 0);
    EXPECT_GT(listener_.status.pages, 12) << "a smaller page: more pages";
}

TEST_F(Session, WithoutADocumentRequestsChangeNothing)
{
    EXPECT_EQ(session_.ResolveScroll(TScrollBarKind::Vertical, TScrollRequest::PageDown, 7), 7);
    EXPECT_FALSE(session_.StepLines(3));
    session_.JumpTo(5);
    session_.SwitchWritingDirection();
    EXPECT_TRUE(session_.Vertical());
    EXPECT_EQ(listener_.events, std::vector<std::string>{"vertical"});
    ASSERT_TRUE(Open(Document("empty.txt", 0)).ok);
    EXPECT_EQ(session_.ResolveScroll(TScrollBarKind::Vertical, TScrollRequest::PageDown, 7), 7);
}

TEST_F(Session, DirectionZoomAndAreaKeepTheReadingPlace)
{
    ASSERT_TRUE(Open(Document("book.txt")).ok);
    session_.JumpTo(137);
    listener_.events.clear();
    session_.SwitchWritingDirection();
    EXPECT_EQ(listener_.events.front(), "vertical");
    EXPECT_EQ(session_.PageStart().offset, 137);
    EXPECT_TRUE(session_.Record().is_vertmode);
    EXPECT_EQ(session_.Engine().Config().LineLength(), 240) << "columns run down the page";
    EXPECT_EQ(session_.PageLines(), 170 / 26);

    session_.SetPageArea(400, 300);
    EXPECT_EQ(session_.PageStart().offset, 137);
    EXPECT_EQ(session_.Position().Layouts()[5].drawWidth, 300);

    EXPECT_TRUE(session_.ZoomIn());
    EXPECT_EQ(metrics_.FontSize(), 17) << "the metrics measure the view's size";
    EXPECT_EQ(session_.View().size, 17);
    EXPECT_EQ(session_.Position().Layouts()[0].drawWidth, -1) << "every layout made anew";
    EXPECT_EQ(session_.PageStart().offset, 137);
}

TEST_F(Session, ZoomStaysWithinItsBounds)
{
    for (const auto& [size, in, out] : {std::tuple{65, false, true}, std::tuple{64, true, true},
                                        std::tuple{8, true, false}, std::tuple{100, false, true}}) {
        TViewSettings view = session_.View();
        view.size = size;
        session_.SetView(view);
        EXPECT_EQ(session_.ZoomIn(), in) << size;
        session_.SetView(view);
        EXPECT_EQ(session_.ZoomOut(), out) << size;
    }
}

TEST_F(Session, ViewChangesAreToldAndOnlyANewTypeLaysOutAgain)
{
    const std::string book = Document("book.txt");
    ASSERT_TRUE(Open(book).ok);
    session_.JumpTo(137);
    const struct {
        void (*change)(TViewSettings&);
        const char* event;
        bool laidOut;
    } cases[] = {
        {[](TViewSettings& v) { v.pageColour = 0x000000; }, "view colours", false},
        {[](TViewSettings& v) { v.margin = 12; }, "view margin", false},
        {[](TViewSettings& v) { v.rubyRatio = 60; }, "view type", true},
        {[](TViewSettings& v) { v.textColour = 0x0000FF; }, "view type colours", true},
        {[](TViewSettings& v) { v.resetSize = 30; }, "view", false},
        {[](TViewSettings&) {}, nullptr, false},
    };
    for (const auto& c : cases) {
        TViewSettings view = session_.View();
        c.change(view);
        listener_.events.clear();
        session_.SetView(view);
        EXPECT_EQ(session_.View(), view);
        if (!c.event) {
            EXPECT_TRUE(listener_.events.empty()) << "no change, no event";
            continue;
        }
        ASSERT_FALSE(listener_.events.empty());
        EXPECT_EQ(listener_.events.back(), c.event);
        EXPECT_EQ(listener_.events.size() > 1, c.laidOut) << c.event;
        EXPECT_EQ(session_.PageStart().offset, 137) << c.event;
    }
    session_.SetZoomSize(20);
    EXPECT_TRUE(session_.ZoomReset());
    EXPECT_EQ(session_.View().size, 30) << "back to the size the settings give";
}

TEST_F(Session, OptionsLayTheDocumentOutAgainOnlyWhenTheyChange)
{
    using Options = TReadingSession::TLayoutOptions;
    const TLayoutConfig& engine = session_.Engine().Config();
    const struct {
        const char* what;
        bool Options::*option;
        bool TLayoutConfig::*flag;
    } cases[] = {
        {"justify", &Options::justify, &TLayoutConfig::justify},
        {"kinsoku", &Options::prohibit, &TLayoutConfig::prohibit},
        {"Latin kinsoku", &Options::prohibitLatin, &TLayoutConfig::prohibitLatin},
        {"turned Latin", &Options::rotateLatin, &TLayoutConfig::rotateLatin},
        {"automatic 縦中横", &Options::autoTateChuYoko, &TLayoutConfig::autoTateChuYoko},
    };
    ASSERT_TRUE(Open(Document("book.txt")).ok);
    session_.JumpTo(40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Options options = session_.Options();
        EXPECT_EQ(engine.*c.flag, options.*c.option);
        listener_.events.clear();
        session_.SetOptions(options);
        EXPECT_TRUE(listener_.events.empty());
        for (int k = 0; k < 2; ++k) {
            options.*c.option = !(options.*c.option);
            session_.SetOptions(options);
            ASSERT_FALSE(listener_.events.empty());
            EXPECT_EQ(listener_.events.front(), "page 1:1@40");
            EXPECT_EQ(engine.*c.flag, options.*c.option);
            EXPECT_EQ(session_.Options(), options);
            listener_.events.clear();
        }
    }
}

// Automatic 縦中横, joined dashes and typeset lines belong to the full
// notation: as written the layout never sets them, and the option comes
// back with the full notation.
TEST_F(Session, AutomaticTateChuYokoOnlyInTheFullNotation)
{
    const std::string book = Document("book.txt");
    ASSERT_TRUE(Open(book).ok);
    const TLayoutConfig& config = session_.Engine().Config();
    const bool& engineFlag = config.autoTateChuYoko;
    EXPECT_TRUE(engineFlag);
    EXPECT_TRUE(config.joinDashRuns);
    EXPECT_TRUE(config.typeset);
    ASSERT_TRUE(session_.SetNotationMode(TNotationMode::AsWritten));
    EXPECT_FALSE(engineFlag);
    EXPECT_FALSE(config.joinDashRuns);
    EXPECT_FALSE(config.typeset);
    EXPECT_TRUE(session_.Options().autoTateChuYoko);
    ASSERT_TRUE(session_.SetNotationMode(TNotationMode::Full));
    EXPECT_TRUE(engineFlag);
    EXPECT_TRUE(config.joinDashRuns);

    TSettings settings;
    settings.is_notation = false;
    session_.ApplySettings(settings);
    EXPECT_FALSE(engineFlag);
    settings.is_notation = true;
    settings.is_auto_tcy = false;
    session_.ApplySettings(settings);
    EXPECT_FALSE(engineFlag);

    // A mode that cannot be loaded leaves the option as it was.
    TReadingSession::TLayoutOptions options = session_.Options();
    options.autoTateChuYoko = true;
    session_.SetOptions(options);
    ASSERT_TRUE(std::filesystem::remove(book));
    EXPECT_FALSE(session_.SetNotationMode(TNotationMode::AsWritten));
    EXPECT_TRUE(engineFlag);
}

// The window hears of every document loaded before its page is drawn, and
// finds its pictures in the document's folder.
TEST_F(Session, DocumentLoadedComesBeforeThePageWithTheDocumentsFolder)
{
    EXPECT_EQ(session_.DocumentFolder(), "");
    const std::string book = Document("book.txt");
    ASSERT_TRUE(Open(book).ok);
    EXPECT_EQ(listener_.events.front(), "loaded");
    EXPECT_EQ(session_.DocumentFolder(), std::filesystem::path(book).parent_path().string());
    listener_.events.clear();
    ASSERT_TRUE(session_.SetNotationMode(TNotationMode::AsWritten));
    EXPECT_EQ(listener_.events.front(), "loaded");
    session_.CloseDocument();
    EXPECT_EQ(session_.DocumentFolder(), "");
}

TEST_F(Session, SettingsGoInAndComeBack)
{
    TSettings in;
    in.is_justify = false;
    in.is_prohibit = false;
    in.is_prohibit_alp = false;
    in.is_alph90rot = true;
    in.is_auto_tcy = false;
    in.is_savefilepos = false;
    in.is_defaultvert = true;
    in.Proh_LineTop = std::u16string(2, u'x'); // never applied: the table starts as the default
    in.FileHist = {u"/a/B.txt", u"/a/b.TXT", u"/c.txt", u"/d.txt", u"/e.txt", u"/f.txt", u"/g.txt"};
    in.FontName = u"IPAGothic";
    in.Size = 200; // a hand-edited size is held to the zoom range
    in.rubyRatio = -5;
    in.ChrColor = 0x123456;
    in.BackColor = -16777211; // a system colour
    in.Margin = -7;           // kept as written: any negative margin means 自動
    TKinsokuTable changed = kDefaultKinsokuTable;
    changed[1] ^= CLS_LINETOP;
    session_.SetKinsokuTable(changed);
    session_.ApplySettings(in);
    EXPECT_EQ(session_.KinsokuTable(), kDefaultKinsokuTable);
    const TViewSettings& view = session_.View();
    EXPECT_EQ(view.face, u"IPAGothic");
    EXPECT_EQ(view.size, TViewSettings::kMaxSize);
    EXPECT_EQ(view.resetSize, TViewSettings::kMaxSize);
    EXPECT_EQ(view.rubyRatio, 0);
    EXPECT_EQ(metrics_.FontSize(), TViewSettings::kMaxSize);
    EXPECT_EQ(
        session_.RecentFiles().Entries(),
        (std::vector<std::u16string>{u"/a/B.txt", u"/c.txt", u"/d.txt", u"/e.txt", u"/f.txt"}))
        << "a repeated path is listed once, five at most";

    TSettings out;
    session_.CollectSettings(out);
    EXPECT_FALSE(out.is_justify);
    EXPECT_FALSE(out.is_prohibit);
    EXPECT_FALSE(out.is_prohibit_alp);
    EXPECT_TRUE(out.is_alph90rot);
    EXPECT_FALSE(out.is_auto_tcy);
    EXPECT_TRUE(session_.Engine().Config().rotateLatin);
    EXPECT_FALSE(session_.Engine().Config().autoTateChuYoko);
    EXPECT_FALSE(out.is_savefilepos);
    EXPECT_TRUE(out.is_defaultvert);
    EXPECT_EQ(out.Proh_LineTop, GetProhibitString(true, kDefaultKinsokuTable));
    EXPECT_EQ(out.FileHist, session_.RecentFiles().Entries());
    EXPECT_EQ(out.FontName, u"IPAGothic");
    EXPECT_EQ(out.Size, TViewSettings::kMaxSize);
    EXPECT_EQ(out.rubyRatio, 0);
    EXPECT_EQ(out.ChrColor, 0x123456);
    EXPECT_EQ(out.BackColor, -16777211);
    EXPECT_EQ(out.Margin, -7);
}

TEST(RecentFiles, NewestFirstFiveKeptSameNameMovesUp)
{
    TRecentFiles r;
    for (const char16_t* p : {u"/1", u"/2", u"/3", u"/4", u"/5", u"/6"})
        r.Add(p);
    EXPECT_EQ(r.Entries(), (std::vector<std::u16string>{u"/6", u"/5", u"/4", u"/3", u"/2"}));
    r.Add(u"/3");
    EXPECT_EQ(r.Entries(), (std::vector<std::u16string>{u"/3", u"/6", u"/5", u"/4", u"/2"}));
    r.Add(u"/Ä/ÉCRIT.TXT");
    r.Add(u"/ä/écrit.txt");
    EXPECT_EQ(r.Entries().front(), u"/ä/écrit.txt");
    EXPECT_EQ(r.size(), 5u);
    EXPECT_TRUE(TRecentFiles::SamePath(u"/Ｂｏｏｋ/Ωmega/ДОМ", u"/ｂｏｏｋ/ωmega/дом"));
    EXPECT_FALSE(TRecentFiles::SamePath(u"/a", u"/a/"));

    // The entries opened since the list was read are counted at the top.
    r.Assign({u"/a", u"/b", u"/c"});
    EXPECT_EQ(r.Opened(), 0u);
    r.Add(u"/b"); // read before: now opened
    r.Add(u"/x");
    r.Add(u"/b"); // opened again: moves up among the opened
    EXPECT_EQ(r.Entries(), (std::vector<std::u16string>{u"/b", u"/x", u"/a", u"/c"}));
    EXPECT_EQ(r.Opened(), 2u);
}

TEST(PageInput, WheelNotchesAddUpFromSmallSteps)
{
    TWheelAccumulator wheel;
    EXPECT_EQ(wheel.Add(60), 0);
    EXPECT_EQ(wheel.Add(60), 1);
    EXPECT_EQ(wheel.Add(-360), -3);
    EXPECT_EQ(wheel.Add(-119), 0);
    EXPECT_EQ(wheel.Add(-1), -1);
}

TEST(PageInput, ClickZonesAreThirdsTurningTowardsTheReadingDirection)
{
    const struct {
        int x;
        bool vertical;
        TPageZone zone;
    } cases[] = {
        {0, true, TPageZone::Forward},    {99, true, TPageZone::Forward},
        {100, true, TPageZone::Middle},   {199, true, TPageZone::Middle},
        {200, true, TPageZone::Back},     {299, true, TPageZone::Back},
        {0, false, TPageZone::Back},      {150, false, TPageZone::Middle},
        {299, false, TPageZone::Forward},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageZoneAt(c.x, 300, c.vertical), c.zone) << c.x << (c.vertical ? " v" : " h");
    EXPECT_EQ(PageZoneAt(5, 0, true), TPageZone::Middle) << "no page yet";
}

TEST(PageInput, DragMovesTheTextWithThePointer)
{
    // Slots count from the page's first display line: the top in horizontal
    // writing, the right edge in vertical writing.
    EXPECT_EQ(TDragTracker::LineSlot(0, 75, 300, 24, false), 3);
    EXPECT_EQ(TDragTracker::LineSlot(300 - 75, 0, 300, 24, true), 3);
    EXPECT_EQ(TDragTracker::LineSlot(10, 10, 300, 0, false), 0) << "no pitch yet";
    TDragTracker drag;
    EXPECT_FALSE(drag.Active());
    drag.Begin(5);
    EXPECT_EQ(drag.MoveTo(7), -2) << "pulled down: earlier text comes in";
    EXPECT_EQ(drag.MoveTo(4), 3);
    drag.End();
    EXPECT_FALSE(drag.Active());
}

TEST(PageInput, GesturesGlideZoomAndTurn)
{
    TGestureInterpreter g;
    TGestureEventInfo e;
    e.kind = TGestureKind::Pan;
    e.inertia = true;
    e.inertia_y = -12;
    EXPECT_EQ(g.Interpret(e, 300, 24, false).lines, 2) << "a glide upwards reads on";
    e.inertia_y = 14;
    EXPECT_EQ(g.Interpret(e, 300, 24, false).lines, -2);
    e.inertia_x = 10;
    EXPECT_EQ(g.Interpret(e, 300, 24, true).lines, 2) << "columns: a glide to the right reads on";

    TGestureEventInfo z;
    z.kind = TGestureKind::Zoom;
    z.begin = true;
    z.distance = 100;
    EXPECT_EQ(g.Interpret(z, 300, 24, false).zoom, 0);
    z.begin = false;
    z.distance = 120;
    EXPECT_EQ(g.Interpret(z, 300, 24, false).zoom, 1);
    z.distance = 110;
    EXPECT_EQ(g.Interpret(z, 300, 24, false).zoom, -1);

    TGestureEventInfo r;
    r.kind = TGestureKind::Rotate;
    r.begin = true;
    g.Interpret(r, 300, 24, false);
    r.begin = false;
    r.angle = 1.0;
    EXPECT_FALSE(g.Interpret(r, 300, 24, false).switchDirection);
    r.angle = 1.6;
    EXPECT_TRUE(g.Interpret(r, 300, 24, false).switchDirection);
    r.angle = 2.0;
    EXPECT_FALSE(g.Interpret(r, 300, 24, false).switchDirection) << "one switch a quarter turn";
    r.angle = 3.2;
    EXPECT_TRUE(g.Interpret(r, 300, 24, false).switchDirection);
}

} // namespace

namespace {

TEST(WindowPlacement, StoredGeometryIsBroughtOntoTheScreens)
{
    const std::vector<TScreenRect> one{{0, 0, 1920, 1080}};
    const std::vector<TScreenRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const struct {
        const char* what;
        TScreenRect in;
        std::vector<TScreenRect> screens;
        TScreenRect out;
    } cases[] = {
        {"on screen: unchanged", {100, 50, 600, 400}, one, {100, 50, 600, 400}},
        {"far left", {-100000, 50, 600, 400}, one, {0, 50, 600, 400}},
        {"far right and down", {100000, 100000, 600, 400}, one, {1320, 680, 600, 400}},
        {"partly off at the left, enough showing", {-350, 50, 600, 400}, one, {-350, 50, 600, 400}},
        {"too little showing at the right", {1800, 50, 600, 400}, one, {1320, 50, 600, 400}},
        {"title bar just above the top", {100, -5, 600, 400}, one, {100, 0, 600, 400}},
        {"above the top: the title bar comes back",
         {100, -30000, 600, 400},
         one,
         {100, 0, 600, 400}},
        {"huge: the screen's size", {0, 0, 99999, 99999}, one, {0, 0, 1920, 1080}},
        {"tiny: the smallest size", {10, 10, 5, 0}, one, {10, 10, 100, 100}},
        {"on the second screen: stays there", {2000, 100, 800, 600}, two, {2000, 100, 800, 600}},
        {"bigger than the second screen it is on",
         {2000, 0, 3000, 3000},
         two,
         {2000, 0, 1280, 1024}},
        {"no screens: sizes only", {-5, -5, 50, 50}, {}, {-5, -5, 100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitOnScreens(c.in, c.screens), c.out) << c.what;
}

} // namespace
