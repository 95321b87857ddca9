#include "IniReader.h"

#include "disk/ReadWrite.h"
#include "disk/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <ini.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvalin {

namespace {

// The longest line the parser sees: room for a key and a value of kIniValueLimit characters
// of up to four bytes each. The rest of a longer line is dropped; left to the parser, it would
// come back as lines of its own, one of which might look like the key.
constexpr size_t kLineLimit = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

// Options files are UTF-8 or an 8-bit code page; the latter keeps every byte as a character.
QString fromFileText(const char* text) {
    const QByteArrayView bytes(text);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

// Feeds the parser line by line, as fgets would, from a file of any size and shape: each line
// cut to kLineLimit bytes, a zero byte ending the line's text, UTF-16 (with its byte-order
// mark, as Windows editors save "Unicode") turned into UTF-8.
class LineSource {
public:
    explicit LineSource(int fd) : fd_(fd), raw_(kReadChunk) {}

    // Set once the value is found: the parser then sees the end of the file.
    bool done = false;

    char* read(char* out, int size) {
        if (done || size < 2)
            return nullptr;
        const size_t room = static_cast<size_t>(size) - 1;
        size_t n = 0;
        while (n < room) {
            if (pos_ == text_.size() && !refill())
                break;
            const char c = text_[pos_++];
            if (skipping_) {
                if (c == '\n') {
                    skipping_ = false;
                    lineLength_ = 0;
                }
                continue;
            }
            if (c == '\n') {
                out[n++] = '\n';
                lineLength_ = 0;
                break;
            }
            if (c == '\0' || lineLength_ == kLineLimit) {
                out[n++] = '\n';
                lineLength_ = 0;
                skipping_ = true;
                break;
            }
            out[n++] = c;
            ++lineLength_;
        }
        if (n == 0)
            return nullptr;
        out[n] = '\0';
        return out;
    }

private:
    bool refill() {
        pos_ = 0;
        text_.clear();
        while (text_.isEmpty()) {
            if (eof_)
                return false;
            const ssize_t got = readSome(fd_, raw_.data(), raw_.size());
            if (got <= 0) {
                eof_ = true;
                return false;
            }
            QByteArrayView chunk(raw_.data(), got);
            if (!started_) {
                started_ = true;
                if (chunk.startsWith("\xFF\xFE")) {
                    utf16_.emplace(QStringDecoder::Utf16LE);
                    chunk = chunk.sliced(2);
                } else if (chunk.startsWith("\xFE\xFF")) {
                    utf16_.emplace(QStringDecoder::Utf16BE);
                    chunk = chunk.sliced(2);
                }
            }
            if (utf16_) {
                const QString decoded = (*utf16_)(chunk);
                text_ = decoded.toUtf8();
            } else {
                text_ = chunk.toByteArray();
            }
        }
        return true;
    }

    int fd_;
    std::vector<char> raw_;
    QByteArray text_;
    qsizetype pos_ = 0;
    std::optional<QStringDecoder> utf16_;
    bool started_ = false;
    bool eof_ = false;
    size_t lineLength_ = 0;
    bool skipping_ = false;
};

// The parser's settings are process-wide: set ours for one parse, then put them back.
class ParserSettings {
public:
    ParserSettings()
        : useStack_(ini_use_stack), allowRealloc_(ini_allow_realloc), maxLine_(ini_max_line),
          initialAlloc_(ini_initial_alloc), multiline_(ini_allow_multiline),
          stopOnFirstError_(ini_stop_on_first_error), noValue_(ini_allow_no_value),
          inlineComments_(ini_allow_inline_comments) {
        ini_use_stack = false;
        ini_allow_realloc = true;
        ini_max_line = static_cast<int>(kLineLimit) + 3; // the line, '\r', '\n' and the zero
        ini_initial_alloc = 4096;
        // An indented key line is a key of its own, not more of the line before.
        ini_allow_multiline = false;
        ini_stop_on_first_error = false;
        ini_allow_no_value = false;
        // A ";" behind a blank is part of the value, as the profile reader has it: the library
        // is built to cut the value there.
        ini_allow_inline_comments = false;
    }
    ~ParserSettings() {
        ini_use_stack = useStack_;
        ini_allow_realloc = allowRealloc_;
        ini_max_line = maxLine_;
        ini_initial_alloc = initialAlloc_;
        ini_allow_multiline = multiline_;
        ini_stop_on_first_error = stopOnFirstError_;
        ini_allow_no_value = noValue_;
        ini_allow_inline_comments = inlineComments_;
    }
    ParserSettings(const ParserSettings&) = delete;
    ParserSettings& operator=(const ParserSettings&) = delete;

private:
    bool useStack_;
    bool allowRealloc_;
    int maxLine_;
    int initialAlloc_;
    bool multiline_;
    bool stopOnFirstError_;
    bool noValue_;
    bool inlineComments_;
};

struct Query {
    const QString& section;
    const QString& key;
    LineSource& source;
    std::optional<QString> value;
};

int onPair(void* user, const char* section, const char* name, const char* value) {
    auto& query = *static_cast<Query*>(user);
    if (query.value)
        return 1;
    if (fromFileText(section).trimmed().compare(query.section, Qt::CaseInsensitive) == 0 &&
        fromFileText(name).compare(query.key, Qt::CaseInsensitive) == 0) {
        query.value = fromFileText(value);
        query.source.done = true;
    }
    return 1;
}

char* readLine(char* out, int size, void* stream) {
    return static_cast<LineSource*>(stream)->read(out, size);
}

QString unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString cutToLimit(QString value) {
    if (value.size() <= kIniValueLimit)
        return value;
    qsizetype length = kIniValueLimit;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never half a character
    value.truncate(length);
    return value;
}

} // namespace

QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                      const QString& filePath) {
    if (filePath.isEmpty())
        return cutToLimit(defaultValue);
    // Non-blocking, so that a FIFO in its place cannot hang the start; only regular files
    // are read.
    const UniqueFd fd(
        ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return cutToLimit(defaultValue);
    struct stat st;
    std::optional<QString> value;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        LineSource source(fd.get());
        Query query{section, key, source, std::nullopt};
        const ParserSettings settings;
        ini_parse_stream(readLine, &source, onPair, &query);
        value = std::move(query.value);
    }
    return cutToLimit(value ? unquoted(*value) : defaultValue);
}

} // namespace korvalin
