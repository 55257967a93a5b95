/*
 * Writes through the global log and reads the file back to check line shapes, cutting, the change
 * to a new file at the size limit, and writing from several threads. The fixture points theLog at
 * a temporary path and restores the old name afterwards, since the object is shared by the whole
 * process. Most tests measure a line's header with HeaderWidth and compare only what follows it,
 * because the header's time and numbers change from run to run.
 */
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tavk_log_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        m_path = tmpl;
        // mkstemp is used only for a unique name; the file goes away again so that the log has to
        // create it, and a test that logs nothing finds no lines.
        std::remove(m_path.c_str());
        m_strOldLog = theLog.GetFileName();
        theLog.SetFileName(m_path.c_str());
    }
    void TearDown() override
    {
        theLog.SetFileName(m_strOldLog.c_str());
        std::remove(m_path.c_str());
    }
    // A missing file gives no lines. The newline that ends the last line adds no empty one, but an
    // indented blank line does count.
    std::vector<std::string> Lines()
    {
        std::ifstream in(m_path);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    std::string Whole()
    {
        std::ifstream in(m_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string m_path;
    std::string m_strOldLog;
};

// Date, time with milliseconds, then two numbers of four digits or more. The shortest header is 35
// characters: 1 + 10 + 1 + 12 + 1 + 9 + 1. Longer numbers widen it, so its width has to be
// measured.
const std::regex kHeader(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \d{4,}:\d{4,}\])");

// Returns 0 when the line does not start with a header, as continuation lines do not.
size_t HeaderWidth(const std::string& line)
{
    std::smatch m;
    return std::regex_search(line, m, kHeader) ? static_cast<size_t>(m.length(0)) : 0;
}

TEST_F(LogFileTest, LineShapes)
{
    // Continuation lines are indented by the shortest header's width, even where the actual header
    // is wider.
    const std::string indent(35, ' ');
    struct Case {
        const char* text;
        std::vector<std::string> tails; // what follows the header, then each continuation line
    } cases[] = {
        { "one line", { "one line" } },
        { "first\nsecond", { "first", indent + "second" } },
        { "ends\n", { "ends", indent } },
    };
    for (const Case& c : cases) {
        // Gives each row a new, absent file, so Lines holds that row's output alone.
        TearDown();
        SetUp();
        theLog.Printf("%s", c.text);
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), c.tails.size()) << c.text;
        size_t width = HeaderWidth(lines[0]);
        ASSERT_GE(width, 35u) << lines[0];
        EXPECT_EQ(lines[0].substr(width), c.tails[0]);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], c.tails[i]);
        EXPECT_EQ(Whole().back(), '\n');
    }
}

TEST_F(LogFileTest, GbkTextPassesThroughUnchanged)
{
    theLog.Printf("【CMahJongObj::CreateTile】malloc failed!");
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(HeaderWidth(lines[0])), "【CMahJongObj::CreateTile】malloc failed!");
}

TEST_F(LogFileTest, LongTextIsCutButTerminated)
{
    std::string big(10000, 'x');
    theLog.Printf("%s", big.c_str());
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The limit of 4095 applies to the text without its header, so a wider header does not shorten
    // the text.
    EXPECT_EQ(lines[0].size() - HeaderWidth(lines[0]), 4095u);
}

TEST_F(LogFileTest, UnopenableFileFailsQuietly)
{
    theLog.SetFileName("/nonexistent-folder/x/Mahjong.log");
    // Printf reports success although the line is lost; only Write tells the caller of the
    // failure.
    EXPECT_TRUE(theLog.Printf("lost"));
    EXPECT_FALSE(theLog.Write("lost"));
}

TEST_F(LogFileTest, AtTheLimitTheLogMovesAsideAndStartsAgain)
{
    const std::string older = m_path + ".1";
    std::remove(older.c_str());
    const std::string text(3000, 'x');
    auto fill = [&](long long bytes) {
        // Counts 3040 bytes a line: the text plus roughly a header and newline. The real size
        // differs by a few bytes, which is why the first fill goes 100000 past the limit.
        for (long long n = 0; n < bytes; n += 3000 + 40)
            theLog.Printf("%s", text.c_str());
    };
    auto sizeOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        return in ? static_cast<long long>(in.tellg()) : -1ll;
    };
    // Twice over the limit: the first start again is replaced by the second.
    fill(CLogFile::kMaxLogBytes + 100000);
    theLog.Printf("first after the limit");
    const long long firstOlder = sizeOf(older);
    // The file moves aside before a line that would not fit, so it ends less than one line, here
    // some 3040 bytes, below the limit.
    EXPECT_GT(firstOlder, CLogFile::kMaxLogBytes - 4000);
    EXPECT_LE(firstOlder, CLogFile::kMaxLogBytes);
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(
        lines[0].find(
            "【CLogFile::Write】the log reached 16777216 bytes and starts again; the lines before are in " + older),
        std::string::npos)
        << lines[0];
    EXPECT_EQ(lines.back().substr(HeaderWidth(lines.back())), "first after the limit");

    // The new log already holds the notice and the rest of the first fill, so another full limit's
    // worth makes it move aside a second time.
    fill(CLogFile::kMaxLogBytes);
    EXPECT_LE(sizeOf(m_path), CLogFile::kMaxLogBytes);
    EXPECT_LE(sizeOf(older), CLogFile::kMaxLogBytes);
    std::ifstream in(older);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("starts again"), std::string::npos); // the older file is the second one now
    std::remove(older.c_str());
}

TEST_F(LogFileTest, ALogOnAFileOfAnotherKindDropsItsLinesWithoutReportingOnItself)
{
    // The host's notice that it refuses the file would go to the same log, over and over.
    for (const char* name : { "/dev/null", "/tmp" }) {
        theLog.SetFileName(name);
        EXPECT_TRUE(theLog.Printf("dropped"));
    }
    theLog.SetFileName(m_path.c_str());
    EXPECT_TRUE(theLog.Printf("kept"));
    // One line in all: the two dropped ones left neither text nor a report here.
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LogFileTest, ListKeepsLinesInMemory)
{
    // The list is shared by the whole process and may hold entries already, so only the growth is
    // checked.
    int before = theLogList.GetCount();
    EXPECT_TRUE(theLogList.Write("kept"));
    EXPECT_EQ(theLogList.GetCount(), before + 1);
    EXPECT_TRUE(Lines().empty());
}

using LogFileConcurrencyTest = LogFileTest;

TEST_F(LogFileConcurrencyTest, EightThreadsNeverInterleave)
{
    constexpr int kThreads = 8, kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                theLog.Printf("thread %d entry %d\nsecond line of %d/%d", t, i, t, i);
        });
    for (auto& th : threads)
        th.join();
    std::vector<std::string> lines = Lines();
    // 8 threads with 200 entries of two lines each make 3200 lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread * 2));
    const std::regex first(R"(thread (\d+) entry (\d+))");
    // Entries may come in any order across threads, but both lines of one must stay together: the
    // second has to repeat the thread and entry numbers matched in the first.
    for (size_t i = 0; i < lines.size(); i += 2) {
        size_t width = HeaderWidth(lines[i]);
        ASSERT_GT(width, 0u) << lines[i];
        std::smatch m;
        std::string tail = lines[i].substr(width);
        ASSERT_TRUE(std::regex_match(tail, m, first)) << tail;
        EXPECT_EQ(lines[i + 1], std::string(35, ' ') + "second line of " + m[1].str() + "/" + m[2].str());
    }
}

} // namespace
