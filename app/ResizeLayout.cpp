#include "ResizeLayout.h"

namespace korvalin {

namespace {

enum class Operation { MoveLeft, MoveTop, SizeWidth, SizeHeight };

// 0 is the whole growth; any other share is the factor itself.
constexpr float kWhole = 0;
constexpr float kOneThird = static_cast<float>(1.0 / 3.0);
constexpr float kTwoThirds = static_cast<float>(2.0 / 3.0);

struct Step {
    LayoutObject object;
    Operation operation;
    float share;
};

// The list and its panel take all extra room; the right panel moves right and grows in
// height, its three text boxes share the extra height in thirds, and the rows between them
// move down so that every gap keeps its design size.
constexpr Step kSteps[] = {
    {LayoutObject::Frame1, Operation::SizeWidth, kWhole},
    {LayoutObject::Frame1, Operation::SizeHeight, kWhole},
    {LayoutObject::Frame2, Operation::SizeHeight, kWhole},
    {LayoutObject::Frame2, Operation::MoveLeft, kWhole},
    {LayoutObject::Liste, Operation::SizeWidth, kWhole},
    {LayoutObject::Liste, Operation::SizeHeight, kWhole},
    {LayoutObject::ListeColumn, Operation::SizeWidth, kWhole},
    {LayoutObject::Frame5, Operation::MoveTop, kWhole},
    {LayoutObject::Frame6, Operation::MoveTop, kWhole},
    {LayoutObject::SucheText, Operation::SizeHeight, kOneThird},
    {LayoutObject::ErsetzeText, Operation::SizeHeight, kOneThird},
    {LayoutObject::ErsetzeText, Operation::MoveTop, kOneThird},
    {LayoutObject::NearText, Operation::SizeHeight, kOneThird},
    {LayoutObject::NearText, Operation::MoveTop, kTwoThirds},
    {LayoutObject::SameCaseChk, Operation::MoveTop, kOneThird},
    {LayoutObject::Frame4, Operation::MoveTop, kTwoThirds},
};

float amount(float share, float growth) {
    return share == 0 ? growth : share * growth;
}

} // namespace

QString layoutObjectName(LayoutObject object) {
    static const char* const names[kLayoutObjectCount] = {
        "",          "Frame1",      "Frame2",   "Frame4", "Frame5", "Frame6",
        "SucheText", "ErsetzeText", "NearText", "Liste",  "",       "SameCaseChk"};
    return QString::fromLatin1(names[static_cast<int>(object)]);
}

void ResizeLayout::record(LayoutObject object, const TwipsRect& design) {
    origin_[static_cast<int>(object)] = design;
    recorded_ |= 1u << static_cast<int>(object);
}

void ResizeLayout::addWindowFrame(float width, float height) {
    TwipsRect& window = origin_[static_cast<int>(LayoutObject::Window)];
    window.width += width;
    window.height += height;
}

Arrangement ResizeLayout::apply(float outerWidth, float outerHeight) {
    const TwipsRect& window = origin(LayoutObject::Window);
    Arrangement result;
    result.rects = origin_;
    growWidth_ = outerWidth - window.width;
    growHeight_ = outerHeight - window.height;
    // "Not at least 0" rather than "below 0", so that a NaN counts as too small as well.
    if (!(growWidth_ >= 0)) {
        growWidth_ = 0;
        result.windowWidth = window.width;
    }
    if (!(growHeight_ >= 0)) {
        growHeight_ = 0;
        result.windowHeight = window.height;
    }
    for (const Step& step : kSteps) {
        const TwipsRect& from = origin(step.object);
        TwipsRect& to = result.rects[static_cast<int>(step.object)];
        switch (step.operation) {
        case Operation::MoveLeft:
            to.left = from.left + amount(step.share, growWidth_);
            break;
        case Operation::MoveTop:
            to.top = from.top + amount(step.share, growHeight_);
            break;
        case Operation::SizeWidth:
            to.width = from.width + amount(step.share, growWidth_);
            break;
        case Operation::SizeHeight:
            to.height = from.height + amount(step.share, growHeight_);
            break;
        }
    }
    return result;
}

} // namespace korvalin
