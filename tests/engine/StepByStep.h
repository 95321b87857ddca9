#pragma once

// The two rules exactly as they read, one step at a time, on texts of characters: the
// references that the fast rules are compared with.

#include "engine/PageText.h"

#include <QChar>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvalin::test {

// The plain rule: the text is rebuilt after every replacement and the windows are cut out as
// texts of their own. `positions` (if given) receives where each replaced occurrence stands in
// the original text.
inline PageText slowReplacePlain(PageText text, const PageText& search, const PageText& replacement,
                                 bool ignoreCase, int radius, const PageText& nearText,
                                 std::vector<std::size_t>* positions = nullptr) {
    auto same = [&](char32_t a, char32_t b) {
        return ignoreCase ? QChar::toCaseFolded(a) == QChar::toCaseFolded(b) : a == b;
    };
    auto occursAt = [&](const PageText& hay, std::size_t at, const PageText& needle) {
        if (at + needle.size() > hay.size())
            return false;
        for (std::size_t i = 0; i < needle.size(); ++i) {
            if (!same(hay[at + i], needle[i]))
                return false;
        }
        return true;
    };
    auto occursIn = [&](const PageText& window) {
        if (nearText.empty())
            return !window.empty();
        for (std::size_t at = 0; at + nearText.size() <= window.size(); ++at) {
            if (occursAt(window, at, nearText))
                return true;
        }
        return false;
    };
    const std::size_t r = static_cast<std::size_t>(radius);
    std::size_t p = 0;
    std::ptrdiff_t shift = 0; // how far the text moved against the original
    while (true) {
        std::size_t j = p;
        while (j < text.size() && !occursAt(text, j, search))
            ++j;
        if (j >= text.size())
            return text;
        const PageText before = text.substr(0, j);
        const PageText after = text.substr(j + search.size());
        const bool qualifies =
            radius == 0 || occursIn(before.substr(before.size() - std::min(r, before.size()))) ||
            occursIn(after.substr(0, r));
        if (qualifies) {
            if (positions)
                positions->push_back(static_cast<std::size_t>(std::ptrdiff_t(j) - shift));
            text = before + replacement + after;
            p = j + replacement.size();
            shift += std::ptrdiff_t(replacement.size()) - std::ptrdiff_t(search.size());
        } else {
            p = j + 1;
        }
    }
}

// Every occurrence, leftmost first, searching on behind each replaced one; counted in `count`.
inline PageText replaceAll(const PageText& text, const PageText& find, const PageText& replacement,
                           bool ignoreCase, std::size_t* count = nullptr) {
    auto same = [&](char32_t a, char32_t b) {
        return ignoreCase ? QChar::toCaseFolded(a) == QChar::toCaseFolded(b) : a == b;
    };
    PageText out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool found = i + find.size() <= text.size();
        for (std::size_t k = 0; found && k < find.size(); ++k)
            found = same(text[i + k], find[k]);
        if (found) {
            out += replacement;
            i += find.size();
            if (count)
                ++*count;
        } else {
            out += text[i++];
        }
    }
    return out;
}

inline std::vector<PageText> split(const PageText& text, char32_t separator) {
    std::vector<PageText> parts(1);
    for (const char32_t c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The markup rule with the control characters 1 to 5 as placeholders; only for pages, search
// texts and replacements without them. `count` (if given) receives the replacements made.
inline PageText slowReplaceTagsOrText(const PageText& page, const PageText& search,
                                      const PageText& replacement, int mode, int compareMode,
                                      std::size_t* count = nullptr) {
    if (page.empty())
        return page;
    const std::vector<PageText> operators = split(U" < , > , <= , >= ", U',');
    PageText w = page;
    for (std::size_t i = 0; i < operators.size(); ++i)
        w = replaceAll(w, operators[i], PageText(1, char32_t(1 + i)), false);
    w = replaceAll(w, U"><", U"\5", false);
    const std::vector<PageText> pieces = split(w, U'<');
    PageText joined;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const PageText& piece = pieces[k];
        const std::size_t close = piece.find(U'>');
        PageText tag = (k > 0 ? U"<" : U"") +
                       piece.substr(0, close == PageText::npos ? PageText::npos : close + 1);
        PageText text = close == PageText::npos ? PageText() : piece.substr(close + 1);
        tag = replaceAll(tag, U"\5", U"><", false);
        if (mode == 0)
            text = replaceAll(text, search, replacement, compareMode == 1, count);
        if (mode == 1)
            tag = replaceAll(tag, search, replacement, compareMode == 1, count);
        joined += tag + text;
    }
    for (std::size_t i = 0; i < operators.size(); ++i)
        joined = replaceAll(joined, PageText(1, char32_t(1 + i)), operators[i], false);
    return replaceAll(joined, U"\5", U"><", false);
}

} // namespace korvalin::test
