// The candidate list at scale: 200,000 paths inserted at the top one by one, then sorted,
// checked and inverted; with and without the window's view attached.
#include "filelist/FileListModel.h"

#include <QApplication>
#include <QTreeView>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>

using korvalin::FileListModel;

namespace {

constexpr int kEntries = 200000;

// Paths like a web site tree, in the scattered order a folder walk yields.
const QStringList& samplePaths() {
    static const QStringList paths = [] {
        QStringList list;
        list.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i)
            list << QStringLiteral("/srv/www/kunden/site%1/Bereich%2/unterseiten/Seite-%3.html")
                        .arg(i % 97)
                        .arg(i % 13)
                        .arg(i, 6, 10, QLatin1Char('0'));
        std::mt19937 random(42);
        std::shuffle(list.begin(), list.end(), random);
        return list;
    }();
    return paths;
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

// A drop builds every path anew; a shared copy would hide the memory the list holds.
QString freshCopy(const QString& path) {
    return QString(path.constData(), path.size());
}

void fill(FileListModel& model) {
    for (const QString& path : samplePaths())
        model.insertCheckedAtTop(freshCopy(path));
}

void BM_InsertAtTop(benchmark::State& state) {
    samplePaths();
    for (auto _ : state) {
        const size_t before = heapInUse();
        FileListModel model;
        fill(model);
        state.counters["list_MB"] = double(heapInUse() - before) / (1024.0 * 1024.0);
        state.PauseTiming();
        model.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertAtTop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertWithDuplicateTest(benchmark::State& state) {
    samplePaths();
    for (auto _ : state) {
        FileListModel model;
        for (const QString& path : samplePaths()) {
            if (!model.containsPath(path))
                model.insertCheckedAtTop(freshCopy(path));
        }
        state.PauseTiming();
        model.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertWithDuplicateTest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort(benchmark::State& state) {
    FileListModel model;
    fill(model);
    for (auto _ : state) {
        model.setSorted(true);
        state.PauseTiming();
        model.setSorted(false);
        model.setSortOrder(model.sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                   : Qt::AscendingOrder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SelectAll(benchmark::State& state) {
    FileListModel model;
    fill(model);
    const auto mode = static_cast<korvalin::ListSelection>(state.range(0));
    for (auto _ : state)
        model.selectAll(mode);
}
BENCHMARK(BM_SelectAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same with the list shown: the view must keep up with one insert at a time while the
// event loop runs every 64th path, as it does while a folder is dropped.
void BM_FillSortInvertShown(benchmark::State& state) {
    samplePaths();
    for (auto _ : state) {
        FileListModel model;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.setModel(&model);
        view.resize(225, 317);
        view.show();
        int n = 0;
        for (const QString& path : samplePaths()) {
            model.insertCheckedAtTop(freshCopy(path));
            if (++n % 64 == 0)
                QCoreApplication::processEvents();
        }
        model.setSorted(true);
        QCoreApplication::processEvents();
        model.selectAll(korvalin::ListSelection::Invert);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FillSortInvertShown)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
