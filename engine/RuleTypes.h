#pragma once

namespace korvalin {

// Where a replacement applies: the index of the selected mode option.
enum class ReplaceMode {
    Text = 0,        // only in the text between the tags
    Html = 1,        // only inside the tags
    TextAndHtml = 2, // anywhere, with the optional proximity condition
};

// Whether `mode` is one of the three: a stored or passed number may be anything.
constexpr bool isKnown(ReplaceMode mode) {
    return mode == ReplaceMode::Text || mode == ReplaceMode::Html ||
           mode == ReplaceMode::TextAndHtml;
}

// How letters compare: exactly (the case box checked) or without regard to case.
enum class CaseRule {
    Exact = 0,
    IgnoreCase = 1,
};

} // namespace korvalin
