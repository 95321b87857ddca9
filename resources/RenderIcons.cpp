// Draws the program icon for the desktop: one PNG per size in the hicolor layout and a
// scalable SVG, all from the same painting as the window's icon.
//
//   korvalin-icons OUTPUT_FOLDER ICON_NAME SIZE...
#include "resources/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

// Returns false so that it can close an `||` chain: `step() || fail(...)` prints the message and
// yields false only when the step failed.
bool fail(const QString& message) {
    std::fprintf(stderr, "korvalin-icons: %s\n", qPrintable(message));
    return false;
}

// mkpath also succeeds when the folder already exists, so several sizes can share the hicolor
// root.
bool makeFolderFor(const QString& file) {
    return QDir().mkpath(QFileInfo(file).path()) || fail(QStringLiteral("cannot create ") + file);
}

bool writePng(const QString& file, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Cleared first, so the corners the icon leaves unpainted stay transparent in the PNG.
    image.fill(Qt::transparent);
    {
        // Scoped so that the painter ends before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 64-unit canvas onto the side: for a side of 16, a scale of 0.25.
        p.scale(side / 64.0, side / 64.0);
        korvalin::paintProgramIcon(p);
    }
    return makeFolderFor(file) &&
           (image.save(file, "PNG") || fail(QStringLiteral("cannot write ") + file));
}

bool writeSvg(const QString& file) {
    if (!makeFolderFor(file))
        return false;
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(QSize(64, 64));
    svg.setViewBox(QRect(0, 0, 64, 64));
    svg.setTitle(QStringLiteral("Korvalin"));
    {
        // The painter ends with the scope, before the file's size is checked below.
        QPainter p;
        if (!p.begin(&svg))
            return fail(QStringLiteral("cannot write ") + file);
        p.setRenderHint(QPainter::Antialiasing);
        korvalin::paintProgramIcon(p);
    }
    // The file must exist with content by now, or the SVG counts as not written.
    return QFileInfo(file).size() > 0 || fail(QStringLiteral("cannot write ") + file);
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        fail(QStringLiteral("usage: korvalin-icons OUTPUT_FOLDER ICON_NAME SIZE..."));
        return EXIT_FAILURE;
    }
    const QString root = args[1] + QStringLiteral("/hicolor/");
    const QString name = args[2];
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int side = args[i].toInt(&ok);
        // Refused: anything that is not a whole number, or is below 1 or above 1024.
        if (!ok || side < 1 || side > 1024) {
            fail(QStringLiteral("not a size: ") + args[i]);
            return EXIT_FAILURE;
        }
        // For a side of 48, gives OUTPUT_FOLDER/hicolor/48x48/apps/ICON_NAME.png.
        const QString file = root + QStringLiteral("%1x%1/apps/").arg(side) + name + ".png";
        if (!writePng(file, side))
            return EXIT_FAILURE;
    }
    // Reached only once every PNG is written; the scalable icon comes last.
    return writeSvg(root + QStringLiteral("scalable/apps/") + name + ".svg") ? EXIT_SUCCESS
                                                                             : EXIT_FAILURE;
}
