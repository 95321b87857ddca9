// The real platform layer's hand-over to the desktop: it tells whether anything took the target.
#include "platform/QtPlatform.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

// Stands in for the desktop's browser: it takes every URL of one scheme.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> shown;
public slots:
    void show(const QUrl& url) { shown << url; }
};

} // namespace

TEST(QtPlatformShellOpen, ReportsWhetherAnythingOpenedTheTarget) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath("hilfe.htm");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QtPlatform platform;
    // The offscreen platform has no way of its own to open a URL, as a desktop without a
    // browser has none.
    EXPECT_FALSE(platform.shellOpen(page, ShowCommand::Normal));

    Browser browser;
    for (const char* scheme : {"file", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "show");
    EXPECT_TRUE(platform.shellOpen(page, ShowCommand::Normal));
    EXPECT_TRUE(platform.shellOpen("www.tervanox.example", ShowCommand::Maximized));
    for (const char* scheme : {"file", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(browser.shown,
              (QList<QUrl>{QUrl::fromLocalFile(page), QUrl("https://www.tervanox.example")}));
}

#include "QtPlatformTest.moc"
