/*
 * Loads an SVG through librsvg once and draws it, or single elements of it, into a cairo context.
 * The document size found at load becomes the viewport for both measuring and rendering an
 * element, so the measured logical box matches what is drawn. If loading fails the handle stays
 * null, and the drawing methods then return false without touching the context.
 */
#include "SvgArt.h"

#include <cmath>
#include <cstdio>
#include <librsvg/rsvg.h>

namespace themegen {

SvgArt::SvgArt(const std::string& path)
{
    GError* error = nullptr;
    m_handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!m_handle) {
        std::fprintf(stderr, "ThemeGen: %s: %s\n", path.c_str(), error ? error->message : "unreadable");
        if (error)
            g_error_free(error);
        return;
    }
    // Without a size in pixels, as when width and height are percentages, the whole document (null
    // id) is measured in a 1000 x 1000 viewport instead.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(m_handle, &m_w, &m_h)) {
        RsvgRectangle ink {}, logical {};
        RsvgRectangle vp { 0, 0, 1000, 1000 };
        rsvg_handle_get_geometry_for_layer(m_handle, nullptr, &vp, &ink, &logical, nullptr);
        m_w = logical.width;
        m_h = logical.height;
    }
}

SvgArt::~SvgArt()
{
    if (m_handle)
        g_object_unref(m_handle);
}

bool SvgArt::ElementPart(cairo_t* cr, const std::string& id, double sx, double sy, double sw, double sh, double x,
    double y, double w, double h) const
{
    if (!m_handle || sw <= 0 || sh <= 0)
        return false;
    const std::string ref = "#" + id;
    RsvgRectangle vp { 0, 0, m_w, m_h }, ink {}, logical {};
    if (!rsvg_handle_get_geometry_for_layer(m_handle, ref.c_str(), &vp, &ink, &logical, nullptr))
        return false;
    // Save and restore keep the clip and transform from leaking to the caller.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / sw, h / sh);
    // Cairo applies the last transform first. With logical.x 5, sx 10, sw 20, x 100 and w 40,
    // document x 15 lands on 100 and 35 on 140.
    cairo_translate(cr, -(logical.x + sx), -(logical.y + sy));
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_layer(m_handle, cr, ref.c_str(), &vp, &error);
    if (error)
        g_error_free(error);
    cairo_restore(cr);
    return ok;
}

bool SvgArt::Element(cairo_t* cr, const std::string& id, double x, double y, double w, double h, int quarterTurns) const
{
    if (!m_handle)
        return false;
    const std::string ref = "#" + id;
    RsvgRectangle vp { 0, 0, m_w, m_h }, ink {}, logical {};
    if (!rsvg_handle_get_geometry_for_layer(m_handle, ref.c_str(), &vp, &ink, &logical, nullptr))
        return false;
    const bool turned = quarterTurns % 2 != 0;
    // An odd turn swaps the sides: for a 30 x 40 rectangle the art is scaled to 40 x 30, which the
    // rotation makes 30 x 40 again.
    const double aw = turned ? h : w, ah = turned ? w : h; // the art's own width and height
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_rotate(cr, quarterTurns * M_PI / 2);
    cairo_translate(cr, -aw / 2, -ah / 2);
    cairo_scale(cr, aw / logical.width, ah / logical.height);
    cairo_translate(cr, -logical.x, -logical.y);
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_layer(m_handle, cr, ref.c_str(), &vp, &error);
    if (error)
        g_error_free(error);
    cairo_restore(cr);
    return ok;
}

bool SvgArt::Document(cairo_t* cr, double x, double y, double w, double h) const
{
    if (!m_handle)
        return false;
    // The viewport alone places the document, so no transform is needed.
    RsvgRectangle vp { x, y, w, h };
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_document(m_handle, cr, &vp, &error);
    if (error)
        g_error_free(error);
    return ok;
}

} // namespace themegen
