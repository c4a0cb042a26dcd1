// An off-screen picture that is drawn in full and then shown in one step, so a chart redrawn
// after every sample never flickers or shows half a picture.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace azimbra {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class CCanvas {
public:
    // A picture of width x height pixels, white until drawn on.
    CCanvas(int width, int height);
    ~CCanvas();
    CCanvas(const CCanvas& other);
    CCanvas& operator=(const CCanvas& other);

    int Width() const;
    int Height() const;

    // The rectangle from (left, top) up to but not including (right, bottom), outlined with a
    // one-pixel pen and filled, both in colour.
    void FillRect(int left, int top, int right, int bottom, Rgb colour);
    // A solid line of the given width (pixels) with flat ends, centred on the line from
    // (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1, int width, Rgb colour);
    // Diagonal one-pixel lines, rising to the right, every spacing pixels along each row,
    // inside the rectangle from (left, top) up to but not including (right, bottom).
    void Hatch(int left, int top, int right, int bottom, int spacing, Rgb colour);
    // Text in the dialog font with its top-left corner at (x, y).
    void Text(int x, int y, std::u16string_view text, Rgb colour);

    // The colour at a pixel; black outside the picture.
    Rgb Pixel(int x, int y) const;
    bool SavePng(const std::string& path) const;

    // The toolkit's image behind the canvas; for the dialog layer only.
    const void* NativeImage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace azimbra
