/*
 * Turns vector drawing into pixel pictures. Callers draw through a Canvas's context, using the
 * free helpers to set a source, add a path or place text, and the Canvas then reads its surface
 * back through At to build a Picture. Drawing and direct pixel access share one surface, so cairo
 * is flushed before the memory is touched and told after it has been written. Magenta (255, 0,
 * 255) is treated as the key, and AvoidKey moves near neighbours off it before a picture is handed
 * out or saved.
 */
#include "ThemeCanvas.h"

#include <algorithm>
#include <cmath>

namespace themegen {

Canvas::Canvas(int width, int height)
    : w(width)
    , h(height)
{
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
}

Canvas::~Canvas()
{
    // The context holds its own reference to the surface, so both must be released for the pixels
    // to be freed.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

uint32_t Canvas::At(int x, int y) const
{
    // Drawing may still be pending inside cairo; without the flush the memory could be stale. The
    // stride counts bytes, so the row is found before the cast to pixels. x and y must lie inside
    // the canvas.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
}

namespace {

Rgb Over(uint32_t premul, Rgb bg)
{
    const int a = static_cast<int>(premul >> 24);
    auto ch = [&](int shift, int b) {
        const int s = static_cast<int>((premul >> shift) & 0xFF);
        // The source is already multiplied by its alpha, so only the background is weighted; 127
        // rounds the division. With a = 128, s = 128 and b = 24 this gives 128 + 3175 / 255 = 140.
        return std::clamp(s + (b * (255 - a) + 127) / 255, 0, 255);
    };
    return { ch(16, bg.r), ch(8, bg.g), ch(0, bg.b) };
}

} // namespace

Picture Canvas::Flat(Rgb background) const
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.At(x, y) = Over(At(x, y), background);
    AvoidKey(p);
    return p;
}

Picture Canvas::Keyed(Rgb background) const
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = At(x, y);
            // Pixels that fail the test are not written and keep the colour a new Picture starts
            // with.
            if ((c >> 24) >= 128)
                p.At(x, y) = Over(c, background);
        }
    AvoidKey(p);
    return p;
}

Picture Canvas::Coverage() const
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = static_cast<int>(At(x, y) >> 24);
            p.At(x, y) = { a, a, a };
        }
    return p;
}

void Canvas::Put(const Picture& p, int x0, int y0)
{
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int tx = x0 + x, ty = y0 + y;
            const Rgb c = p.At(x, y);
            // Clips to the canvas, so a picture may hang over an edge, and skips exact key pixels
            // so that what lies beneath shows through.
            if (tx < 0 || ty < 0 || tx >= w || ty >= h || (c.r == 255 && c.g == 0 && c.b == 255))
                continue;
            // Written straight to memory, past the context's clip and transform. At full alpha the
            // premultiplied and plain values are equal, so no scaling is needed.
            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(ty) * stride)[tx]
                = 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8
                | static_cast<uint32_t>(c.b);
        }
    // Tells cairo the pixels changed behind its back, so later drawing doesn't use cached
    // contents.
    cairo_surface_mark_dirty(surface);
}

void Source(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Keeps opposite corners from overlapping: a box 10 wide with r = 12 gets r = 5.
    r = std::min({ r, w / 2, h / 2 });
    // Stops cairo from joining an earlier current point to the first arc. The arcs run clockwise
    // from the top right, and cairo adds the straight sides between them. The path is only added;
    // the caller fills or strokes it.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void VGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha)
{
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(pat, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0, alpha);
    cairo_pattern_add_color_stop_rgba(pat, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0, alpha);
    cairo_set_source(cr, pat);
    // The context keeps its own reference, so the pattern lives on as the source.
    cairo_pattern_destroy(pat);
}

void RGradient(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer)
{
    cairo_pattern_t* pat = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(pat, 0, inner.r / 255.0, inner.g / 255.0, inner.b / 255.0);
    cairo_pattern_add_color_stop_rgb(pat, 1, outer.r / 255.0, outer.g / 255.0, outer.b / 255.0);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
}

namespace {

const char* Family(Face f)
{
    switch (f) {
    case Face::Kai:
        return "AR PL UKai CN";
    case Face::Latin:
        return "Liberation Sans";
    default:
        return "WenQuanYi Zen Hei";
    }
}

void SelectFont(cairo_t* cr, const TextStyle& s)
{
    cairo_select_font_face(cr, Family(s.face), CAIRO_FONT_SLANT_NORMAL,
        s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, s.size);
    // Grey anti-aliasing avoids coloured subpixel fringes, which would be baked into the picture.
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

} // namespace

double TextWidth(cairo_t* cr, const std::string& utf8, const TextStyle& style)
{
    // Uses the same font setup as Text, so the measured advance matches what is drawn. The font
    // stays selected on the context afterwards.
    SelectFont(cr, style);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    return ext.x_advance;
}

void Text(cairo_t* cr, const std::string& utf8, double x, double cy, const TextStyle& s)
{
    cairo_save(cr);
    SelectFont(cr, s);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    double left = x;
    if (s.align == kCenter)
        left = x - ext.x_advance / 2;
    else if (s.align == kRight)
        left = x - ext.x_advance;
    // Centred on the ink box for CJK and digits alike.
    const double base = cy - (ext.y_bearing + ext.height / 2);
    if (s.shadow > 0) {
        cairo_move_to(cr, left + s.shadow, base + s.shadow);
        cairo_text_path(cr, utf8.c_str());
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        // Wider than the outline, so the shadow shows past it.
        cairo_set_line_width(cr, s.outline + 1.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
    }
    cairo_move_to(cr, left, base);
    cairo_text_path(cr, utf8.c_str());
    if (s.outline > 0) {
        Source(cr, s.outlineColour);
        cairo_set_line_width(cr, s.outline);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The stroke straddles the glyph edge and the fill then covers its inner half, so an
        // outline of 2 shows about 1 outside. The path is preserved for that fill.
        cairo_stroke_preserve(cr);
    }
    Source(cr, s.fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

void AvoidKey(Picture& p)
{
    for (Rgb& c : p.px) {
        if (c.r == 255 && c.g == 0 && c.b == 255)
            continue;
        // RGB565 drops the low three bits of red and blue and the low two of green, so (250, 2,
        // 252) would become the key. Green 4 is the smallest value that survives.
        if (c.r >= 248 && c.b >= 248 && c.g < 4)
            c.g = 4;
    }
}

void Blit(Picture& dst, int x, int y, const Picture& src, int sx, int sy, int w, int h)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int tx = x + i, ty = y + j, fx = sx + i, fy = sy + j;
            // Clips against both pictures. Unlike Put, key pixels are copied too.
            if (tx < 0 || ty < 0 || tx >= dst.w || ty >= dst.h || fx < 0 || fy < 0 || fx >= src.w || fy >= src.h)
                continue;
            dst.At(tx, ty) = src.At(fx, fy);
        }
}

bool Write(const std::string& path, Picture p)
{
    // p is a copy, so the caller's picture stays unchanged.
    AvoidKey(p);
    return picwriter::WriteBmp(path, p);
}

} // namespace themegen
