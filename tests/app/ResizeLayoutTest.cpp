// The proportional layout's arithmetic, in twips, without widgets.
#include "app/ResizeLayout.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace korvalin;

namespace korvalin {
// gtest finds this overload by argument-dependent lookup in namespace korvalin, so a failed
// comparison of two rectangles prints them as {left, top, width, height} in twips rather than as
// raw bytes.
inline void PrintTo(const TwipsRect& r, std::ostream* os) {
    *os << '{' << r.left << ", " << r.top << ", " << r.width << ", " << r.height << '}';
}
} // namespace korvalin

namespace {

// The window's outer size includes a frame of 120 by 405 twips around the design client area.
constexpr TwipsRect kWindow{1500, 900, 9720, 6780};

// One design record: the object and its rectangle in twips, passed to ResizeLayout::record in
// table order.
struct Design {
    LayoutObject object;
    TwipsRect rect;
};

// The design geometry of the main window, in the order the window records it.
const Design kDesign[] = {
    {LayoutObject::Window, kWindow},
    {LayoutObject::Frame1, {72, 60, 3600, 5955}},
    {LayoutObject::Frame2, {3780, 60, 5715, 5955}},
    {LayoutObject::Frame4, {120, 3480, 5475, 435}},
    {LayoutObject::Frame5, {120, 5100, 5535, 735}},
    {LayoutObject::Frame6, {120, 5100, 3435, 795}},
    {LayoutObject::SucheText, {120, 600, 5415, 1155}},
    {LayoutObject::ErsetzeText, {120, 2280, 5415, 1155}},
    {LayoutObject::NearText, {120, 3960, 5415, 975}},
    {LayoutObject::Liste, {120, 240, 3375, 4755}},
    {LayoutObject::ListeColumn, {0, 0, 8000, 0}},
    {LayoutObject::SameCaseChk, {120, 1920, 4275, 195}},
};

// Records all twelve design entries in table order and checks that isRecorded turns true only
// after the last one: it is still false before each record call, including the twelfth.
ResizeLayout recorded() {
    ResizeLayout layout;
    for (const Design& design : kDesign) {
        EXPECT_FALSE(layout.isRecorded());
        layout.record(design.object, design.rect);
    }
    EXPECT_TRUE(layout.isRecorded());
    return layout;
}

// Looks up the text by the enumerator's integer value, so this array must list the names in
// LayoutObject's order. It serves only to label failures.
const char* name(LayoutObject object) {
    static const char* const names[] = {"Window",   "Frame1", "Frame2",      "Frame4",
                                        "Frame5",   "Frame6", "SucheText",   "ErsetzeText",
                                        "NearText", "Liste",  "ListeColumn", "SameCaseChk"};
    return names[static_cast<int>(object)];
}

} // namespace

// layoutObjectName gives the control's own name for every control and an empty name for Window and
// ListeColumn, the two entries that are not controls.
TEST(ResizeLayout, ObjectNamesAreTheControlNames) {
    for (const Design& design : kDesign) {
        const bool control =
            design.object != LayoutObject::Window && design.object != LayoutObject::ListeColumn;
        EXPECT_EQ(layoutObjectName(design.object), control ? name(design.object) : "");
    }
}

// Growth w and g as the window's figures say: the list and its panel take all of it, the
// right panel moves right, its text boxes share the height in thirds and the rows between
// them move down so that every gap keeps its size.
TEST(ResizeLayout, ControlsFollowTheWindow) {
    // Each row holds the outer size passed to apply and the growth that apply should keep.
    // windowWidth and windowHeight hold the size the arrangement asks the window to take. They are
    // empty when no correction is needed, and set to the design size when that direction shrank:
    // 9000 wide gives 9720 with zero growth.
    const struct {
        const char* name;
        float outerWidth;
        float outerHeight;
        float growWidth;
        float growHeight;
        std::optional<float> windowWidth;
        std::optional<float> windowHeight;
        // Expected rectangles, from the design plus the figures of each case.
        TwipsRect frame1, liste, column, frame6, frame2, suche, sameCase, ersetze, frame4, near,
            frame5;
    } rows[] = {
        {"design size",
         9720,
         6780,
         0,
         0,
         {},
         {},
         {72, 60, 3600, 5955},
         {120, 240, 3375, 4755},
         {0, 0, 8000, 0},
         {120, 5100, 3435, 795},
         {3780, 60, 5715, 5955},
         {120, 600, 5415, 1155},
         {120, 1920, 4275, 195},
         {120, 2280, 5415, 1155},
         {120, 3480, 5475, 435},
         {120, 3960, 5415, 975},
         {120, 5100, 5535, 735}},
        // Each text box 100 taller; SameCaseChk and ErsetzeText 100 lower, Frame4 and
        // NearText 200, the button rows 300; SucheText stays where it is.
        {"300 taller",
         9720,
         7080,
         0,
         300,
         {},
         {},
         {72, 60, 3600, 6255},
         {120, 240, 3375, 5055},
         {0, 0, 8000, 0},
         {120, 5400, 3435, 795},
         {3780, 60, 5715, 6255},
         {120, 600, 5415, 1255},
         {120, 2020, 4275, 195},
         {120, 2380, 5415, 1255},
         {120, 3680, 5475, 435},
         {120, 4160, 5415, 1075},
         {120, 5400, 5535, 735}},
        // The list, its panel and its column 600 wider; the right panel 600 further right.
        {"600 wider",
         10320,
         6780,
         600,
         0,
         {},
         {},
         {72, 60, 4200, 5955},
         {120, 240, 3975, 4755},
         {0, 0, 8600, 0},
         {120, 5100, 3435, 795},
         {4380, 60, 5715, 5955},
         {120, 600, 5415, 1155},
         {120, 1920, 4275, 195},
         {120, 2280, 5415, 1155},
         {120, 3480, 5475, 435},
         {120, 3960, 5415, 975},
         {120, 5100, 5535, 735}},
        {"both",
         10320,
         7080,
         600,
         300,
         {},
         {},
         {72, 60, 4200, 6255},
         {120, 240, 3975, 5055},
         {0, 0, 8600, 0},
         {120, 5400, 3435, 795},
         {4380, 60, 5715, 6255},
         {120, 600, 5415, 1255},
         {120, 2020, 4275, 195},
         {120, 2380, 5415, 1255},
         {120, 3680, 5475, 435},
         {120, 4160, 5415, 1075},
         {120, 5400, 5535, 735}},
        // Thirds in single precision: one third of 100 is 33.333332, two thirds 66.66667.
        {"100 taller",
         9720,
         6880,
         0,
         100,
         {},
         {},
         {72, 60, 3600, 6055},
         {120, 240, 3375, 4855},
         {0, 0, 8000, 0},
         {120, 5200, 3435, 795},
         {3780, 60, 5715, 6055},
         {120, 600, 5415, 1188.3333f},
         {120, 1953.3333f, 4275, 195},
         {120, 2313.3333f, 5415, 1188.3333f},
         {120, 3546.6667f, 5475, 435},
         {120, 4026.6667f, 5415, 1008.3333f},
         {120, 5200, 5535, 735}},
        // Each direction on its own: narrower but taller keeps its height.
        {"narrower, taller",
         9000,
         7080,
         0,
         300,
         9720,
         {},
         {72, 60, 3600, 6255},
         {120, 240, 3375, 5055},
         {0, 0, 8000, 0},
         {120, 5400, 3435, 795},
         {3780, 60, 5715, 6255},
         {120, 600, 5415, 1255},
         {120, 2020, 4275, 195},
         {120, 2380, 5415, 1255},
         {120, 3680, 5475, 435},
         {120, 4160, 5415, 1075},
         {120, 5400, 5535, 735}},
        {"lower, wider",
         10320,
         6779,
         600,
         0,
         {},
         6780,
         {72, 60, 4200, 5955},
         {120, 240, 3975, 4755},
         {0, 0, 8600, 0},
         {120, 5100, 3435, 795},
         {4380, 60, 5715, 5955},
         {120, 600, 5415, 1155},
         {120, 1920, 4275, 195},
         {120, 2280, 5415, 1155},
         {120, 3480, 5475, 435},
         {120, 3960, 5415, 975},
         {120, 5100, 5535, 735}},
        {"smaller both ways",
         15,
         15,
         0,
         0,
         9720,
         6780,
         {72, 60, 3600, 5955},
         {120, 240, 3375, 4755},
         {0, 0, 8000, 0},
         {120, 5100, 3435, 795},
         {3780, 60, 5715, 5955},
         {120, 600, 5415, 1155},
         {120, 1920, 4275, 195},
         {120, 2280, 5415, 1155},
         {120, 3480, 5475, 435},
         {120, 3960, 5415, 975},
         {120, 5100, 5535, 735}},
    };
    // Each row starts from a fresh layout, so no earlier apply can affect it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResizeLayout layout = recorded();
        // Growth is the outer size minus the recorded window size, per direction. For example,
        // 10320 by 7080 against 9720 by 6780 gives 600 and 300. In the "100 taller" row, SucheText
        // grows by a third of 100 to 1188.3333. Frame4 moves down by two thirds to 3546.6667, and
        // Frame5 moves down by the full 100 to 5200.
        const Arrangement arranged = layout.apply(row.outerWidth, row.outerHeight);
        EXPECT_EQ(layout.GrowWidth(), row.growWidth);
        EXPECT_EQ(layout.GrowHeight(), row.growHeight);
        // These compare std::optional values, so an empty expectation requires that apply asked
        // for no window size at all in that direction.
        EXPECT_EQ(arranged.windowWidth, row.windowWidth);
        EXPECT_EQ(arranged.windowHeight, row.windowHeight);
        const std::pair<LayoutObject, TwipsRect> expected[] = {
            {LayoutObject::Frame1, row.frame1},        {LayoutObject::Liste, row.liste},
            {LayoutObject::ListeColumn, row.column},   {LayoutObject::Frame6, row.frame6},
            {LayoutObject::Frame2, row.frame2},        {LayoutObject::SucheText, row.suche},
            {LayoutObject::SameCaseChk, row.sameCase}, {LayoutObject::ErsetzeText, row.ersetze},
            {LayoutObject::Frame4, row.frame4},        {LayoutObject::NearText, row.near},
            {LayoutObject::Frame5, row.frame5},
        };
        for (const auto& [object, rect] : expected) {
            // The Arrangement is indexed by object and returns that object's computed rectangle.
            const TwipsRect& got = arranged[object];
            // EXPECT_FLOAT_EQ accepts a difference of a few units in the last place. This lets
            // single-precision thirds such as 2313.3333f match whatever order the layout adds its
            // parts in.
            EXPECT_FLOAT_EQ(got.left, rect.left) << name(object);
            EXPECT_FLOAT_EQ(got.top, rect.top) << name(object);
            EXPECT_FLOAT_EQ(got.width, rect.width) << name(object);
            EXPECT_FLOAT_EQ(got.height, rect.height) << name(object);
        }
        // The records stay the design: the layout never scales from its own results.
        for (const Design& design : kDesign)
            EXPECT_EQ(layout.origin(design.object), design.rect) << name(design.object);
    }
}

// A first apply at 12000 by 9000 must leave nothing behind. The second apply's growth is measured
// from the design window, not from the previous pass, so the result is 15 and 30 rather than a
// shrink from the larger size.
TEST(ResizeLayout, GrowthFromTheLastPassOnly) {
    ResizeLayout layout = recorded();
    layout.apply(12000, 9000);
    // Plus 15 and plus 30 over the design window: Liste becomes 3375 + 15 = 3390 wide and 4755 +
    // 30 = 4785 high. The column becomes 8000 + 15 = 8015.
    const Arrangement again = layout.apply(9720 + 15, 6780 + 30);
    EXPECT_EQ(layout.GrowWidth(), 15);
    EXPECT_EQ(layout.GrowHeight(), 30);
    EXPECT_EQ(again[LayoutObject::Liste], (TwipsRect{120, 240, 3390, 4785}));
    EXPECT_EQ(again[LayoutObject::ListeColumn], (TwipsRect{0, 0, 8015, 0}));
}

// Here the window is recorded with its client size, 9600 by 6375. The frame is reported afterwards
// and must be added to the record, not treated as growth.
TEST(ResizeLayout, FrameReportedLaterIsNoGrowth) {
    ResizeLayout layout;
    for (const Design& design : kDesign)
        layout.record(design.object, design.object == LayoutObject::Window
                                         ? TwipsRect{0, 0, 9600, 6375}
                                         : design.rect);
    // Adds 120 to the width and 405 to the height of the recorded window, giving 9720 by 6780.
    // That equals kWindow's outer size.
    layout.addWindowFrame(120, 405);
    EXPECT_EQ(layout.origin(LayoutObject::Window), (TwipsRect{0, 0, 9720, 6780}));
    // An outer size equal to the corrected record gives zero growth, so no window size is
    // requested and Frame1 keeps its design rectangle.
    const Arrangement arranged = layout.apply(9720, 6780);
    EXPECT_EQ(layout.GrowWidth(), 0);
    EXPECT_EQ(layout.GrowHeight(), 0);
    EXPECT_FALSE(arranged.windowWidth);
    EXPECT_FALSE(arranged.windowHeight);
    EXPECT_EQ(arranged[LayoutObject::Frame1], (TwipsRect{72, 60, 3600, 5955}));
}
