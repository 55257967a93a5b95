// The small HTML subset of the program's own help pages, as the web browser stand-in shows them:
// headings (h1 to h3), paragraphs and divisions, line breaks, bold, lists (ul, ol, li), pictures
// (img), links (a href) and anchors (a name, or any element's id). Other tags are passed over,
// their text kept; script and style are left out. Text is in the program's code page (GBK);
// entities &amp; &lt; &gt; &quot; &apos; &nbsp; and &#n; are known. Parsing and layout are plain
// functions of the text, the width and the sizes the caller measures.
#pragma once

#include "host/base/geometry.h"

#include <map>
#include <string>
#include <vector>

namespace host {

struct HtmlInline {
    enum Kind { kText, kBreak, kPicture, kAnchor };
    Kind kind = kText;
    std::string str; // the text, the picture's source or the anchor's name
    bool bBold = false;
    int nLink = -1; // index into HtmlDocument::vLinks
    int nWidth = 0, nHeight = 0; // a picture's own attributes, 0 when not given
};

struct HtmlBlock {
    int nHeading = 0; // 1 to 3, 0 for body text
    int nDepth = 0; // list nesting
    std::string strMarker; // a list item's bullet or number
    std::vector<HtmlInline> vItems;
};

struct HtmlDocument {
    std::string strTitle;
    std::vector<HtmlBlock> vBlocks;
    std::vector<std::string> vLinks; // each link's href as written
};

// Never fails: what it does not know it passes over.
HtmlDocument ParseHtml(const std::string& text);

// What the layout asks of its caller.
class IHtmlMeasure {
public:
    // The extent of a run of text in the style of a heading level (0 body text).
    virtual SIZE MeasureText(const std::string& text, int nHeading, bool bBold) = 0;
    // A picture's size, 0 x 0 when it cannot be shown.
    virtual SIZE MeasurePicture(const std::string& src) = 0;

protected:
    ~IHtmlMeasure() = default;
};

struct HtmlBox {
    enum Kind { kText, kPicture, kMarker };
    Kind kind = kText;
    RECT rc {};
    std::string str; // the text, or the picture's source
    int nHeading = 0;
    bool bBold = false;
    int nLink = -1;
};

struct HtmlLayout {
    std::vector<HtmlBox> vBoxes;
    std::map<std::string, int> mAnchors; // name: the top of its line
    int nHeight = 0; // of the whole page, margins included
};

enum { HTML_MARGIN = 12, HTML_INDENT = 20 };

// Lines of at most nWidth pixels between the margins; double-byte characters break anywhere,
// other text at spaces; a word wider than a line stands on a line of its own.
HtmlLayout LayOutHtml(const HtmlDocument& doc, int nWidth, IHtmlMeasure& measure);

} // namespace host
