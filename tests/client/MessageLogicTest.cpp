// The message view's rules without a display: date cells, the folder walk (with hostile
// names), paging, the device's recording list and the hand-offs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>

#include "FakeDeviceLibrary.h"
#include "TestFolder.h"
#include "client/devices/CNasInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/ParamStore.h"
#include "client/messages/MessageDateCells.h"
#include "client/messages/MessageFolderWalk.h"
#include "client/messages/MessageHandoff.h"
#include "client/messages/MessagePaging.h"
#include "client/messages/RecordSearchCollector.h"
#include "client/messages/RecordSearchLibrary.h"

namespace vantor::client {
namespace {

namespace fs = std::filesystem;
using Granularity = MessageDateCells::Granularity;
using test::TestFolder;

// Exercises the rules behind the message view with real files, hand-made device answers and fake
// device libraries. The folder tests build a tree on disk, walk it for one device and kind of
// result, and compare the names that come back. The paging tests lay local and device rows out in
// pages, and the collector tests feed search answers in through tokens, as a device callback
// would. Device libraries and hand-off handlers are shared by the whole process, so the tests that
// replace them clear them again before they end.
TEST(MessageDateCellsTest, CellsRangesAndSteps) {
    MessageDateCells cells({2026, 1, 3});
    EXPECT_EQ(cells.Texts().front(), "28.12.2025");
    EXPECT_EQ(cells.Texts().back(), "03.01.2026");
    EXPECT_EQ(cells.selected(), 6);
    EXPECT_FALSE(cells.StepForward());  // never past today

    cells.SetGranularity(Granularity::kWeek);
    ASSERT_EQ(cells.count(), 3);
    EXPECT_EQ(cells.Texts()[2], "28.12.2025--03.01.2026");
    EXPECT_EQ(cells.Texts()[0], "14.12.2025--20.12.2025");
    // Contains takes a day as a yyyymmdd number. Both ends belong to the range, and it crosses the
    // year boundary: 20251228 and 20260103 are inside, 20251227 is not.
    const DateRange week = cells.SelectedRange();
    EXPECT_TRUE(week.Contains(20251228));
    EXPECT_TRUE(week.Contains(20260103));
    EXPECT_FALSE(week.Contains(20251227));

    cells.SetGranularity(Granularity::kMonth);
    EXPECT_EQ(cells.Texts()[6], "01.2026");
    EXPECT_EQ(cells.Texts()[0], "07.2025");
    ASSERT_TRUE(cells.StepBack());
    ASSERT_TRUE(cells.Select(1));  // now 07.2025 .. 12.2025 shown; 08.2025 picked
    // One step back moves the seven months from 07.2025 .. 01.2026 to 06.2025 .. 12.2025. Cell 1
    // is then 07.2025, whose range ends on 31 July.
    EXPECT_EQ(cells.SelectedRange().last, (CalendarDate{2025, 7, 31}));

    // Leap years by the Gregorian rule.
    const struct {
        // The range of the current month runs to the month's last day, not to today: 10.02.2024
        // gives 29.02.2024. 2000 is a leap year because 400 divides it, 2100 is not because only
        // 100 does.
        CalendarDate today;
        CalendarDate last_of_feb;
    } febs[] = {{{2024, 2, 10}, {2024, 2, 29}},
                {{2023, 2, 10}, {2023, 2, 28}},
                {{2000, 2, 1}, {2000, 2, 29}},
                {{2100, 2, 1}, {2100, 2, 28}}};
    for (const auto& f : febs) {
        MessageDateCells m(f.today);
        m.SetGranularity(Granularity::kMonth);
        EXPECT_EQ(m.SelectedRange().last, f.last_of_feb) << f.today.year;
    }

    // Seven year cells ending in 1977 begin in 1971, so exactly one step back is left before the
    // lower limit of 1970.
    MessageDateCells years({1977, 6, 1});
    years.SetGranularity(Granularity::kYear);
    EXPECT_EQ(years.Texts()[0], "1971");
    EXPECT_TRUE(years.StepBack());   // 1970 .. 1976
    EXPECT_FALSE(years.StepBack());  // would begin in 1969
    EXPECT_EQ(years.Texts()[0], "1970");
    // The refused step changed nothing. The last cell is still selected, and in 1970 .. 1976 that
    // is 1976.
    EXPECT_EQ(years.SelectedRange().first, (CalendarDate{1976, 1, 1}));
}

// Gives each test its own folder tree, laid out as date folder, device folder, file.
class FolderWalk : public ::testing::Test {
  protected:
    // Creates the folders above the file first, so a test can name a whole path in one call. The
    // content is a mere placeholder, as these tests judge files by path and name.
    void Put(const std::string& relative) {
        const fs::path p = fs::path(root_.path()) / relative;
        fs::create_directories(p.parent_path());
        root_.Write(relative, "x");
    }
    // Keeps the order of the walk, so comparing the result with a vector checks sorting as well as
    // selection.
    std::vector<std::string> Names(const DateRange& range, const std::string& id, ResultKind kind) {
        std::vector<std::string> out;
        for (const auto& r : MessageFolderWalk::Walk(root_.path(), range, id, kind)) {
            out.push_back(r.file_name);
        }
        return out;
    }
    TestFolder root_;
};

// Nearly every file here breaks one rule only, so a name that wrongly appears in the list points
// to the check that let it through.
TEST_F(FolderWalk, TakesOnlyWhatTheWritersNameAndStaysInTheTree) {
    Put("20251231/CAM1/0033_20251231_235959_999.jpg");
    Put("20260101/cam1/0032_20260101_000001_5.jpg");    // case of the device folder differs
    Put("20260101/CAM1/0040_20260101_000002_5_1.jpg");  // a same-name second photo
    Put("20260101/CAM1/0033_20260101_000002_10.jpg");   // later than _5 in the same second
    Put("20260101/CAM1/0000.jpg");                      // the thumbnail
    Put("20260101/CAM1/0034_20260101_000003_5.jpg");    // a code that is never stored
    Put("20260101/CAM1/0033_20260101_250000_5.jpg");    // no such hour
    Put("20260101/CAM1/0033_20260101_1000_5.jpg");      // short time
    Put("20260101/CAM1/0033_20260101_100000_5.jpg.exe");
    Put("20260101/CAM1/0033_20260101_100000_.jpg");
    Put("20260101/CAM2/0033_20260101_100000_5.jpg");      // another device
    Put("20260101/CAM1/sub/0033_20260101_100000_6.jpg");  // deeper folders are not entered
    Put("2026010/CAM1/0033_20260101_100000_7.jpg");       // seven digits
    Put("202601011/CAM1/0033_20260101_100000_8.jpg");     // nine digits
    Put("20260230/CAM1/0033_20260230_100000_9.jpg");      // no such day
    Put("2026-1-1/CAM1/0033_20260101_100000_1.jpg");
    Put("20260102/CAM1/0033_20260102_100000_2.jpg");  // outside the range
    // A link named like a date folder leads out of the tree: not followed.
    TestFolder outside;
    fs::create_directories(fs::path(outside.path()) / "CAM1");
    outside.Write("CAM1/0033_20260101_120000_3.jpg", "secret");
    // The trailing x already disqualifies this name as a date folder. The next link is named like
    // a valid day inside the range, so only its being a link can keep it out.
    fs::create_directory_symlink(outside.path(), fs::path(root_.path()) / "20260101x");
    fs::create_directory_symlink(outside.path(), fs::path(root_.path()) / "20251230");
    // The link sits in a genuine device folder and has a well-formed name with a stored code, so
    // the walk has to look at the file type as well as the name.
    fs::create_symlink(outside.path() + "/CAM1/0033_20260101_120000_3.jpg",
                       fs::path(root_.path()) / "20260101/CAM1/0033_20260101_120000_4.jpg");

    // Both end days count: files of 20260101 are listed, the one of 20260102 is not.
    const DateRange range{{2025, 12, 28}, {2026, 1, 1}};
    // Order is by date, then time, then milliseconds as a number: _5_1 comes before _10, though as
    // text "10" would sort before "5". The alarm code plays no part, since 0040 stands before 0033
    // within the same second.
    EXPECT_EQ(
        Names(range, "CAM1", ResultKind::kAlarmPhoto),
        (std::vector<std::string>{"0033_20251231_235959_999.jpg", "0032_20260101_000001_5.jpg",
                                  "0040_20260101_000002_5_1.jpg", "0033_20260101_000002_10.jpg"}));
    const auto results =
        MessageFolderWalk::Walk(root_.path(), range, "CAM1", ResultKind::kAlarmPhoto);
    // The code is read as a decimal number despite its leading zeros, while date and time stay
    // text and keep theirs.
    EXPECT_EQ(results[1].alarm_code, 32);
    EXPECT_EQ(results[1].date, "20260101");
    EXPECT_EQ(results[1].time, "000001");
    // An empty device ID matches no folder; it does not mean every device.
    EXPECT_TRUE(Names(range, "", ResultKind::kAlarmPhoto).empty());
}

TEST_F(FolderWalk, DeviceFoldersFollowTheWritersSafeNames) {
    // Writers turn separators and dots of an ID into '_'; the local recorder keeps a plain ID.
    Put("20260101/a_b_c/20260101_101010_1.bmp");
    Put("20260101/REC.1/20260101_101010.avi");
    Put("20260101/REC.1/20260101_101011_2.avi");
    Put("20260101/REC.1/20260101_101012_1_2.avi");  // recordings carry no milliseconds
    const DateRange day{{2026, 1, 1}, {2026, 1, 1}};
    // The ID a/b.c has to be turned into a_b_c before it is compared with the folder names.
    EXPECT_EQ(Names(day, "a/b.c", ResultKind::kSnapshot),
              (std::vector<std::string>{"20260101_101010_1.bmp"}));
    // Here the folder carries the ID unchanged, dot included, and only the case differs. One
    // numeric suffix after the time is accepted, two are not.
    EXPECT_EQ(Names(day, "rec.1", ResultKind::kLocalRecording),
              (std::vector<std::string>{"20260101_101010.avi", "20260101_101011_2.avi"}));
    // Taken literally, this ID would lead from the date folder back up to the root.
    EXPECT_TRUE(Names(day, "..", ResultKind::kSnapshot).empty());
}

// Random names, as a careless program or a hostile one might leave them: the walk never
// fails, and every name it lists is one the writers could have produced.
TEST_F(FolderWalk, RandomNamesNeverPassUnlessWellFormed) {
    // The fixed seed repeats the same sequence on each run, so a failing name can be produced
    // again.
    std::mt19937 rng(20261213);
    // Made mostly of characters that valid names use, so random names come close to the pattern.
    // The separators, the space and the control character add names that writers would not
    // produce.
    const std::string alphabet = "0123456789__..jpgJPGbmpavi-x/\\ \x01";
    const auto random_name = [&](size_t max) {
        std::string s;
        // The length runs from 0 to max - 1, so an empty name is possible and has to be skipped
        // below.
        const size_t n = rng() % max;
        for (size_t k = 0; k < n; ++k) {
            s.push_back(alphabet[rng() % alphabet.size()]);
        }
        return s;
    };
    const std::vector<std::string> valid_stems = {"0033_20260101_101010_", "20260101_101010_"};
    constexpr int kFiles = 1500;
    // File names start well every third time and the day is valid every fourth, so both hold for
    // every twelfth k, 125 of the 1500. Their endings then decide which of them may be listed.
    for (int k = 0; k < kFiles; ++k) {
        // A third start as a writer would, with endings both right and wrong.
        static const char* const kEnds[] = {".jpg",  ".bmp",     "_1.jpg",     "_12.bmp",
                                            ".jpgx", "_.jpg",    "_1_2_3.jpg", ".JPG",
                                            "",      "_9999.bmp"};
        // The number runs to 1199, so some names carry four digits where at most three are
        // allowed: 0033_20260101_101010_1150.jpg must not be listed.
        std::string file = (k % 3 == 0) ? valid_stems[rng() % 2] + std::to_string(rng() % 1200) +
                                              kEnds[rng() % std::size(kEnds)]
                                        : random_name(40);
        std::string day = (k % 4 == 0) ? "20260101" : random_name(12);
        // A slash would split the name into further folders, and "." or ".." would point at an
        // existing one, so such names cannot stand for a single entry.
        if (file.empty() || day.empty() || file.find('/') != std::string::npos ||
            day.find('/') != std::string::npos || file == "." || file == ".." || day == "." ||
            day == "..") {
            continue;
        }
        // With an error code, a folder name the system refuses only skips this file instead of
        // throwing and ending the test.
        std::error_code ec;
        const fs::path dir = fs::path(root_.path()) / day / "CAM1";
        fs::create_directories(dir, ec);
        if (!ec) {
            std::ofstream(dir / file) << "x";
        }
    }
    // States the allowed names independently of the walk's own parser: a stored code, eight
    // digits, a real time of day, one to three digits of milliseconds and an optional short
    // suffix. The lower-case ending means .JPG must be rejected too.
    const std::regex alarm(
        R"(^(0032|0033|003[6-9]|0040)_\d{8}_([01]\d|2[0-3])[0-5]\d[0-5]\d_\d{1,3}(_\d{1,3})?\.jpg$)");
    const std::regex snap(R"(^\d{8}_([01]\d|2[0-3])[0-5]\d[0-5]\d_\d{1,3}(_\d{1,3})?\.bmp$)");
    // Wide enough that the range excludes no four-digit year from 1970 on, which leaves the name
    // rules to do the filtering.
    const DateRange all{{1970, 1, 1}, {9999, 12, 31}};
    size_t listed = 0;
    for (const auto& r :
         MessageFolderWalk::Walk(root_.path(), all, "CAM1", ResultKind::kAlarmPhoto)) {
        EXPECT_TRUE(std::regex_match(r.file_name, alarm)) << r.file_name;
        // Two levels above the file is the date folder, which must parse as a real day.
        EXPECT_TRUE(MessageFolderWalk::ParseDateFolder(
            fs::path(r.path).parent_path().parent_path().filename().string()));
        ++listed;
    }
    for (const auto& r :
         MessageFolderWalk::Walk(root_.path(), all, "CAM1", ResultKind::kSnapshot)) {
        EXPECT_TRUE(std::regex_match(r.file_name, snap)) << r.file_name;
        ++listed;
    }
    // Without this, a walk that listed nothing would pass both loops unchecked.
    EXPECT_GT(listed, 0u);  // the well-formed share was found
}

TEST(MessagePagingTest, PagesAreCutFromTheEndOfTheSequence) {
    using Row = MessagePaging::Row;
    // The end is exclusive, so locals(13, 25) gives rows 13 to 24. The flag in a row is false for
    // a local file and true for a device recording.
    const auto locals = [](int from, int to) {
        std::vector<Row> r;
        for (int k = from; k < to; ++k) {
            r.push_back({false, k});
        }
        return r;
    };
    const auto device = [](int from, int to) {
        std::vector<Row> r;
        for (int k = from; k < to; ++k) {
            r.push_back({true, k});
        }
        return r;
    };
    // Takes the first list by value, so the append works on a copy.
    const auto cat = [](std::vector<Row> a, const std::vector<Row>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A page has twelve rows, and device rows follow local ones in the sequence. With 3 local and
    // 30 device rows, pages 1 and 2 take device rows 18 to 29 and 6 to 17, and the six left share
    // page 3 with the locals. With 5 and 10, the 15 rows exceed one page, so the ten device rows
    // stand alone on page 1 and are not topped up with two local ones.
    const struct {
        int local;
        int dev;
        int pages;
        std::vector<std::vector<Row>> expect;  // page 1, 2, ...
    } cases[] = {
        {25, 0, 3, {locals(13, 25), locals(1, 13), locals(0, 1)}},
        {3, 30, 3, {device(18, 30), device(6, 18), cat(locals(0, 3), device(0, 6))}},
        {5, 10, 2, {device(0, 10), locals(0, 5)}},
        {0, 24, 2, {device(12, 24), device(0, 12)}},
        {0, 12, 1, {device(0, 12)}},
        {12, 0, 1, {locals(0, 12)}},
        {11, 14, 3, {device(2, 14), device(0, 2), locals(0, 11)}},
        {0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        MessagePaging p;
        p.Reset(c.local, c.dev);
        ASSERT_EQ(p.page_count(), c.pages) << c.local << "+" << c.dev;
        for (int page = 1; page <= c.pages; ++page) {
            EXPECT_EQ(p.Rows(page), c.expect[static_cast<size_t>(page - 1)])
                << c.local << "+" << c.dev << " page " << page;
        }
        // A page past the end is empty, not an error. For 0+0 this asks for page 1 of no pages.
        EXPECT_TRUE(p.Rows(c.pages + 1).empty());
    }
}

TEST(MessagePagingTest, NavigationAndPageButtons) {
    MessagePaging p;
    // 97 rows fill eight pages and leave one row for the ninth.
    p.Reset(0, 12 * 8 + 1);  // 9 pages
    EXPECT_EQ(p.current(), 1);
    p.Previous();
    EXPECT_EQ(p.current(), 1);
    EXPECT_EQ(p.ButtonLabels(), (std::array<int, 4>{1, 2, 3, 4}));
    // Buttons count from 0, so button 3 carries label 4 and opens page 4. Two steps on is page 6,
    // in the next group of four labels, where it is button 1.
    EXPECT_TRUE(p.ShowButton(3));
    p.Next();
    p.Next();
    EXPECT_EQ(p.current(), 6);
    EXPECT_EQ(p.ButtonLabels(), (std::array<int, 4>{5, 6, 7, 8}));
    EXPECT_EQ(p.SelectedButton(), 1);
    p.Last();
    EXPECT_EQ(p.current(), 9);
    p.Next();
    EXPECT_EQ(p.current(), 9);
    EXPECT_EQ(p.CurrentRows().size(), 1u);
    // On page 9 the group starts at 9, so button 1 would stand for page 10. The refusal leaves the
    // current page as it was.
    EXPECT_FALSE(p.ShowButton(1));  // page 10 does not exist
    EXPECT_EQ(p.current(), 9);
    p.First();
    EXPECT_EQ(p.current(), 1);
}

// Builds one answer of a camera's list, entry index of total with index counted from 1. Zeroing it
// first leaves no stray bytes in the fields not set here.
DarvelRecordListEntry Entry(int total, int index, int32_t time) {
    DarvelRecordListEntry e{};
    e.total = total;
    e.index = index;
    std::snprintf(e.name, sizeof e.name, "rec_%02d.h264", index);
    e.time = time;
    e.size = 1000 + index;
    return e;
}

TEST(RecordSearchCollectorTest, ACompleteSetRefreshesOnceAndLateAnswersAreDropped) {
    int refreshed = 0;
    auto c = RecordSearchCollector::Create([&] { ++refreshed; });
    // Exactly one full page, arriving out of time order.
    c->Begin({0});
    for (int k = 12; k >= 1; --k) {
        const auto e = Entry(12, k, 1000 + (k * 7) % 12);
        RecordSearchCollector::DeliverCamera(&e, c->token(0));
    }
    EXPECT_EQ(refreshed, 1);
    const auto list = c->Take();
    ASSERT_EQ(list.size(), 12u);
    for (size_t k = 1; k < list.size(); ++k) {
        EXPECT_LE(list[k - 1].time_s, list[k].time_s);  // oldest first
    }
    // A repeat after the set is complete changes nothing.
    const auto extra = Entry(12, 3, 5);
    RecordSearchCollector::DeliverCamera(&extra, c->token(0));
    EXPECT_EQ(c->Take().size(), 12u);

    // No recordings: the all-zero entry completes the search.
    c->Begin({0});
    const DarvelRecordListEntry empty{};
    RecordSearchCollector::DeliverCamera(&empty, c->token(0));
    EXPECT_EQ(refreshed, 2);
    EXPECT_TRUE(c->Take().empty());

    // A recorder: complete only when every asked channel has answered; channels not asked
    // are dropped.
    c->Begin({0, 2});
    NasRecordFileEntry n{};
    n.total = 1;
    n.index = 1;
    n.startTime = 77;
    RecordSearchCollector::DeliverNas(&n, c->token(2));
    RecordSearchCollector::DeliverNas(&n, c->token(3));
    EXPECT_EQ(refreshed, 2);
    const NasRecordFileEntry none{};
    RecordSearchCollector::DeliverNas(&none, c->token(0));
    EXPECT_EQ(refreshed, 3);
    EXPECT_EQ(c->Take().size(), 1u);

    // A recorder's partitions: every search of a channel answers through its one instance
    // (the last token registered there); each entry counts for its own partition, and one of
    // a partition not asked, or none there can be, is dropped.
    const int p0 = RecordSearchCollector::RecorderSource(1, 0);
    const int p1 = RecordSearchCollector::RecorderSource(1, 1);
    c->Begin({p0, p1});
    const auto nas_entry = [](int32_t total, int32_t partition, int32_t time) {
        NasRecordFileEntry e{};
        e.total = total;
        e.index = 1;
        e.channel = 1;
        e.partition = partition;
        e.startTime = time;
        std::snprintf(e.name, sizeof e.name, "/hd%d/clip.rec", partition);
        return e;
    };
    for (const auto& e : {nas_entry(2, 1, 30), nas_entry(5, 3, 40), nas_entry(1, 99, 50),
                          nas_entry(1, -1, 60), nas_entry(1, 0, 10)}) {
        RecordSearchCollector::DeliverNas(&e, c->token(p1));
    }
    EXPECT_EQ(refreshed, 3) << "partition 1 has one of its two entries still to come";
    const auto second = nas_entry(2, 1, 20);
    RecordSearchCollector::DeliverNas(&second, c->token(p1));
    EXPECT_EQ(refreshed, 4);
    const auto found = c->Take();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].partition, 0);
    EXPECT_EQ(found[0].name, "/hd0/clip.rec");
    EXPECT_EQ(found[1].partition, 1);
    EXPECT_EQ(found[2].partition, 1);
    EXPECT_EQ(found[2].channel, 1);

    // After the view closed: nothing is added and nothing is refreshed.
    c->Begin({0});
    void* token = c->token(0);
    c->Close();
    const auto late = Entry(1, 1, 9);
    RecordSearchCollector::DeliverCamera(&late, token);
    EXPECT_EQ(refreshed, 4);
    EXPECT_TRUE(c->Take().empty());
    // And once the collector is gone, its token leads nowhere.
    c.reset();
    RecordSearchCollector::DeliverCamera(&late, token);
}

TEST(RecordSearchLibraryTest, RecordersAreSearchedAndShownThroughTheirChannels) {
    test::FakeDeviceLibrary camera{"cam"};
    test::FakeDeviceLibrary nas{"nas"};
    DeviceLibraries::Override(&camera, &nas);
    {
        auto wvr = DeviceRegistry::MakeDevice(kKindRecorder);
        std::strcpy(wvr->identity.device_id, "NAS1");
        wvr->Connect();
        auto* rec = static_cast<CWvrInfo*>(wvr.get());
        EXPECT_FALSE(RecordSearchLibrary::Online(*wvr));
        EXPECT_TRUE(RecordSearchLibrary::Get().Sources(*wvr).empty());
        CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(rec->Channel(2)));
        EXPECT_TRUE(RecordSearchLibrary::Online(*wvr));
        // Until the recorder has said how many partitions it has, every one a search can name.
        std::vector<int> all;
        for (int p = 0; p < RecordSearchCollector::kMaxPartitions; ++p) {
            all.push_back(RecordSearchCollector::RecorderSource(2, p));
        }
        EXPECT_EQ(RecordSearchLibrary::Partitions(*wvr), RecordSearchCollector::kMaxPartitions);
        EXPECT_EQ(RecordSearchLibrary::Get().Sources(*wvr), all);
        // Asking for the number goes to the connected channel only.
        nas.Take();
        RecordSearchLibrary::AskPartitions(*wvr);
        const auto asked = nas.Take();
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                                [](const std::string& call) {
                                    return call.find("get " + std::to_string(NAS_GET_STATUS)) !=
                                           std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(asked);
        // Then the partitions it has, on each connected channel; a count no search can
        // name is not believed.
        const ParamSlotInfo* status = ParamStore::NasSlot(NAS_GET_STATUS);
        ASSERT_NE(status, nullptr);
        for (const auto& [count, want] :
             {std::pair{2, 2}, std::pair{0, 16}, std::pair{17, 16}, std::pair{-3, 16}}) {
            NasStatus st{};
            st.hdPartitionNum = count;
            rec->Channel(0)->store.Store(*status, reinterpret_cast<const char*>(&st), sizeof st);
            EXPECT_EQ(RecordSearchLibrary::Partitions(*wvr), want) << count;
        }
        NasStatus st{};
        st.hdPartitionNum = 2;
        rec->Channel(0)->store.Store(*status, reinterpret_cast<const char*>(&st), sizeof st);
        EXPECT_EQ(RecordSearchLibrary::Get().Sources(*wvr),
                  (std::vector<int>{RecordSearchCollector::RecorderSource(2, 0),
                                    RecordSearchCollector::RecorderSource(2, 1)}));

        auto cam = DeviceRegistry::MakeDevice(kKindCamera);
        cam->Connect();
        EXPECT_EQ(RecordSearchLibrary::Get().Sources(*cam), (std::vector<int>{0}));
        auto sw = DeviceRegistry::MakeDevice(kKindSwitch);
        sw->Connect();
        EXPECT_EQ(RecordSearchLibrary::Get().Sources(*sw), (std::vector<int>{0}));
        wvr->Disconnect();
        cam->Disconnect();
        sw->Disconnect();
    }
    DeviceLibraries::Override(nullptr, nullptr);
}

TEST(MessageHandoffTest, WithoutHandlersNothingStartsAndTheDownloadBlockIsBounded) {
    // Handlers are static and could be left over from another test, so both are cleared before
    // checking the case without any.
    MessageHandoff::SetPlayHandler(nullptr);
    MessageHandoff::SetDownloadHandler(nullptr);
    EXPECT_EQ(MessageHandoff::Play({}), MessageHandoff::Result::kNotAvailable);
    CCDevInfo dev;
    std::strcpy(dev.identity.device_id, "VSIM000001SIMAA");
    std::strcpy(dev.identity.user, "admin");
    std::strcpy(dev.identity.password, "a-very-long-password-that-goes-past-31-bytes");
    DeviceRecording r;
    r.name = "20260101101010_motion_long_recording_name.h264";
    r.raw_size = 4096;
    r.raw_time = 1767261010;
    EXPECT_EQ(MessageHandoff::Download(dev, r), MessageHandoff::Result::kNotAvailable);

    // Four text fields of 32 bytes each hold device ID, user, password and file name, followed by
    // two 32-bit numbers at 128 and 132. A text that is too long is cut to 31 characters so that
    // its terminating zero still fits.
    const std::string block = MessageHandoff::DownloadBlock(dev, r);
    ASSERT_EQ(block.size(), MessageHandoff::kDownloadBlockBytes);
    EXPECT_EQ(std::string(block.c_str()), "VSIM000001SIMAA");
    EXPECT_EQ(std::string(block.c_str() + 32), "admin");
    EXPECT_EQ(std::string(block.c_str() + 64).size(), 31u);
    EXPECT_EQ(std::string(block.c_str() + 96), r.name.substr(0, 31));
    int32_t size = 0;
    int32_t time = 0;
    // Copied out byte by byte, since a position inside a string's buffer need not be aligned for
    // an int32_t.
    std::memcpy(&size, block.data() + 128, 4);
    std::memcpy(&time, block.data() + 132, 4);
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(time, 1767261010);

    int played = 0;
    MessageHandoff::SetPlayHandler([&](const MessageHandoff::PlayRequest& req) {
        // Adds 1 only if the path arrives unchanged, so the count checks the call and its argument
        // together.
        played += req.local_path == "/x.avi";
        return MessageHandoff::Result::kStarted;
    });
    MessageHandoff::PlayRequest req;
    req.local_path = "/x.avi";
    EXPECT_EQ(MessageHandoff::Play(req), MessageHandoff::Result::kStarted);
    EXPECT_EQ(played, 1);
    // The handler holds a reference to the local counter and must not outlive this test.
    MessageHandoff::SetPlayHandler(nullptr);
}

}  // namespace
}  // namespace vantor::client
