#include "PreparedRule.h"

#include "RuleParts.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvalin {

namespace {

bool holdsLineBreak(const PageText& text) {
    return text.find_first_of(U"\r\n") != PageText::npos;
}

// Whether the rule gives the same bytes whatever the file's encoding: the typed texts are ASCII,
// no character counting is needed, and with case ignored the letters have no case partners
// beyond ASCII in either encoding (as K has the Kelvin sign in Unicode). Line breaks are ASCII,
// so this holds for the texts as typed and as adapted alike.
bool sameBytesInEveryEncoding(const RuleSettings& settings) {
    if (settings.radius > 0 && !settings.nearText.empty())
        return false; // the radius counts characters
    for (const PageText* text : {&settings.search, &settings.replacement}) {
        if (std::ranges::any_of(*text, [](char32_t c) { return c >= 0x80; }))
            return false;
    }
    if (settings.caseRule == CaseRule::IgnoreCase) {
        std::vector<std::basic_string<unsigned char>> forms;
        for (const char32_t c : settings.search) {
            forms.clear();
            source::Utf8::variants(foldCase(c), forms);
            source::Windows1252::variants(foldCase(c), forms);
            for (const auto& form : forms) {
                if (form.size() != 1 || form[0] >= 0x80)
                    return false;
            }
        }
    }
    return true;
}

// Made once and kept until the last copy of the rule goes; read without the lock once made.
template <class Src> struct Slots {
    std::atomic<const RuleParts<Src>*> byEnding[3] = {}; // by LineEnding
    std::vector<std::unique_ptr<RuleParts<Src>>> made;
};

// The typed text with the page's line breaks: the text itself when it holds none.
const PageText& adapted(const PageText& typed, LineEnding ending, PageText& storage) {
    if (!holdsLineBreak(typed))
        return typed;
    storage = adaptLineBreaks(typed, ending);
    return storage;
}

// The replacement in the page's encoding, its characters that the encoding cannot hold written
// as decimal references.
std::string encodedWithReferences(const PageText& text, PageEncoding encoding) {
    std::string bytes, one;
    for (const char32_t c : text) {
        if (encodePage(PageText(1, c), encoding, one))
            one = "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
        bytes += one;
    }
    return bytes;
}

} // namespace

template <class Src>
RuleParts<Src>::RuleParts(const RuleSettings& settings, MatchOptions options, LineEnding ending)
    : searchText(adaptLineBreaks(settings.search, ending)), search(searchText, settings.caseRule),
      plain(settings.mode == ReplaceMode::TextAndHtml),
      radius(static_cast<std::size_t>(settings.radius)) {
    PageText storage;
    const PageText& replacement = adapted(settings.replacement, ending, storage);
    if ((replacementError = encodePage(replacement, encodingOf<Src>(), replacementBytes))) {
        replacementBytes.clear();
        if (options.references) {
            replacementBytes = encodedWithReferences(replacement, encodingOf<Src>());
            replacementError.reset();
        }
    }
    replacementChars = Src::countChars(reinterpret_cast<const Unit*>(replacementBytes.data()), 0,
                                       replacementBytes.size());
    options = optionsIn(settings.mode, options);
    if (options.references || options.whiteSpace)
        reading.emplace(searchText, settings.caseRule, options);
    asOptionsRead.emplace(searchText, settings.caseRule, options);
    MatchOptions referenced = options;
    referenced.references = true;
    withReferences.emplace(searchText, settings.caseRule, referenced);
    if (radius > 0 && !settings.nearText.empty()) {
        PageText nearStorage;
        near.emplace(adapted(settings.nearText, ending, nearStorage), settings.caseRule);
    }
}

struct PreparedRule::Shared {
    RuleSettings settings;
    MatchOptions options;
    bool lineBreakTyped;
    bool sameInEveryEncoding;
    std::mutex making;
    Slots<source::Windows1252> windows1252;
    Slots<source::Utf8> utf8;
    Slots<source::Utf8WithStrays> utf8WithStrays;

    template <class Src> Slots<Src>& slots() {
        if constexpr (std::is_same_v<Src, source::Windows1252>)
            return windows1252;
        else if constexpr (std::is_same_v<Src, source::Utf8>)
            return utf8;
        else
            return utf8WithStrays;
    }
};

PreparedRule::PreparedRule(const RuleSettings& settings, MatchOptions options)
    : shared_(std::make_shared<Shared>()) {
    Shared& shared = *shared_;
    shared.options = options;
    shared.settings =
        ruleSettingsFor(settings.mode, settings.search, settings.replacement, settings.caseRule,
                        {settings.radius > 0, settings.radius, settings.nearText});
    const RuleSettings& s = shared.settings;
    shared.lineBreakTyped =
        holdsLineBreak(s.search) || holdsLineBreak(s.replacement) || holdsLineBreak(s.nearText);
    shared.sameInEveryEncoding = sameBytesInEveryEncoding(s);
}

const RuleSettings& PreparedRule::settings() const {
    return shared_->settings;
}

MatchOptions PreparedRule::options() const {
    return shared_->options;
}

bool PreparedRule::lineBreakTyped() const {
    return shared_->lineBreakTyped;
}

bool PreparedRule::sameInEveryEncoding() const {
    return shared_->sameInEveryEncoding;
}

template <class Src> const RuleParts<Src>& PreparedRule::parts(LineEnding ending) const {
    // Without a typed line break every ending gives the same texts.
    if (!shared_->lineBreakTyped)
        ending = LineEnding::Lf;
    Slots<Src>& slots = shared_->slots<Src>();
    std::atomic<const RuleParts<Src>*>& slot = slots.byEnding[static_cast<int>(ending)];
    if (const RuleParts<Src>* ready = slot.load(std::memory_order_acquire))
        return *ready;
    const std::lock_guard lock(shared_->making);
    if (const RuleParts<Src>* ready = slot.load(std::memory_order_relaxed))
        return *ready;
    slots.made.push_back(
        std::make_unique<RuleParts<Src>>(shared_->settings, shared_->options, ending));
    slot.store(slots.made.back().get(), std::memory_order_release);
    return *slots.made.back();
}

PageStart startOn(PageSource& source, const PreparedRule& rule) {
    PageStart start;
    if ((start.error = refusedEncoding(source)))
        return start;
    const RuleSettings& settings = rule.settings();
    if (!isKnown(settings.mode) || settings.search.empty() || source.size() == 0)
        return start;
    // The file's line ending matters only to texts typed with line breaks.
    if (rule.lineBreakTyped() && (start.error = findLineEnding(source, start.ending)))
        return start;
    start.searched = true;
    return start;
}

template struct RuleParts<source::Windows1252>;
template struct RuleParts<source::Utf8>;
template struct RuleParts<source::Utf8WithStrays>;
template const RuleParts<source::Windows1252>& PreparedRule::parts(LineEnding) const;
template const RuleParts<source::Utf8>& PreparedRule::parts(LineEnding) const;
template const RuleParts<source::Utf8WithStrays>& PreparedRule::parts(LineEnding) const;

} // namespace korvalin
