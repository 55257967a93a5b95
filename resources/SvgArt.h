// Elements of an installed SVG file drawn into rectangles: each element's logical box (its place
// in the document) is mapped onto the rectangle, so the art keeps the position its author gave
// it inside the box rather than its ink's outline.
#pragma once

#include <cairo.h>

#include <string>

typedef struct _RsvgHandle RsvgHandle;

namespace themegen {

class SvgArt {
public:
    explicit SvgArt(const std::string& path);
    ~SvgArt();
    SvgArt(const SvgArt&) = delete;
    SvgArt& operator=(const SvgArt&) = delete;

    bool Ok() const { return m_handle != nullptr; }
    // The element "#id" with its logical box over (x, y, w, h), turned by quarter turns
    // clockwise about the rectangle's centre (w and h are the turned rectangle's size).
    bool Element(cairo_t* cr, const std::string& id, double x, double y, double w, double h, int quarterTurns = 0) const;
    // The part (sx, sy, sw, sh) of the element's logical box over (x, y, w, h).
    bool ElementPart(cairo_t* cr, const std::string& id, double sx, double sy, double sw, double sh, double x, double y,
        double w, double h) const;
    // The whole document over (x, y, w, h).
    bool Document(cairo_t* cr, double x, double y, double w, double h) const;
    double DocWidth() const { return m_w; }
    double DocHeight() const { return m_h; }

private:
    RsvgHandle* m_handle = nullptr;
    double m_w = 0, m_h = 0;
};

} // namespace themegen
