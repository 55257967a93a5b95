// Platform messages cut short of their fixed fields: each is dropped with a log line, whatever
// the socket's box flag, before any box or link. The records go through the platform-message
// fuzzer's entry point.
#include "fuzz/PlatMsgFuzz.h"

#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long LogSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

TEST(ShortPlatformRecords, ARecordShorterThanItsFixedFieldsIsDroppedWithALogLine)
{
    const std::string log = "/tmp/tavk_short_platmsg_" + std::to_string(getpid()) + ".log";
    const std::string old = theLog.GetFileName();
    theLog.SetFileName(log.c_str());
    // The payload bytes each record's fixed fields take.
    const struct {
        DWORD id;
        size_t fixed;
    } records[] = {
        { PLATMSG_NOTICE, 28 },
        { PLATMSG_PLAYER_OFFLINE, 20 },
        { PLATMSG_PLAYER_BACK, 20 },
        { PLATMSG_QUIT_ALLOWED, 4 },
        { PLATMSG_QUESTION, 16 },
        { PLATMSG_SHOW_MESSAGE, 12 },
        { PLATMSG_USER_INFO, 44 },
        { PLATMSG_POPUP_PAGE, 648 },
        { PLATMSG_QUIT_REPLY, 20 },
        { PLATMSG_AUTOPLAY, 24 },
    };
    const std::vector<DWORD>& ids = platmsg_fuzz::Ids();
    for (const auto& r : records) {
        const size_t index = std::find(ids.begin(), ids.end(), r.id) - ids.begin();
        ASSERT_LT(index, ids.size()) << std::hex << r.id;
        // A page is read only where pages are allowed (flag 1).
        for (BYTE flags : { r.id == PLATMSG_POPUP_PAGE ? 1 : 0, 3 })
            for (size_t len = 0; len < r.fixed; ++len) {
                // The id's index, the flags (pages and boxes allowed or not), a status word of 0.
                std::string input(1, static_cast<char>(index));
                input += static_cast<char>(flags);
                input += std::string(4, '\0') + std::string(len, '\x01');
                const long before = LogSize(log);
                platmsg_fuzz::Run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
                EXPECT_GT(LogSize(log), before)
                    << std::hex << "0x" << r.id << std::dec << " of " << len << " bytes, flags " << int(flags);
            }
    }
    theLog.SetFileName(old.c_str());
    std::remove(log.c_str());
}

} // namespace
