#pragma once

#include <QString>

#include <array>
#include <optional>

namespace korvalin {

// The window and the controls that follow its size, in the order they are recorded.
enum class LayoutObject {
    Window,
    Frame1,
    Frame2,
    Frame4,
    Frame5,
    Frame6,
    SucheText,
    ErsetzeText,
    NearText,
    Liste,
    ListeColumn, // the list's first column: left and width only
    SameCaseChk,
};
inline constexpr int kLayoutObjectCount = 12;

// The object name of a control on the window; empty for the window and the column.
QString layoutObjectName(LayoutObject object);

// Position and size in twips, in single precision as the layout computes them.
struct TwipsRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// Where everything goes for one window size. The window's own entry stays its record.
struct Arrangement {
    std::array<TwipsRect, kLayoutObjectCount> rects;
    // Set when the window was smaller than designed in that direction: its size goes back.
    std::optional<float> windowWidth;
    std::optional<float> windowHeight;

    const TwipsRect& operator[](LayoutObject object) const {
        return rects[static_cast<int>(object)];
    }
};

// The proportional layout: records the design geometry once and gives each control a fixed
// share of the amount by which the window is larger than designed. Pure arithmetic in
// twips; the window converts to pixels when it places a control.
class ResizeLayout {
public:
    // Record pass, once per object before the first apply pass: its design rectangle (the
    // window's outer one, frame included; the column's left and width with 0 for the rest).
    void record(LayoutObject object, const TwipsRect& design);
    bool isRecorded() const { return recorded_ == (1u << kLayoutObjectCount) - 1; }
    const TwipsRect& origin(LayoutObject object) const { return origin_[static_cast<int>(object)]; }

    // The window frame became known (the window system reports it only once the window is
    // shown): the recorded outer size grows by it, so that the frame is not taken for growth.
    void addWindowFrame(float width, float height);

    // Apply pass for the window's current outer size.
    Arrangement apply(float outerWidth, float outerHeight);

    // The growth of the last apply pass, never negative.
    float GrowWidth() const { return growWidth_; }
    float GrowHeight() const { return growHeight_; }

private:
    std::array<TwipsRect, kLayoutObjectCount> origin_{};
    unsigned recorded_ = 0;
    float growWidth_ = 0;
    float growHeight_ = 0;
};

} // namespace korvalin
