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

QString helpFolder() {
    return AppFolder() + QStringLiteral("hilfe/");
}

QString readPage(const QString& path, bool* validUtf8) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(file.readAll());
    *validUtf8 = !decode.hasError();
    return text;
}

QStringList ids(const QString& page) {
    static const QRegularExpression id(QString::fromLatin1(R"re(\sid="([^"]+)")re"));
    QStringList found;
    for (const QRegularExpressionMatch& m : id.globalMatch(page))
        found << m.captured(1);
    return found;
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
        EXPECT_FALSE(targets.isEmpty());
        for (const QString& target : targets) {
            SCOPED_TRACE(target.toStdString());
            EXPECT_FALSE(target.isEmpty());
            EXPECT_FALSE(target.contains(QStringLiteral("//")) || target.contains(':'))
                << "not a page of the help folder";
            const qsizetype hash = target.indexOf('#');
            const QString file = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            if (!file.isEmpty()) {
                EXPECT_TRUE(QFileInfo(helpFolder() + file).isFile());
            }
            if (!anchor.isEmpty()) {
                bool ignored = false;
                const QString linked = file.isEmpty() || !QFileInfo::exists(helpFolder() + file)
                                           ? page
                                           : readPage(helpFolder() + file, &ignored);
                EXPECT_TRUE(ids(linked).contains(anchor));
            }
        }
        // A picture shown at another size than its own would be blurred or distorted.
        for (const QRegularExpressionMatch& m : image.globalMatch(page)) {
            const QImage picture(helpFolder() + m.captured(1));
            EXPECT_EQ(picture.size(), QSize(m.captured(2).toInt(), m.captured(3).toInt()))
                << m.captured(1).toStdString();
        }
    }
}
