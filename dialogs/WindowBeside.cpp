/*
 * Finds a place for a window of a given size beside a main window on one screen, trying the sides
 * in the order right, left, below, above. It first looks for a side with room for the whole size,
 * then for the largest shrunken window no smaller than the minimum. Failing both, it places the
 * full window over the main one, pushed toward each side in turn, and keeps the one that covers
 * the main window least.
 */
#include "WindowBeside.h"

#include <algorithm>
#include <array>

namespace korvalin {

namespace {

enum class Side { Right, Left, Below, Above };
constexpr std::array<Side, 4> kSides = {Side::Right, Side::Left, Side::Below, Side::Above};

// The part of the screen beyond `main` on that side; empty where `main` reaches the edge.
QRect room(const QRect& screen, const QRect& main, Side side) {
    // Example: screen x from 0 to 1919, main x from 0 to 999: on the right the free part starts at
    // x 1000; if main reached x 1919, the left edge would pass the right, the rect would be
    // invalid and an empty one is returned.
    QRect free = screen;
    switch (side) {
    case Side::Right:
        free.setLeft(std::max(screen.left(), main.right() + 1));
        break;
    case Side::Left:
        free.setRight(std::min(screen.right(), main.left() - 1));
        break;
    case Side::Below:
        free.setTop(std::max(screen.top(), main.bottom() + 1));
        break;
    case Side::Above:
        free.setBottom(std::min(screen.bottom(), main.top() - 1));
        break;
    }
    return free.isValid() ? free : QRect();
}

int clamped(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// The window against `main` on that side, level with it where the screen allows; `free` is the
// area it may take (the screen itself when it is to overlap).
QRect placed(const QRect& free, const QRect& main, Side side, const QSize& size) {
    // x and y line the window up with main's left or top edge, clamped to stay inside free; the
    // right and left sides use y, below and above use x, and the other coordinate puts it against
    // main's edge.
    const int x = clamped(main.left(), free.left(), free.right() - size.width() + 1);
    const int y = clamped(main.top(), free.top(), free.bottom() - size.height() + 1);
    switch (side) {
    case Side::Right:
        return {QPoint(free.left(), y), size};
    case Side::Left:
        return {QPoint(free.right() - size.width() + 1, y), size};
    case Side::Below:
        return {QPoint(x, free.top()), size};
    case Side::Above:
        return {QPoint(x, free.bottom() - size.height() + 1), size};
    }
    return {free.topLeft(), size};
}

bool holds(const QRect& free, const QSize& size) {
    return free.width() >= size.width() && free.height() >= size.height();
}

qint64 area(const QRect& rect) {
    // An invalid rect counts as no area, so an empty best or an empty intersection compares as 0;
    // the product is taken in 64 bits so that it cannot overflow.
    return rect.isValid() ? qint64(rect.width()) * rect.height() : 0;
}

} // namespace

QRect windowBeside(const QRect& screen, const QRect& main, const QSize& size,
                   const QSize& minimum) {
    // A window larger than the screen is first cut to it, so every later pass works with a size
    // the screen can hold.
    const QSize whole = size.boundedTo(screen.size());
    for (Side side : kSides) {
        const QRect free = room(screen, main, side);
        if (holds(free, whole))
            return placed(free, main, side, whole);
    }
    // Smaller, but still beside it.
    QRect best;
    for (Side side : kSides) {
        const QRect free = room(screen, main, side);
        // A side counts only if its room takes the minimum size, itself no larger than whole; the
        // window is cut to that room, and the largest such window wins, the earlier side on a tie.
        if (!holds(free, minimum.boundedTo(whole)))
            continue;
        const QRect shrunk = placed(free, main, side, whole.boundedTo(free.size()));
        if (area(shrunk) > area(best))
            best = shrunk;
    }
    if (best.isValid())
        return best;
    // Over it, as little as the screen allows: pushed off it towards each side in turn.
    QRect least;
    qint64 covered = 0;
    for (Side side : kSides) {
        // Each candidate's edge is set just beyond main on that side, but clamped so that the full
        // window stays on the screen; placed then sets it against that edge.
        QRect towards = screen;
        switch (side) {
        case Side::Right:
            towards.setLeft(
                clamped(main.right() + 1, screen.left(), screen.right() - whole.width() + 1));
            break;
        case Side::Left:
            towards.setRight(
                clamped(main.left() - 1, screen.left() + whole.width() - 1, screen.right()));
            break;
        case Side::Below:
            towards.setTop(
                clamped(main.bottom() + 1, screen.top(), screen.bottom() - whole.height() + 1));
            break;
        case Side::Above:
            towards.setBottom(
                clamped(main.top() - 1, screen.top() + whole.height() - 1, screen.bottom()));
            break;
        }
        const QRect candidate = placed(towards, main, side, whole);
        const qint64 over = area(candidate.intersected(main));
        // Strict less-than keeps the earlier side on equal overlap, so right wins a tie.
        if (!least.isValid() || over < covered) {
            least = candidate;
            covered = over;
        }
    }
    return least;
}

} // namespace korvalin
