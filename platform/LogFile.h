// The program's one text log, "Mahjong.log" in the current folder. It keeps at most
// kMaxLogBytes: a write that would pass the limit moves the file to "<name>.1" (replacing an
// older one) and starts it again with a line saying so.
#pragma once

#include "host/base/types.h"
#include "host/sys/crt.h"
#include "host/sys/sync.h"

class CLogFile {
public:
    static constexpr long long kMaxLogBytes = 16ll << 20;

    explicit CLogFile(const char* fileName = nullptr);
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Appends one entry: the time and id header, then the text; each line feed starts a line indented under it.
    BOOL Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual BOOL Write(const char* text);

    // Tests point a log at a file of their own; closes the open file so the next write reopens.
    void SetFileName(const char* fileName);
    const char* GetFileName() const { return m_szFileName; }

protected:
    ~CLogFile(); // not virtual: theLog is never destroyed

    // The file is at the limit: moved aside and opened again empty. FALSE when it cannot be opened.
    BOOL StartAgain(long long size);

    char m_szFileName[MAX_PATH];
    FILE* m_pFile = nullptr;
    CRITICAL_SECTION m_lock;
};

// Lines kept in memory instead of a file; one instance exists, nothing writes to it.
class CLogList : public CLogFile {
public:
    CLogList();
    virtual ~CLogList();
    BOOL Write(const char* text) override;
    int GetCount();

private:
    struct Node {
        Node* pPrev;
        Node* pNext;
        char* pszText;
    };
    int m_nReserved = 0;
    Node m_head;
    int m_nCount = 0;
    CRITICAL_SECTION m_listLock;
};

// The process-wide log, made on first use so that static initialisers of any file may write to it;
// never destroyed: a worker thread may still write during exit, and every line is flushed already.
CLogFile& TheLogInstance();
CLogList& TheLogListInstance();
#define theLog (TheLogInstance())
#define theLogList (TheLogListInstance())
