#include "ReadingMatcher.h"

#include "TextMatcher.h"

#include <algorithm>

namespace korvalin {

template <class Src>
ReadingMatcher<Src>::ReadingMatcher(const PageText& pattern, CaseRule caseRule,
                                    MatchOptions options)
    : fold_(caseRule == CaseRule::IgnoreCase), references_(options.references),
      whiteSpace_(options.whiteSpace) {
    const std::size_t charUnits =
        references_ ? std::max(kMaxReferenceBytes, Src::kMaxCharUnits) : Src::kMaxCharUnits;
    for (const char32_t c : pattern) {
        if (whiteSpace_ && isSpace(c)) {
            if (symbols_.empty() || symbols_.back() != kRun) {
                symbols_ += kRun;
                runs_.emplace_back();
                maxUnits_ += kLongestWhiteSpaceRun;
            }
            Src::encode(c, runs_.back());
            continue;
        }
        symbols_ += fold_ ? foldCase(c) : c;
        runs_.emplace_back();
        maxUnits_ += charUnits;
    }
    fail_ = failureLinks(symbols_);

    // The bytes the first symbol can begin with, when there are few: its forms in the page's
    // encoding (and "&" for a reference).
    std::vector<std::basic_string<Unit>> forms;
    if (symbols_[0] == kRun)
        forms = {{Unit(' ')}, {Unit('\t')}, {Unit('\n')}, {Unit('\r')}};
    else if (fold_)
        Src::variants(symbols_[0], forms);
    else if (std::basic_string<Unit> units; Src::encode(symbols_[0], units))
        forms.push_back(units);
    if (references_)
        forms.push_back({Unit('&')});
    for (const auto& form : forms) {
        if (std::find(first_.begin(), first_.begin() + firstSize_, form[0]) !=
            first_.begin() + firstSize_)
            continue;
        if (firstSize_ == first_.size()) {
            firstSize_ = 0; // too many to look for
            break;
        }
        first_[firstSize_++] = form[0];
    }
    // No form at all: the encoding cannot hold the first symbol, which then never begins here.
    if (forms.empty())
        firstSize_ = 0;
}

template class ReadingMatcher<source::Windows1252>;
template class ReadingMatcher<source::Utf8>;
template class ReadingMatcher<source::Utf8WithStrays>;

} // namespace korvalin
