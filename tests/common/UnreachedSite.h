// A site where a run would not reach every occurrence of the search text: pages with other
// extensions, a hidden page, an entry to be unchecked, a page that writes the text with
// character references. The preview's window test and korvalin-bench's test read the same
// counts from it.
#pragma once

#include "common/Files.h"

#include <QDir>
#include <QString>

namespace korvalin::test::unreached {

inline const QString kSearch = QStringLiteral("Müller & Bär");
inline const QString kReplacement = QStringLiteral("Meier & Bär");
// The page whose entry the tests uncheck.
inline const QString kUnchecked = QStringLiteral("aus.htm");

// What the preview counts, with kUnchecked's entry unchecked and case ignored: the files that hold
// the search text beyond the checked entries (style.css, script.js, .versteckt.htm, aus.htm),
// and the occurrences index.htm writes with references.
constexpr int kNotListed = 4;
constexpr int kWrittenAsReferences = 2;

// Writes the site into `folder`, which exists.
inline void writeSite(const QString& folder) {
    ASSERT_TRUE(QDir(folder).mkpath("sub"));
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"index.htm", "<p>M&uuml;ller &amp; B&#228;r</p>\n"
                      "<p title=\"M&uuml;ller &amp; B&#xE4;r\">M\xC3\xBCller & B\xC3\xA4r</p>\n"},
        {"style.css", "/* M\xC3\xBCller & B\xC3\xA4r */\n.firma { color: red }\n"},
        {"script.js",
         "var firma = \"M\xC3\xBCller & B\xC3\xA4r\"; // M\xC3\xBCller & B\xC3\xA4r\n"},
        {".versteckt.htm", "<p>M\xC3\xBCller & B\xC3\xA4r</p>"},
        {"aus.htm", "<p>M\xC3\xBCller & B\xC3\xA4r</p>"},
        // A picture is no text, whatever bytes it holds; a style sheet without the name is not
        // named.
        {"bild.png", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR M\xC3\xBCller & B\xC3\xA4r", 31)},
        {"leer.css", "body { }\n"},
        {"sub/seite.htm", "<p>Nichts</p>"},
    };
    for (const auto& file : files)
        writeFile(folder + '/' + file.name, file.bytes);
}

} // namespace korvalin::test::unreached
