#pragma once
// Whether a polygon that Canvas::Polygon drew is framed by its black outline: flooded from the
// canvas's border through every pixel that is not black (4-connected, which an 8-connected
// outline cannot leak through), the outside is what the flood reaches. No brush pixel may lie
// there, and no pixel that it cannot reach may keep the background.

#include "platform/raster/Canvas.h"
#include "platform/rtl/Colour.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace framing {

struct Faults {
    int FillOutside = 0;
    int HolesInside = 0;
    std::string First; // where the first fault lies, for the failure message
};

// Faults are reported at (x + shownX, y + shownY).
inline Faults CheckFramed(const platform::Canvas& canvas, platform::Colour background,
                          platform::Colour brush, int shownX = 0, int shownY = 0) {
    const int width = canvas.Width();
    const int height = canvas.Height();
    std::vector<char> outside(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<platform::CanvasPoint> todo;
    const auto visit = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        if (canvas.Contains(x, y) && outside[at] == 0 && canvas.Pixel(x, y) != platform::kBlack) {
            outside[at] = 1;
            todo.push_back({x, y});
        }
    };
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    while (!todo.empty()) {
        const platform::CanvasPoint p = todo.back();
        todo.pop_back();
        visit(p.X - 1, p.Y);
        visit(p.X + 1, p.Y);
        visit(p.X, p.Y - 1);
        visit(p.X, p.Y + 1);
    }
    Faults faults;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const platform::Colour colour = canvas.Pixel(x, y);
            const bool out = outside[static_cast<std::size_t>(y) * width + x] != 0;
            const bool speck = out && colour == brush;
            const bool hole = !out && colour == background;
            if ((speck || hole) && faults.First.empty()) {
                std::ostringstream text;
                text << (speck ? "fill outside the outline" : "hole inside the outline") << " at ("
                     << x + shownX << ", " << y + shownY << ")";
                faults.First = text.str();
            }
            faults.FillOutside += speck ? 1 : 0;
            faults.HolesInside += hole ? 1 : 0;
        }
    }
    return faults;
}

inline std::string Describe(const std::vector<platform::CanvasPoint>& corners) {
    std::ostringstream text;
    text << "corners";
    for (const platform::CanvasPoint& p : corners) {
        text << " (" << p.X << ", " << p.Y << ")";
    }
    return text.str();
}

// Draws the polygon alone, moved so that its corners lie two pixels inside a canvas just large
// enough, over background in brush, and checks its frame.
inline Faults DrawAndCheck(std::vector<platform::CanvasPoint> corners, platform::Colour background,
                           platform::Colour brush) {
    int left = corners[0].X;
    int top = corners[0].Y;
    int right = corners[0].X;
    int bottom = corners[0].Y;
    for (const platform::CanvasPoint& p : corners) {
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    for (platform::CanvasPoint& p : corners) {
        p = {p.X - left + 2, p.Y - top + 2};
    }
    platform::Canvas canvas(right - left + 5, bottom - top + 5);
    canvas.SetBrushColour(background);
    canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
    canvas.SetBrushColour(brush);
    canvas.Polygon(corners.data(), static_cast<int>(corners.size()));
    return CheckFramed(canvas, background, brush, left - 2, top - 2);
}

} // namespace framing
