/*
 * Checks FileListModel from two sides. The program side (count, text, isChecked) sees every entry
 * at once, while the Qt side (rowCount, index, data) sees entries added at the top only once
 * publishPending runs or the event loop delivers the announcement. QAbstractItemModelTester in
 * Fatal mode checks that the model's Qt signals stay consistent throughout. The helpers read each
 * side so tests can compare them. Other tests cover exact path lookup, the bulk check modes,
 * case-insensitive sorting that keeps checks and persistent indexes, and clearing that keeps the
 * sort state.
 */
#include "filelist/FileListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using korvalin::FileListModel;
using korvalin::ListSelection;

namespace {

QStringList texts(const FileListModel& model) {
    QStringList list;
    for (int row = 0; row < model.count(); ++row)
        list << model.text(row);
    return list;
}

QList<bool> checks(const FileListModel& model) {
    QList<bool> list;
    for (int row = 0; row < model.count(); ++row)
        list << model.isChecked(row);
    return list;
}

// What a view sees through the Qt model interface.
QStringList shown(const FileListModel& model) {
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row).data().toString();
    return list;
}

// Each path goes to the top, so with sorting off the list ends up in reverse order of arrival.
void insertAll(FileListModel& model, const QStringList& paths) {
    for (const QString& path : paths)
        model.insertCheckedAtTop(path);
}

} // namespace

TEST(FileListModel, InsertsCheckedAtTheTop) {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    insertAll(model, {"/a/eins.htm", "/a/zwei.htm", "/a/drei.htm"});
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(texts(model), (QStringList{"/a/drei.htm", "/a/zwei.htm", "/a/eins.htm"}));
    EXPECT_EQ(checks(model), (QList<bool>{true, true, true}));
    model.publishPending();
    EXPECT_EQ(shown(model), texts(model));
    EXPECT_EQ(model.index(0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Dateiname mit Pfad");
}

// After the first batch is published, the next three wait. viewRow maps a program row to a view
// row: rows 0 to 2 are not shown yet (-1), and program row 3, "/c", is view row 0. Program row 4,
// "/b", changes at view row 1. qWaitFor waits up to 2000 ms, and each batch raises exactly one
// rowsInserted.
TEST(FileListModel, ViewsLearnOfTopInsertionsInBatches) {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    insertAll(model, {"/b", "/c"});
    model.publishPending();
    insertAll(model, {"/d", "/e", "/f"});
    // The program sees every entry at once; a view sees the last three only when announced.
    EXPECT_EQ(model.count(), 5);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(shown(model), (QStringList{"/c", "/b"}));
    EXPECT_EQ(model.viewRow(0), -1);
    EXPECT_EQ(model.viewRow(3), 0);
    // A check change of an entry that a view shows reaches it at its view row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setChecked(4, false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The announcement comes by itself once the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 5; }, 2000));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(shown(model), (QStringList{"/f", "/e", "/d", "/c", "/b"}));
}

// Paths that differ in letter case name different files.
TEST(FileListModel, ContainsComparesPathsExactly) {
    FileListModel model;
    insertAll(model, {"/Web/Über/Seite.HTM", "/web/ŠKODA.html", "/web/a.htm"});
    const struct {
        const char* path;
        bool contained;
    } rows[] = {{"/Web/Über/Seite.HTM", true},
                {"/web/über/seite.htm", false},
                {"/WEB/ÜBER/SEITE.htm", false},
                {"/web/škoda.HTML", false},
                {"/web/ŠKODA.html", true},
                {"/web/a.htm ", false},
                {"/web/a.ht", false},
                {"/web/b.htm", false},
                {"", false}};
    // The match is exact: a change of case, a trailing blank or a shorter extension each fail, and
    // so does the empty path.
    for (const auto& row : rows)
        EXPECT_EQ(model.containsPath(QString::fromUtf8(row.path)), row.contained) << row.path;
    // The test and the insertion in one step.
    EXPECT_FALSE(model.insertUnlessPresent("/web/a.htm"));
    // insertUnlessPresent returns whether it inserted; "/web/A.htm" differs in case, so it is new.
    EXPECT_TRUE(model.insertUnlessPresent("/web/A.htm"));
    EXPECT_EQ(model.count(), 4);
    model.clear();
    EXPECT_FALSE(model.containsPath("/web/a.htm"));
}

TEST(FileListModel, SelectAllModes) {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Modes are given as plain integers: 0 unchecks all, 1 checks all, 2 inverts, and 3, -1 and
    // 32767 leave the checks as they were. Every mode does nothing on an empty list.
    for (int mode : {0, 1, 2, 3, -1})
        model.selectAll(static_cast<ListSelection>(mode)); // nothing to do on an empty list
    insertAll(model, {"/1", "/2", "/3"});
    model.setChecked(1, false);
    const QList<bool> start{true, false, true};
    const struct {
        int mode;
        QList<bool> after;
    } rows[] = {{0, {false, false, false}},
                {1, {true, true, true}},
                {2, {false, true, false}},
                {3, start},
                {-1, start},
                {32767, start}};
    for (const auto& row : rows) {
        for (int i = 0; i < 3; ++i)
            model.setChecked(i, start[i]);
        model.selectAll(static_cast<ListSelection>(row.mode));
        EXPECT_EQ(checks(model), row.after) << "mode " << row.mode;
    }
    model.selectAll(ListSelection::Invert);
    model.selectAll(ListSelection::Invert);
    EXPECT_EQ(checks(model), start);
}

// Sorting ignores case, so "/A/Alpha.htm" comes before "/a/beta.htm" and "/b/apfel.htm" before
// "/b/Zebra.htm". Checks move with their entries, and the persistent index for Zebra follows it
// from row 3 to row 0 in descending order.
TEST(FileListModel, SortingIgnoresCaseAndKeepsChecks) {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    insertAll(model, {"/b/Zebra.htm", "/a/beta.htm", "/A/Alpha.htm", "/b/apfel.htm"});
    model.setChecked(model.count() - 1, false); // "/b/Zebra.htm"
    model.setChecked(1, false);                 // "/A/Alpha.htm"
    model.publishPending();
    const QPersistentModelIndex zebra = model.index(3);
    model.setSorted(true);
    const QStringList ascending{"/A/Alpha.htm", "/a/beta.htm", "/b/apfel.htm", "/b/Zebra.htm"};
    EXPECT_EQ(texts(model), ascending);
    EXPECT_EQ(shown(model), ascending);
    EXPECT_EQ(checks(model), (QList<bool>{false, true, true, false}));
    EXPECT_EQ(zebra.row(), 3);

    model.setSortOrder(Qt::DescendingOrder);
    EXPECT_EQ(texts(model),
              (QStringList{"/b/Zebra.htm", "/b/apfel.htm", "/a/beta.htm", "/A/Alpha.htm"}));
    EXPECT_EQ(checks(model), (QList<bool>{false, true, true, false}));
    EXPECT_EQ(zebra.row(), 0);

    // While sorting is on, a new entry goes to its place in the order.
    model.insertCheckedAtTop("/B/Mitte.htm");
    // In descending order "/b/mitte" falls between "/b/zebra" and "/b/apfel", so the new entry
    // lands at row 1.
    EXPECT_EQ(texts(model).indexOf("/B/Mitte.htm"), 1);
    // With sorting off, entries stay where they were put.
    model.setSorted(false);
    model.insertCheckedAtTop("/0.htm");
    EXPECT_EQ(model.text(0), "/0.htm");
    // A key of a column that does not exist leaves the order alone.
    model.setSortKey(1);
    model.setSorted(true);
    EXPECT_EQ(model.text(0), "/0.htm");
}

// Paths that differ only in letter case sort next to each other, in the same order however
// they arrived, and a new one finds its place among them.
TEST(FileListModel, PathsEqualButForCaseSortByTheirCharacters) {
    const QStringList ascending{"/a/Index.htm", "/a/index.htm", "/a/INDEX.HTML", "/a/index.html",
                                "/b.htm"};
    for (const QStringList& arrival :
         {ascending, QStringList{"/b.htm", "/a/index.html", "/a/index.htm", "/a/INDEX.HTML",
                                 "/a/Index.htm"}}) {
        FileListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        insertAll(model, arrival);
        model.setSorted(true);
        EXPECT_EQ(texts(model), ascending);
        model.setSortOrder(Qt::DescendingOrder);
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(texts(model), descending);
    }
    FileListModel model;
    insertAll(model, {"/a/index.htm", "/a/INDEX.HTM"});
    model.setSorted(true);
    model.insertCheckedAtTop("/a/Index.htm");
    EXPECT_EQ(texts(model), (QStringList{"/a/INDEX.HTM", "/a/Index.htm", "/a/index.htm"}));
}

// Entries can be checked from a view but not edited: setData accepts the check role and refuses
// the edit role, leaving the text unchanged.
TEST(FileListModel, ChecksFromAViewAndClear) {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    insertAll(model, {"/x", "/y"});
    model.publishPending();
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.isChecked(1));
    EXPECT_FALSE(model.setData(model.index(1), "/z", Qt::EditRole));
    EXPECT_EQ(model.text(1), "/x");

    model.setSorted(true);
    model.setSortOrder(Qt::DescendingOrder);
    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    // Clearing keeps the sort state.
    EXPECT_TRUE(model.sorted());
    EXPECT_EQ(model.sortOrder(), Qt::DescendingOrder);
}
