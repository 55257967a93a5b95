// Drawing for the table theme's generator: cairo surfaces with anti-aliased shapes and text,
// flattened into the generators' pictures. Keyed pictures take the key only where art covers
// less than half a pixel; the rest is composited onto the background the picture will lie on.
#pragma once

#include "PictureWriter.h"

#include <cairo.h>

#include <string>

namespace themegen {

using picwriter::kKey;
using picwriter::Mix;
using picwriter::Picture;
using picwriter::Rgb;

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr;
    int w = 0, h = 0;

    // Premultiplied 0xAARRGGBB.
    uint32_t At(int x, int y) const;
    // The whole canvas onto an opaque background colour.
    Picture Flat(Rgb background) const;
    // Pixels under half covered become the key; the others are composited onto background.
    Picture Keyed(Rgb background) const;
    // The coverage as a grey picture (white covered, black bare).
    Picture Coverage() const;
    // Draws a picture at (x, y), key pixels left out.
    void Put(const Picture& p, int x, int y);
};

void Source(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A vertical gradient from top to bottom over y0 .. y1 as the source.
void VGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);
void RGradient(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer);

enum class Face { Hei, Kai, Latin };
enum Align { kLeft = 0, kCenter = 1, kRight = 2 };

struct TextStyle {
    Face face = Face::Hei;
    double size = 12;
    bool bold = false;
    Rgb fill { 255, 255, 255 };
    double outline = 0; // stroke width drawn under the fill
    Rgb outlineColour { 0, 0, 0 };
    double shadow = 0; // offset of a soft dark copy
    int align = kCenter;
};
// UTF-8 text with its box centred vertically on cy; x is its left, centre or right.
void Text(cairo_t* cr, const std::string& utf8, double x, double cy, const TextStyle& style);
double TextWidth(cairo_t* cr, const std::string& utf8, const TextStyle& style);

// Nudges every pixel that is not the key but would compare equal to it in RGB565.
void AvoidKey(Picture& p);
// The pixels of src at (sx, sy, w, h) into dst at (x, y).
void Blit(Picture& dst, int x, int y, const Picture& src, int sx, int sy, int w, int h);
bool Write(const std::string& path, Picture p);

} // namespace themegen
