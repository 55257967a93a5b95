// The entry point that the help-page fuzzer drives, shared by the libFuzzer target and the smoke
// run in the unit tests: the bytes as a help page the web browser stand-in shows, parsed and laid
// out at the width the first byte gives, with text and pictures measured by their bytes.
#pragma once

#include "host/com/htmlpage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helppage_fuzz {

class ByteMeasure : public host::IHtmlMeasure {
public:
    SIZE MeasureText(const std::string& text, int nHeading, bool bBold) override
    {
        return { static_cast<LONG>(text.size()) * (7 + nHeading + (bBold ? 1 : 0)), 14 + 4 * nHeading };
    }
    SIZE MeasurePicture(const std::string& src) override
    {
        const LONG n = static_cast<LONG>(src.size());
        return { n * 13 % 700, n * 7 % 500 };
    }
};

inline void Run(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const int width = 8 * data[0];
    const host::HtmlDocument doc = host::ParseHtml(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    ByteMeasure measure;
    const host::HtmlLayout layout = host::LayOutHtml(doc, width, measure);
    // What the browser reads of the layout: every box's link and every anchor.
    size_t links = 0;
    for (const host::HtmlBox& box : layout.vBoxes)
        if (box.nLink >= 0 && static_cast<size_t>(box.nLink) < doc.vLinks.size())
            links += doc.vLinks[static_cast<size_t>(box.nLink)].size();
    (void)links;
}

// A help page of every element the subset knows, and a few broken ones.
inline std::vector<std::string> Seeds()
{
    return {
        std::string(1, '\x50')
            + "<html><head><title>T&amp;itle</title><style>p{}</style><script>x()</script></head><body>"
              "<h1 id=\"top\">\xB7\xAC</h1><p>a <b>bold</b> line<br>next &lt;&#65;&nbsp;&#x41;</p>"
              "<ul><li>one<ol><li>two</li></ol></li></ul><img src=\"fan_001.gif\" width=30 height=20>"
              "<a href=\"#top\">up</a><a name=\"end\"></a><div>\xBA\xC3\xBA\xC3\xBA\xC3</div></body></html>",
        std::string(1, '\x02') + "<p>aaaa bbbb cccc dddddddddddddddddd</p><h3>x</h3>",
        std::string(1, '\0') + "<p>a<b",
        std::string(1, '\x10') + "<h1 id=\"<a href='",
        std::string(1, '\x20') + std::string(200, '<') + "&#99999999999;&#x;&",
    };
}

} // namespace helppage_fuzz
