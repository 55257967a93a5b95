/*
 * Writes time-stamped entries to a size-limited log file, and offers a variant that keeps its
 * entries in memory. Printf builds a whole entry and passes it to Write, which opens the file on
 * first use and calls StartAgain when the entry would pass the limit. Printf holds the log's lock
 * while Write enters it again, so the lock has to be one that its owner can re-enter, as a
 * critical section is. The shared instances are created on first request.
 */
#include "platform/LogFile.h"

#include "host/base/hostlog.h"
#include "host/base/time.h"
#include "host/sys/file.h"
#include "host/sys/process.h"

#include <cstdarg>
#include <cstring>
#include <new>

namespace {

constexpr int kIndent = 35; // the header's width while both ids have four digits

void FormatHeader(char (&header)[96])
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::snprintf(header, sizeof(header), "[%04d-%02d-%02d %02d:%02d:%02d:%03d %04d:%04d]", st.wYear, st.wMonth,
        st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, static_cast<int>(GetCurrentProcessId()),
        static_cast<int>(GetCurrentThreadId()));
}

// The end of an open log: appends from every process that shares it land there.
long long EndOf(FILE* f)
{
    // A failed seek or tell counts as an empty file, so the entry is still tried.
    if (std::fseek(f, 0, SEEK_END) != 0)
        return 0;
    const long pos = std::ftell(f);
    return pos < 0 ? 0 : pos;
}

} // namespace

CLogFile::CLogFile(const char* fileName)
{
    InitializeCriticalSection(&m_lock);
    const char* name = (fileName && *fileName) ? fileName : "Mahjong.log";
    std::strncpy(m_szFileName, name, sizeof(m_szFileName) - 1);
    // strncpy leaves no terminator when the name fills the buffer.
    m_szFileName[sizeof(m_szFileName) - 1] = '\0';
}

CLogFile::~CLogFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
    DeleteCriticalSection(&m_lock);
}

// Only closes the current file and stores the name; the next Write opens the new file.
void CLogFile::SetFileName(const char* fileName)
{
    CAutoCriticalSection guard(&m_lock);
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    const char* name = (fileName && *fileName) ? fileName : "Mahjong.log";
    std::strncpy(m_szFileName, name, sizeof(m_szFileName) - 1);
    m_szFileName[sizeof(m_szFileName) - 1] = '\0';
}

BOOL CLogFile::Write(const char* text)
{
    CAutoCriticalSection guard(&m_lock);
    if (!text)
        text = "";
    if (!m_pFile) {
        m_pFile = WinFopen(m_szFileName, "a+");
        if (!m_pFile)
            return FALSE;
    }
    const long long size = static_cast<long long>(std::strlen(text));
    // The end is looked up for each entry because other processes may have lengthened the file.
    // The seek also puts the position there, which a file reopened with "w+" needs, since that
    // mode does not append by itself.
    if (EndOf(m_pFile) + size > kMaxLogBytes && !StartAgain(size))
        return FALSE;
    std::fputs(text, m_pFile);
    // Flushed after each entry, so the text does not wait in this process's buffer and is not lost
    // with it in a crash.
    std::fflush(m_pFile);
    return TRUE;
}

// Call it with the lock held and the file open. On FALSE m_pFile is null, so the next Write tries
// to open the file again.
BOOL CLogFile::StartAgain(long long size)
{
    std::fclose(m_pFile);
    // Another client in the same folder may have started the file again already.
    m_pFile = WinFopen(m_szFileName, "a+");
    if (m_pFile && EndOf(m_pFile) + size <= kMaxLogBytes)
        return TRUE;
    if (m_pFile)
        std::fclose(m_pFile);
    char older[MAX_PATH + 2];
    std::snprintf(older, sizeof older, "%s.1", m_szFileName);
    // Replacing the target means that one older file is kept at most.
    const BOOL moved = MoveFileEx(m_szFileName, older, MOVEFILE_REPLACE_EXISTING);
    // Bounded either way: a log that cannot be moved aside starts again in place.
    m_pFile = WinFopen(m_szFileName, "w+");
    if (!m_pFile)
        return FALSE;
    char header[96];
    FormatHeader(header);
    std::fprintf(m_pFile, "%s【CLogFile::Write】the log reached %lld bytes and starts again; %s%s\n", header,
        kMaxLogBytes, moved ? "the lines before are in " : "the lines before could not be kept", moved ? older : "");
    return TRUE;
}

BOOL CLogFile::Printf(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    CAutoCriticalSection guard(&m_lock);
    try {
        char header[96];
        FormatHeader(header);
        // One entry is assembled whole and written once, so a line never reaches the file without its end.
        char entry[sizeof(text) * 2 + sizeof(header)];
        size_t len = std::strlen(header);
        std::memcpy(entry, header, len);
        for (const char* p = text; *p; ++p) {
            // Leaves room for this character, a full indent, the closing newline and the
            // terminator. The entry has 8288 bytes, so 8250 is the last length let through: a
            // newline there brings it to 8286, and the last two bytes go to 8286 and 8287.
            if (len + kIndent + 2 >= sizeof(entry))
                break;
            entry[len++] = *p;
            if (*p == '\n') {
                // Continuation lines are indented by the header's width, so they line up under the
                // first line's text.
                std::memset(entry + len, ' ', kIndent);
                len += kIndent;
            }
        }
        entry[len++] = '\n';
        entry[len] = '\0';
        Write(entry);
    } catch (...) {
    }
    return TRUE;
}

CLogList::CLogList()
    : CLogFile(nullptr)
{
    InitializeCriticalSection(&m_listLock);
    // The head is a sentinel in a ring: an empty list points at itself, so linking and walking
    // need no null tests.
    m_head.pPrev = m_head.pNext = &m_head;
    m_head.pszText = nullptr;
}

CLogList::~CLogList()
{
    for (Node* p = m_head.pNext; p != &m_head;) {
        Node* next = p->pNext;
        delete[] p->pszText;
        delete p;
        p = next;
    }
    DeleteCriticalSection(&m_listLock);
}

BOOL CLogList::Write(const char* text)
{
    CAutoCriticalSection guard(&m_listLock);
    size_t n = std::strlen(text ? text : "");
    Node* node = new (std::nothrow) Node;
    char* copy = new (std::nothrow) char[n + 1];
    // Either allocation may have failed alone; deleting the null one does nothing.
    if (!node || !copy) {
        delete node;
        delete[] copy;
        return FALSE;
    }
    std::memcpy(copy, text ? text : "", n + 1);
    node->pszText = copy;
    node->pNext = &m_head;
    // The old tail is read from m_head.pPrev twice before that pointer moves to the new node;
    // changing it earlier would lose the link to the list.
    node->pPrev = m_head.pPrev;
    m_head.pPrev->pNext = node;
    m_head.pPrev = node;
    ++m_nCount;
    return TRUE;
}

int CLogList::GetCount()
{
    CAutoCriticalSection guard(&m_listLock);
    return m_nCount;
}

void HostNoticeToLog(const char* line)
{
    // The log's own file may be what the host reports on: that notice is not written again.
    static thread_local bool t_bWriting = false;
    if (t_bWriting)
        return;
    t_bWriting = true;
    // The notice is passed as an argument, so a percent sign in it is not taken for a format.
    theLog.Printf("%s", line);
    t_bWriting = false;
}

CLogFile& TheLogInstance()
{
    // The log is never deleted, so destructors that run at program exit can still write to it.
    static CLogFile* s_pLog = [] {
        CLogFile* log = new CLogFile();
        host::SetLogHook(HostNoticeToLog);
        return log;
    }();
    return *s_pLog;
}

namespace {
// Any program that links the log hears the host's notices from its start.
const bool s_bHostHooked = (TheLogInstance(), true);
} // namespace

CLogList& TheLogListInstance()
{
    static CLogList* s_pList = new CLogList();
    return *s_pList;
}
