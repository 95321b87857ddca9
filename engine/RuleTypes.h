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

// How the page writes an occurrence that the rule takes (flags: both may hold).
enum class OccurrenceForm : unsigned char {
    Plain = 0,      // as typed (up to letter case)
    References = 1, // some of its characters written as character references
    WhiteSpace = 2, // its white space other than typed
    ReferencesAndWhiteSpace = 3,
};

constexpr OccurrenceForm operator|(OccurrenceForm a, OccurrenceForm b) {
    return static_cast<OccurrenceForm>(static_cast<unsigned char>(a) |
                                       static_cast<unsigned char>(b));
}

// Whether `form` has every flag of `flags`.
constexpr bool holds(OccurrenceForm form, OccurrenceForm flags) {
    return (static_cast<unsigned char>(form) & static_cast<unsigned char>(flags)) ==
           static_cast<unsigned char>(flags);
}

} // namespace korvalin
