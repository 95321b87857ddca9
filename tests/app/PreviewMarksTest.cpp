// The preview's inserted and removed text are marked by more than colour, and their colours
// read on the palette's base, light or dark.
#include "app/Form1.h"
#include "dialogs/OccurrenceModel.h"
#include "dialogs/PreviewDialog.h"
#include "dialogs/ReadableColour.h"

#include <QApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QListView>
#include <QTextDocument>

#include "common/QtPrinters.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <map>

using namespace korvalin;

namespace {

// Only six roles are set, so the rest keep the default palette's colours; Base is the background
// the marked text must read on.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor("#2a2e32"));
    dark.setColor(QPalette::WindowText, QColor("#fcfcfc"));
    dark.setColor(QPalette::Base, QColor("#1b1e20"));
    dark.setColor(QPalette::Text, QColor("#fcfcfc"));
    dark.setColor(QPalette::Button, QColor("#31363b"));
    dark.setColor(QPalette::ButtonText, QColor("#fcfcfc"));
    return dark;
}

class PreviewMarksTest : public test::SiteWindowTest {
protected:
    // Resets the application palette after the base teardown, so the dark row's palette does not
    // carry over into later tests.
    void TearDown() override {
        SiteWindowTest::TearDown();
        QApplication::setPalette(QPalette());
    }
};

} // namespace

TEST_F(PreviewMarksTest, StruckThroughAndUnderlinedInReadableColours) {
    const struct {
        const char* name;
        QPalette palette;
    } rows[] = {{"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    files({{"a.htm", "vorher alt nachher"}});
    control<QPlainTextEdit>("SucheText")->setPlainText("alt");
    control<QPlainTextEdit>("ErsetzeText")->setPlainText("neu");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the preview opens, so that its list takes this row's palette.
        QApplication::setPalette(row.palette);
        form_->Vorschau_Click();
        auto* preview = form_->preview();
        ASSERT_NE(preview, nullptr);
        // Waits up to 20 s for both the count and the chosen file's reading to finish, so the list
        // holds its row.
        ASSERT_TRUE(QTest::qWaitFor(
            [preview] { return !preview->computing() && !preview->readingDetail(); }, 20000));
        auto* list = preview->findChild<QListView*>("Fundstellen");
        const QColor base = list->palette().color(QPalette::Base);
        // The contrast below is measured against this base, so it must be the palette's own.
        EXPECT_EQ(base, row.palette.color(QPalette::Base));
        ASSERT_EQ(list->model()->rowCount(), 1);
        QTextDocument painted;
        painted.setHtml(list->model()->index(0, 0).data(OccurrenceModel::kHtmlRole).toString());

        // Keyed by fragment text: this relies on "alt" and "neu" each forming a whole fragment of
        // the first line.
        std::map<QString, QTextCharFormat> formats;
        const QTextBlock line = painted.firstBlock();
        for (auto fragment = line.begin(); !fragment.atEnd(); ++fragment)
            formats[fragment.fragment().text()] = fragment.fragment().charFormat();
        ASSERT_TRUE(formats.count("alt") && formats.count("neu"))
            << painted.toPlainText().toStdString();
        EXPECT_TRUE(formats["alt"].fontStrikeOut());
        EXPECT_TRUE(formats["neu"].fontUnderline());
        for (const char* marked : {"alt", "neu"})
            EXPECT_GE(contrastRatio(formats[marked].foreground().color(), base), 4.5) << marked;
        // Besides strike-through and underline, the two colours must also differ.
        EXPECT_NE(formats["alt"].foreground().color(), formats["neu"].foreground().color());
        // Closed so that the next row's click opens it under that row's palette.
        preview->close();
    }
}
