// The help pages as the build puts them into the program folder: found by "&Hilfe", readable,
// self-contained, and every link and picture in place.
#include "support/HelpAndLinks.h"
#include "support/ProgramIdentity.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

// The path is right only if AppFolder's text ends with a separator, as it is joined to hilfe/
// directly.
QString helpFolder() {
    return AppFolder() + QStringLiteral("hilfe/");
}

// Reads a page as UTF-8 and reports through validUtf8 whether any invalid byte sequence was met;
// the decoder does not stop at one, so the text is given either way.
QString readPage(const QString& path, bool* validUtf8) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(file.readAll());
    *validUtf8 = !decode.hasError();
    return text;
}

// Every value of an id attribute, in the page's order; the attribute must follow white space, so
// data-id="x" is not taken.
QStringList ids(const QString& page) {
    static const QRegularExpression id(QString::fromLatin1(R"re(\sid="([^"]+)")re"));
    QStringList found;
    for (const QRegularExpressionMatch& m : id.globalMatch(page))
        found << m.captured(1);
    return found;
}

// What a reader sees of a stretch of the page: tags dropped, references of the examples
// read, white space as one blank.
QString shownText(QString html) {
    static const QRegularExpression tag(QString::fromLatin1(R"re(<[^>]*>)re"));
    html.remove(tag);
    // &amp; is replaced last: done first, a written &amp;lt; would become &lt; and then <, which
    // the reader never sees.
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

// The stretch of the page from the heading with this id to the next heading of its level.
QString section(const QString& page, const QString& id) {
    // Only a heading written exactly as <h2 id="..."> is found, and an unknown id gives an empty
    // text; the search for the end starts one character on so that the heading itself is not
    // found, and the last section runs to the page's end.
    const qsizetype start = page.indexOf(QStringLiteral("<h2 id=\"%1\">").arg(id));
    if (start < 0)
        return QString();
    const qsizetype end = page.indexOf(QStringLiteral("<h2"), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

// The UTF-8 check is dropped here; every page's encoding is checked by
// SelfContainedWithEveryLinkAndPictureInPlace.
QString startPage() {
    bool validUtf8 = false;
    return readPage(helpFolder() + QStringLiteral("index.htm"), &validUtf8);
}

} // namespace

TEST(HelpPages, HilfeFindsTheInstalledStartPage) {
    EXPECT_EQ(FindHelpFile(AppFolder()), helpFolder() + "index.htm");
}

TEST(HelpPages, SelfContainedWithEveryLinkAndPictureInPlace) {
    const QStringList pages = QDir(helpFolder()).entryList({"*.htm"}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    // Attributes of real tags only; the examples in the text are written with &lt;.
    static const QRegularExpression tag(QString::fromLatin1(R"re(<[a-zA-Z][^>]*>)re"));
    // href and src count only after a blank, so data-src is not taken.
    static const QRegularExpression reference(QString::fromLatin1(R"re(\s(href|src)="([^"]*)")re"));
    static const QRegularExpression image(QString::fromLatin1(
        R"re(<img\s[^>]*src="([^"]+)"[^>]*width="(\d+)"[^>]*height="(\d+)")re"));
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        bool validUtf8 = false;
        const QString page = readPage(helpFolder() + name, &validUtf8);
        EXPECT_TRUE(validUtf8);
        EXPECT_TRUE(page.contains(QStringLiteral("<meta charset=\"utf-8\">"), Qt::CaseInsensitive));
        EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        EXPECT_FALSE(page.contains(QStringLiteral("url("), Qt::CaseInsensitive));
        EXPECT_FALSE(page.contains(QStringLiteral("@import"), Qt::CaseInsensitive));

        QStringList targets;
        for (const QRegularExpressionMatch& t : tag.globalMatch(page)) {
            for (const QRegularExpressionMatch& m : reference.globalMatch(t.captured()))
                targets << m.captured(2);
        }
        // Each page must have at least one link or picture.
        EXPECT_FALSE(targets.isEmpty());
        for (const QString& target : targets) {
            SCOPED_TRACE(target.toStdString());
            EXPECT_FALSE(target.isEmpty());
            // A colon rules out any scheme, as mailto: or file:, and // a link that names a host.
            EXPECT_FALSE(target.contains(QStringLiteral("//")) || target.contains(':'))
                << "not a page of the help folder";
            // For seite.htm#tastatur the file is seite.htm and the anchor tastatur; #tastatur
            // alone has an empty file and points into this page.
            const qsizetype hash = target.indexOf('#');
            const QString file = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            if (!file.isEmpty()) {
                EXPECT_TRUE(QFileInfo(helpFolder() + file).isFile());
            }
            if (!anchor.isEmpty()) {
                bool ignored = false;
                // A missing file has already failed above, so its anchor is looked up in this page
                // instead.
                const QString linked = file.isEmpty() || !QFileInfo::exists(helpFolder() + file)
                                           ? page
                                           : readPage(helpFolder() + file, &ignored);
                EXPECT_TRUE(ids(linked).contains(anchor));
            }
        }
        // A picture shown at another size than its own would be blurred or distorted.
        for (const QRegularExpressionMatch& m : image.globalMatch(page)) {
            // Only img tags giving src, width and height in that order are matched; others are not
            // checked.
            const QImage picture(helpFolder() + m.captured(1));
            EXPECT_EQ(picture.size(), QSize(m.captured(2).toInt(), m.captured(3).toInt()))
                << m.captured(1).toStdString();
        }
    }
}

TEST(HelpPages, SectionsNumberedOnceInTheOrderOfTheContents) {
    const QString page = startPage();
    static const QRegularExpression numbered(
        QString::fromLatin1(R"re(<h2 id="([^"]+)">(\d+)\. ([^<]+)</h2>)re"));
    static const QRegularExpression entry(
        QString::fromLatin1(R"re(<li><a href="#([^"]+)">([^<]+)</a></li>)re"));
    QStringList headings;
    int expected = 1;
    // The numbers must run 1, 2, 3 and so on; after a wrong one the count goes on from it, so one
    // slip gives one failure, not one for every later heading.
    for (const QRegularExpressionMatch& m : numbered.globalMatch(page)) {
        EXPECT_EQ(m.captured(2).toInt(), expected) << "before " << m.captured(3).toStdString();
        expected = m.captured(2).toInt() + 1;
        // Kept as "id title" to compare with "anchor text" of the contents entries.
        headings << m.captured(1) + QLatin1Char(' ') + m.captured(3);
    }
    // Only the entries between the first <nav> and its </nav> count.
    const QString contents =
        page.section(QStringLiteral("<nav>"), 1).section(QStringLiteral("</nav>"), 0, 0);
    QStringList entries;
    for (const QRegularExpressionMatch& m : entry.globalMatch(contents))
        entries << m.captured(1) + QLatin1Char(' ') + m.captured(2);
    // At least ten numbered sections, so a page where neither pattern matches cannot pass with two
    // empty lists.
    EXPECT_GE(headings.size(), 10);
    EXPECT_EQ(entries, headings) << "the contents list each numbered section once, in order";
}

TEST(HelpPages, KeyboardTableNamesTheMenuEntriesAndTheStop) {
    // Read as shown text, so tags or &nbsp; inside a table cell do not matter.
    const QString keyboard = shownText(section(startPage(), QStringLiteral("tastatur")));
    ASSERT_FALSE(keyboard.isEmpty());
    const char* const named[] = {
        "Dateien hinzufügen ... (D)",
        "Ordner hinzufügen ... (O)",
        "Vorschau ... (V)",
        "Letzten Lauf rückgängig machen ... (R)",
        "Letzten Lauf verwerfen ...",
        "Esc während eines Laufs oder eines Rückgängigmachens",
        "Anhalten",
    };
    // The texts are UTF-8 in the source, as the ü, and so are read with fromUtf8.
    for (const char* text : named)
        EXPECT_TRUE(keyboard.contains(QString::fromUtf8(text))) << text;
}
