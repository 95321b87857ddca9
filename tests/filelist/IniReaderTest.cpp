// The options file reader: what it returns for the files users write, and that no file,
// however odd, does harm.
#include "filelist/IniReader.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvalin;

namespace {

const QString kDefault = QStringLiteral("htm,html,shtml,asp,php,php3");

// Text as Windows editors save "Unicode": UTF-16 with its byte-order mark.
QByteArray utf16(const char* text, bool bigEndian) {
    QStringEncoder encode(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE,
                          QStringEncoder::Flag::WriteBom);
    return encode(QString::fromUtf8(text));
}

class IniReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString write(const QByteArray& content) {
        const QString path = dir_.filePath("options.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    QString read(const QString& path) {
        return ReadIniString("Include", "Extensions", kDefault, path);
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(IniReader, ValuesOfOrdinaryFiles) {
    const struct {
        const char* name;
        QByteArray content;
        QString value;
    } rows[] = {
        {"the shipped file", "[Include]\nExtensions=htm,html,shtml,asp,php,php3\n", kDefault},
        {"no section", "Extensions=php\n", kDefault},
        {"other section", "[Exclude]\nExtensions=php\n", kDefault},
        {"no key", "[Include]\nOther=php\n", kDefault},
        {"empty value is not the default", "[Include]\nExtensions=\n", ""},
        {"blanks around the value and the =", "[Include]\n  Extensions  =  htm , php  \n",
         "htm , php"},
        {"case of section and key", "[iNcLuDe]\nEXTENSIONS=php\n", "php"},
        {"blanks inside the brackets", "[ Include ]\nExtensions=php\n", "php"},
        {"first key wins", "[Include]\nExtensions=php\nExtensions=htm\n", "php"},
        {"first section wins", "[Include]\nExtensions=php\n[include]\nExtensions=htm\n", "php"},
        {"later section when the first lacks the key",
         "[Include]\nOther=1\n[Include]\nExtensions=htm\n", "htm"},
        {"key in another section first", "[A]\nExtensions=x\n[Include]\nExtensions=htm\n", "htm"},
        {"comment lines", "[Include]\n;Extensions=x\n# Extensions=y\nExtensions=htm\n", "htm"},
        {"a semicolon inside the value is no comment",
         "[Include] ; web pages\nExtensions=asp ;php3 ; ; x\n", "asp ;php3 ; ; x"},
        {"indented key after another", "[Include]\nOther=1\n    Extensions=htm\n", "htm"},
        {"tabs inside stay", "[Include]\nExtensions=htm,\thtml\t,php\n", "htm,\thtml\t,php"},
        {"double quotes", "[Include]\nExtensions=\" htm, php \"\n", " htm, php "},
        {"single quotes", "[Include]\nExtensions='htm'\n", "htm"},
        {"unmatched quote kept", "[Include]\nExtensions=\"htm\n", "\"htm"},
        {"CR LF line ends", "[Include]\r\nExtensions=htm,php\r\n", "htm,php"},
        {"no line break at the end", "[Include]\nExtensions=htm", "htm"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[Include]\nExtensions=h\xC3\xA4m\n",
         QString::fromUtf8("häm")},
        {"8-bit text", "[Include]\nExtensions=h\xE4m\n", QString::fromUtf8("häm")},
        {"UTF-16 LE with byte-order mark", utf16("[Include]\r\nExtensions=php\r\n", false), "php"},
        {"UTF-16 BE with byte-order mark", utf16("[Include]\nExtensions=h\u00e4m\n", true),
         QString::fromUtf8("häm")},
        {"empty file", "", kDefault},
    };
    for (const auto& row : rows)
        EXPECT_EQ(read(write(row.content)), row.value) << row.name;
}

TEST_F(IniReader, MissingOrUnreadableFilesGiveTheDefault) {
    EXPECT_EQ(read(dir_.filePath("missing.ini")), kDefault);
    EXPECT_EQ(read(""), kDefault);
    EXPECT_EQ(read(dir_.path()), kDefault); // a folder
    // A FIFO in the file's place must not block the start.
    const QString fifo = dir_.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(read(fifo), kDefault);
    // A regular file whose reading fails (EIO): this process's memory from address 0, never
    // mapped.
    EXPECT_EQ(read("/proc/self/mem"), kDefault);
}

TEST_F(IniReader, LongValuesAreCutToTheBuffer) {
    const QByteArray exact(kIniValueLimit, 'a');
    EXPECT_EQ(read(write("[Include]\nExtensions=" + exact + "\n")).size(), kIniValueLimit);

    // Longer values arrive cut; the lines after them are still read.
    const QByteArray longer = "htm," + QByteArray(100000, 'x');
    const QString path = write("[Include]\nExtensions=" + longer + "\n[Other]\nKey=ok\n");
    EXPECT_EQ(read(path), QString::fromLatin1(longer.left(kIniValueLimit)));
    EXPECT_EQ(ReadIniString("Other", "Key", "", path), "ok");

    // Cut in characters, never inside one: ä is two bytes in UTF-8, the emoji a pair in UTF-16.
    QByteArray umlauts;
    for (int i = 0; i < 40000; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(read(write("[Include]\nExtensions=" + umlauts + "\n")),
              QString(kIniValueLimit, QChar(0xE4)));
    const QByteArray emoji = QByteArray(kIniValueLimit - 1, 'a') + "\xF0\x9F\x98\x80";
    const QString cut = read(write("[Include]\nExtensions=" + emoji + "\n"));
    EXPECT_EQ(cut, QString(kIniValueLimit - 1, u'a'));

    // The tail of an overlong line is dropped whole, never read as a line of its own, wherever
    // the line is cut.
    for (int padding : {(1 << 18) - 2, 1 << 18, (1 << 18) + 1, 1 << 19, 600000}) {
        const QByteArray tail =
            "[Include]\nA=" + QByteArray(padding, 'y') + "Extensions=evil\nB=1\n";
        EXPECT_EQ(read(write(tail)), kDefault) << padding;
    }
}

TEST_F(IniReader, BinaryHugeAndLinelessFilesDoNoHarm) {
    // Zero bytes end a line's text.
    EXPECT_EQ(read(write(QByteArray("[Include]\nExtensions=htm\0garbage\nX=1\n", 36))), "htm");

    QByteArray binary;
    quint32 state = 12345;
    for (int i = 0; i < 1 << 20; ++i) {
        state = state * 1103515245 + 12345;
        binary += char(state >> 24);
    }
    EXPECT_EQ(read(write(binary)), kDefault);
    // After megabytes of binary and a line without end, the key is still found.
    EXPECT_EQ(read(write(binary + QByteArray(8 << 20, 'z') + "\n[Include]\nExtensions=php\n")),
              "php");
    EXPECT_EQ(read(write(QByteArray(16 << 20, '=') + "[Include]")), kDefault);
}
