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
}

template class ReadingMatcher<source::Windows1252>;
template class ReadingMatcher<source::Utf8>;
template class ReadingMatcher<source::Utf8WithStrays>;

} // namespace korvalin
