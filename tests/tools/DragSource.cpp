// A drag source for the test that drags files between two programs: a small window that,
// when dragged from, offers its command-line paths as local-file URLs, as file managers do.
// Prints "ready: X Y" (its middle on the screen) once shown, and "dropped: ACTION" after a drag.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> urls) : QLabel(QStringLiteral("Dateien")), urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("Drag source"));
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || dragging_ ||
            (event->position().toPoint() - pressedAt_).manhattanLength() <
                QApplication::startDragDistance())
            return;
        dragging_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("dropped: %d\n", int(action));
        std::fflush(stdout);
        dragging_ = false;
    }

private:
    QList<QUrl> urls_;
    QPoint pressedAt_;
    bool dragging_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    Source source(urls);
    source.setGeometry(40, 40, 160, 120);
    source.show();
    QMetaObject::invokeMethod(
        &source,
        [&source] {
            const QPoint middle = source.mapToGlobal(source.rect().center());
            std::printf("ready: %d %d\n", middle.x(), middle.y());
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    return QApplication::exec();
}
