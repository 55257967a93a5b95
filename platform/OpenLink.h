// Where a link that the server sent leaves the program: the shell's "open" verb, which hands
// only plain http and https addresses to the browser, as one argument and never through a shell.
#pragma once

#include "host/base/types.h"

#include <string>
#include <vector>

// TRUE when the address was handed to the browser (or, under a recorder, would have been).
BOOL OpenServerLink(LPCSTR url);

// The test seam: while one exists, links are recorded instead of opened. One at a time.
class CLinkOpenRecorder {
public:
    struct Link {
        std::string url; // as the server sent it
        bool bAccepted; // what the shell's check said
    };
    CLinkOpenRecorder();
    ~CLinkOpenRecorder();
    CLinkOpenRecorder(const CLinkOpenRecorder&) = delete;
    CLinkOpenRecorder& operator=(const CLinkOpenRecorder&) = delete;

    std::vector<Link> links;
};
