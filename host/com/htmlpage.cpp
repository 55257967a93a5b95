/*
 * Turns the text of a help page into blocks of inline items, then sets those items out as boxes at
 * pixel positions. The parser goes over the bytes once, gathers plain text in a run and flushes
 * the run before it acts on a tag, so that text takes the heading, bold and link state in force
 * before that tag. The layout cuts each block into atoms, fills lines with them from left to right
 * and joins neighbouring text of one style again. The two halves share nothing but the
 * HtmlDocument, and neither keeps anything from one call to the next.
 */
#include "host/com/htmlpage.h"

#include "host/base/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Works byte by byte, so the result has the length of its input; Parse relies on this when it
// searches a lowered copy and uses the offset found in the original text. The cast matters because
// tolower is undefined for negative values, which bytes of double-byte characters can be where
// char is signed.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Tag {
    std::string name; // lower case, without the slash
    bool bClosing = false;
    std::map<std::string, std::string> attrs; // lower-case names
};

// The tag whose '<' is at text[at]; at moves past its '>'. Attribute values may be quoted.
Tag ReadTag(const std::string& text, size_t& at)
{
    // Both reading loops stop at the end of the text as well as at '>', so a tag cut off at the
    // end of the page still gives a name and the attributes read so far.
    Tag tag;
    size_t i = at + 1;
    if (i < text.size() && text[i] == '/') {
        tag.bClosing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '/')
        ++i;
    tag.name = Lower(text.substr(nameStart, i - nameStart));
    while (i < text.size() && text[i] != '>') {
        // A slash between attributes is skipped like a blank, which makes "<br/>" and "<br />"
        // both read as the tag "br" without attributes.
        if (IsSpace(text[i]) || text[i] == '/') {
            ++i;
            continue;
        }
        // A stray '=' yields an empty key here. It is still consumed below along with what follows
        // it, so the loop moves on, and the pair is dropped when it comes to storing.
        const size_t keyStart = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>')
            ++i;
        const std::string key = Lower(text.substr(keyStart, i - keyStart));
        // Blanks may stand on both sides of the '='. If no '=' follows, the attribute keeps an
        // empty value and the next pass starts at the next name: "<hr noshade size=1>" gives
        // noshade "" and size "1".
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsSpace(text[i]))
                ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                // Within quotes a '>' or a blank belongs to the value. A quote that is not closed
                // takes the rest of the text as the value.
                const char quote = text[i++];
                const size_t end = text.find(quote, i);
                const size_t stop = end == std::string::npos ? text.size() : end;
                value = text.substr(i, stop - i);
                i = end == std::string::npos ? text.size() : end + 1;
            } else {
                // An unquoted value ends at a blank or '>' but not at a slash, so href=a/b.htm is
                // read whole.
                const size_t valueStart = i;
                while (i < text.size() && !IsSpace(text[i]) && text[i] != '>')
                    ++i;
                value = text.substr(valueStart, i - valueStart);
            }
        }
        // The first of several attributes with the same name wins.
        if (!key.empty() && !tag.attrs.count(key))
            tag.attrs[key] = value;
    }
    at = i < text.size() ? i + 1 : text.size();
    return tag;
}

// An entity at text[at] ('&'): its text, and at past it; a lone '&' stands for itself.
std::string ReadEntity(const std::string& text, size_t& at)
{
    // The ';' must come within ten bytes of the '&', which leaves at most nine for the name.
    // Without this limit an '&' in plain text would pair with a ';' far down the page.
    const size_t semi = text.find(';', at);
    if (semi == std::string::npos || semi - at > 10) {
        ++at;
        return "&";
    }
    const std::string name = text.substr(at + 1, semi - at - 1);
    static const struct {
        const char* name;
        const char* text;
    } kNamed[] = { { "amp", "&" }, { "lt", "<" }, { "gt", ">" }, { "quot", "\"" }, { "apos", "'" }, { "nbsp", " " } };
    for (const auto& e : kNamed)
        if (name == e.name) {
            at = semi + 1;
            return e.text;
        }
    // A numeric entity must be digits to its end, above 0 and small enough for one WCHAR.
    // "&#x4E2D;" has the name "#x4E2D", so its digits start at offset 2 and are read in base 16;
    // "&#183;" starts at offset 1 in base 10. The character then goes into code page 936 as one or
    // two bytes, or "?" when the conversion yields none.
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        char* end = nullptr;
        const char* digits = name.c_str() + (hex ? 2 : 1);
        const unsigned long code = std::strtoul(digits, &end, hex ? 16 : 10);
        if (end && *end == '\0' && end != digits && code > 0 && code < 0x10000) {
            at = semi + 1;
            const WCHAR w = static_cast<WCHAR>(code);
            char out[8] = {};
            const int n = WideCharToMultiByte(936, 0, &w, 1, out, sizeof out, nullptr, nullptr);
            return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string("?");
        }
    }
    // With an unknown name only the '&' is consumed, and what follows is read as ordinary text:
    // "&foo;" comes out unchanged.
    ++at;
    return "&";
}

class CParser {
public:
    HtmlDocument Parse(const std::string& text)
    {
        size_t at = 0;
        std::string run;
        while (at < text.size()) {
            const char c = text[at];
            // Comments are tested before tags, since "<!" would otherwise be read as a tag that
            // ends at the first '>', even one inside the comment. A comment without an end
            // swallows the rest of the page.
            if (c == '<' && text.compare(at, 4, "<!--") == 0) {
                Flush(run);
                const size_t end = text.find("-->", at + 4);
                at = end == std::string::npos ? text.size() : end + 3;
            } else if (c == '<' && at + 1 < text.size()
                && (std::isalpha(static_cast<unsigned char>(text[at + 1])) || text[at + 1] == '/'
                    || text[at + 1] == '!')) {
                // The run is emptied before the tag changes any state. In "a<b>c</b>" the "a" is
                // thus stored while the bold count is still 0 and the "c" while it is 1.
                Flush(run);
                const Tag tag = ReadTag(text, at);
                // The content of a script or style is jumped over without being parsed, because a
                // '<' in it is not markup. The search leaves out the '>' so that "</script >"
                // matches too, and the second ReadTag moves past the closing tag.
                if (!tag.bClosing && (tag.name == "script" || tag.name == "style")) {
                    const std::string close = "</" + tag.name;
                    const size_t end = Lower(text).find(close, at);
                    if (end == std::string::npos) {
                        at = text.size();
                    } else {
                        at = end;
                        ReadTag(text, at);
                    }
                } else if (tag.name == "title") {
                    // On the closing tag the flush above has already run with the flag still set,
                    // so the title's text has gone to strTitle by now.
                    m_bInTitle = !tag.bClosing;
                } else {
                    OnTag(tag);
                }
            } else if (c == '&') {
                // The decoded text goes straight to the run and is not scanned again, so
                // "&lt;b&gt;" shows as "<b>" and does not turn on bold.
                run += ReadEntity(text, at);
            } else {
                // A double-byte character whole: its trail byte is never markup.
                const size_t n = IsDBCSLeadByte(static_cast<BYTE>(c)) && at + 1 < text.size() ? 2 : 1;
                run.append(text, at, n);
                at += n;
            }
        }
        // The flush comes first because the last text may itself open a block; EndBlock then
        // closes it.
        Flush(run);
        EndBlock();
        return std::move(m_doc);
    }

private:
    // Opens a block when something is first put in it and fixes its heading and depth at that
    // moment; later changes of either show in the next block. The reference holds until another
    // block is added.
    HtmlBlock& Current()
    {
        if (!m_bOpen) {
            m_doc.vBlocks.emplace_back();
            HtmlBlock& b = m_doc.vBlocks.back();
            b.nHeading = m_nHeading;
            b.nDepth = static_cast<int>(m_vLists.size());
            m_bOpen = true;
        }
        return m_doc.vBlocks.back();
    }
    void EndBlock()
    {
        // A block with neither items nor a marker is taken out again. An empty list item stays, as
        // its marker is to be shown.
        if (m_bOpen && m_doc.vBlocks.back().vItems.empty() && m_doc.vBlocks.back().strMarker.empty())
            m_doc.vBlocks.pop_back();
        m_bOpen = false;
    }
    // Turns the gathered run into one text item of the current block, or appends it to the title,
    // and leaves the run empty in either case.
    void Flush(std::string& run)
    {
        if (run.empty())
            return;
        if (m_bInTitle) {
            m_doc.strTitle += run;
            run.clear();
            return;
        }
        // Blanks collapse to one space; a block does not start with one.
        std::string text;
        for (char c : run) {
            if (IsSpace(c)) {
                if (!text.empty() && text.back() != ' ')
                    text += ' ';
                else if (text.empty())
                    text = " ";
            } else {
                text += c;
            }
        }
        run.clear();
        // Blanks between blocks, as in "</p> <p>", must not open a block of their own.
        if (text == " " && (!m_bOpen || m_doc.vBlocks.back().vItems.empty()))
            return;
        HtmlBlock& b = Current();
        if (b.vItems.empty() && !text.empty() && text[0] == ' ')
            text.erase(0, 1);
        // Blanks also collapse across items: "one <b> two</b>" gives "one " and then "two", the
        // second blank being dropped because the item before it already ends in one.
        if (!b.vItems.empty() && b.vItems.back().kind == HtmlInline::kText && text[0] == ' '
            && !b.vItems.back().str.empty() && b.vItems.back().str.back() == ' ')
            text.erase(0, 1);
        if (text.empty())
            return;
        HtmlInline item;
        item.str = text;
        item.bBold = m_nBold > 0 || m_nHeading > 0;
        item.nLink = m_nLink;
        b.vItems.push_back(item);
    }
    // An anchor is an item without width. Empty names are refused because the layout tells an
    // anchor atom from others by its name not being empty.
    void Anchor(const std::string& name)
    {
        if (name.empty())
            return;
        HtmlInline item;
        item.kind = HtmlInline::kAnchor;
        item.str = name;
        Current().vItems.push_back(item);
    }
    static bool IsBlock(const std::string& n)
    {
        return n == "p" || n == "div" || n == "h1" || n == "h2" || n == "h3" || n == "li" || n == "ul" || n == "ol"
            || n == "body" || n == "table" || n == "tr" || n == "hr";
    }
    void OnTag(const Tag& tag)
    {
        const std::string& n = tag.name;
        // The old block ends before the heading level or list depth changes, on opening and
        // closing tags alike, so what follows starts a new block with the new values.
        if (IsBlock(n))
            EndBlock();
        if (tag.bClosing) {
            // The bold count and the list stack are lowered only when there is something to lower,
            // so stray closing tags do no harm. Links do not nest: a closing "a" ends whichever
            // one is open.
            if (n == "h1" || n == "h2" || n == "h3")
                m_nHeading = 0;
            else if ((n == "b" || n == "strong") && m_nBold > 0)
                --m_nBold;
            else if (n == "a")
                m_nLink = -1;
            else if ((n == "ul" || n == "ol") && !m_vLists.empty())
                m_vLists.pop_back();
            return;
        }
        if (n == "h1" || n == "h2" || n == "h3")
            m_nHeading = n[1] - '0';
        else if (n == "b" || n == "strong")
            ++m_nBold;
        else if (n == "ul" || n == "ol")
            m_vLists.push_back(n == "ol" ? 1 : 0);
        else if (n == "li") {
            // As "li" is a block tag, the previous block is closed and this opens a fresh one. In
            // an "ol" the number is used and then raised: "1.", "2.". A nested "ul" pushes its own
            // entry and pops it, after which the outer list goes on with "3.".
            HtmlBlock& b = Current();
            if (!m_vLists.empty() && m_vLists.back() > 0)
                b.strMarker = std::to_string(m_vLists.back()++) + ".";
            else
                b.strMarker = "·";
        } else if (n == "br") {
            HtmlInline item;
            item.kind = HtmlInline::kBreak;
            Current().vItems.push_back(item);
        } else if (n == "img") {
            auto src = tag.attrs.find("src");
            if (src != tag.attrs.end()) {
                HtmlInline item;
                item.kind = HtmlInline::kPicture;
                item.str = src->second;
                item.nLink = m_nLink;
                auto w = tag.attrs.find("width"), h = tag.attrs.find("height");
                // atoi takes the leading digits, so "40px" gives 40; text without digits and
                // negative values give 0, which counts as not given.
                item.nWidth = w != tag.attrs.end() ? std::max(0, std::atoi(w->second.c_str())) : 0;
                item.nHeight = h != tag.attrs.end() ? std::max(0, std::atoi(h->second.c_str())) : 0;
                Current().vItems.push_back(item);
            }
        } else if (n == "a") {
            auto href = tag.attrs.find("href");
            if (href != tag.attrs.end()) {
                // The index is taken before the push, so it names the entry about to be added; the
                // first link gets 0. An "a" without href leaves the current link as it is.
                m_nLink = static_cast<int>(m_doc.vLinks.size());
                m_doc.vLinks.push_back(href->second);
            }
            auto name = tag.attrs.find("name");
            if (name != tag.attrs.end())
                Anchor(name->second);
        }
        // This comes after the tag's own handling, so the id of a block tag becomes the first item
        // of the new block and marks its top.
        auto id = tag.attrs.find("id");
        if (id != tag.attrs.end())
            Anchor(id->second);
    }

    HtmlDocument m_doc;
    bool m_bOpen = false;
    bool m_bInTitle = false;
    int m_nHeading = 0;
    int m_nBold = 0;
    int m_nLink = -1;
    std::vector<int> m_vLists; // 0 a bullet list, else the next number
};

// One unbreakable piece of a line.
struct Atom {
    // An atom is a break, an anchor (strAnchor not empty) or a box with its size; bSpace marks a
    // box that holds a single blank.
    HtmlBox box;
    SIZE size {};
    bool bSpace = false;
    bool bBreak = false;
    std::string strAnchor;
};

const int kBlockGap[4] = { 6, 12, 10, 8 }; // below body text and each heading level

} // namespace

HtmlDocument ParseHtml(const std::string& text) { return CParser().Parse(text); }

HtmlLayout LayOutHtml(const HtmlDocument& doc, int nWidth, IHtmlMeasure& measure)
{
    HtmlLayout out;
    int y = HTML_MARGIN;
    // Lines are filled up to this edge. A width of zero or less is taken as 1, which puts each
    // word or picture on a line of its own.
    const int right = HTML_MARGIN + std::max(nWidth, 1);
    for (const HtmlBlock& block : doc.vBlocks) {
        std::vector<Atom> atoms;
        for (const HtmlInline& item : block.vItems) {
            if (item.kind == HtmlInline::kBreak || item.kind == HtmlInline::kAnchor) {
                Atom a;
                a.bBreak = item.kind == HtmlInline::kBreak;
                a.strAnchor = item.kind == HtmlInline::kAnchor ? item.str : std::string();
                atoms.push_back(a);
                continue;
            }
            if (item.kind == HtmlInline::kPicture) {
                Atom a;
                a.box.kind = HtmlBox::kPicture;
                a.box.str = item.str;
                a.box.nLink = item.nLink;
                // The measured size gives way to the page's own when both width and height are
                // given; one alone is ignored. A picture left without an area is dropped.
                a.size = measure.MeasurePicture(item.str);
                if (item.nWidth > 0 && item.nHeight > 0)
                    a.size = { item.nWidth, item.nHeight };
                if (a.size.cx > 0 && a.size.cy > 0)
                    atoms.push_back(a);
                continue;
            }
            const std::string& s = item.str;
            // Cuts the text where a line may break: "ab cd" gives "ab", " " and "cd", while each
            // double-byte character is an atom by itself. A lead byte with no byte after it falls
            // to the last branch, where n starts at 1, so the loop still advances.
            for (size_t i = 0; i < s.size();) {
                size_t n = 1;
                if (s[i] == ' ') {
                    n = 1;
                } else if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size()) {
                    n = 2;
                } else {
                    while (i + n < s.size() && s[i + n] != ' ' && !IsDBCSLeadByte(static_cast<BYTE>(s[i + n])))
                        ++n;
                }
                Atom a;
                a.box.str = s.substr(i, n);
                a.box.nHeading = block.nHeading;
                a.box.bBold = item.bBold;
                a.box.nLink = item.nLink;
                a.bSpace = s[i] == ' ';
                a.size = measure.MeasureText(a.box.str, block.nHeading, item.bBold);
                atoms.push_back(a);
                i += n;
            }
        }
        const int left = HTML_MARGIN + block.nDepth * HTML_INDENT;
        const int lineHeight = measure.MeasureText("x", block.nHeading, block.nHeading > 0).cy;
        // The marker ends 4 pixels left of the text and does not move y, so it shares the top of
        // the first line. At depth 1 the text starts at 12 + 20 = 32, and a marker 6 wide spans 22
        // to 28.
        if (!block.strMarker.empty()) {
            HtmlBox marker;
            marker.kind = HtmlBox::kMarker;
            marker.str = block.strMarker;
            const SIZE s = measure.MeasureText(marker.str, 0, false);
            marker.rc = { left - s.cx - 4, y, left - 4, y + s.cy };
            out.vBoxes.push_back(marker);
        }
        // Lines: atoms placed left to right, each line bottom-aligned to its tallest atom.
        size_t i = 0;
        // Tells whether the block took up room. A block of anchors alone leaves it false and adds
        // no gap below.
        bool shown = !block.strMarker.empty();
        while (i < atoms.size()) {
            std::vector<size_t> line;
            int x = left, height = 0;
            bool broke = false;
            while (i < atoms.size()) {
                const Atom& a = atoms[i];
                if (a.bBreak) {
                    ++i;
                    broke = true;
                    break;
                }
                // y moves on only once a line is complete, so the anchor gets the top of the line
                // being filled. The first anchor of a name is kept.
                if (!a.strAnchor.empty()) {
                    if (!out.mAnchors.count(a.strAnchor))
                        out.mAnchors[a.strAnchor] = y;
                    ++i;
                    continue;
                }
                // Blanks at the start of a line are dropped, among them the one at which the
                // previous line was broken.
                if (a.bSpace && line.empty()) {
                    ++i;
                    continue;
                }
                // An atom too wide is still accepted on an empty line, without which the outer
                // loop would never get past it. With the edge at 112 and x at 90, a word 30 wide
                // goes to the next line; a blank may hang over the edge.
                if (!line.empty() && x + a.size.cx > right && !a.bSpace)
                    break;
                line.push_back(i);
                x += a.size.cx;
                height = std::max(height, static_cast<int>(a.size.cy));
                ++i;
            }
            if (line.empty()) {
                // A line break on an empty line leaves a blank line; anchors alone take no room.
                if (broke) {
                    y += lineHeight;
                    shown = true;
                }
                continue;
            }
            shown = true;
            x = left;
            for (size_t k : line) {
                const Atom& a = atoms[k];
                HtmlBox box = a.box;
                box.rc = { x, y + height - a.size.cy, x + a.size.cx, y + height };
                x += a.size.cx;
                // Runs of one style on one line are drawn as one.
                HtmlBox* last = out.vBoxes.empty() ? nullptr : &out.vBoxes.back();
                // Joining needs touching edges, the same top and bottom and the same style and
                // link, so a link does not merge with the plain text beside it.
                if (box.kind == HtmlBox::kText && last && last->kind == HtmlBox::kText && last->rc.right == box.rc.left
                    && last->rc.top == box.rc.top && last->rc.bottom == box.rc.bottom && last->nLink == box.nLink
                    && last->bBold == box.bBold && last->nHeading == box.nHeading) {
                    last->str += box.str;
                    last->rc.right = box.rc.right;
                } else {
                    out.vBoxes.push_back(box);
                }
            }
            y += height + 2;
        }
        // The clamp keeps the heading level within the four entries of the table.
        if (shown)
            y += kBlockGap[std::clamp(block.nHeading, 0, 3)];
    }
    out.nHeight = y + HTML_MARGIN;
    return out;
}

} // namespace host
