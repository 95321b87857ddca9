/*
 * Table-driven check of GetField, which returns field n of a text split at a delimiter, counting
 * from 1. A field number past the last field, or 0 and below, yields an empty text.
 */
#include "support/GetField.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <climits>

using namespace korvalin;

// The rows expect an empty delimiter to split "a b" at the blank. Case-insensitive comparison also
// splits at capital letters: "Äpfel und äpfel" split at "ä" gives the fields "", "pfel und " and
// "pfel", so field 2 is "pfel und ".
TEST(GetField, Rows) {
    const struct {
        const char* text;
        int n;
        const char* delimiter;
        Qt::CaseSensitivity compare;
        const char* field;
    } rows[] = {
        {"3780:60:5715:5955", 1, ":", Qt::CaseSensitive, "3780"},
        {"3780:60:5715:5955", 3, ":", Qt::CaseSensitive, "5715"},
        {"3780:60:5715:5955", 4, ":", Qt::CaseSensitive, "5955"},
        {"3780:60:5715:5955", 5, ":", Qt::CaseSensitive, ""},
        {"3780:60:5715:5955", INT_MAX, ":", Qt::CaseSensitive, ""},
        {"", 1, ":", Qt::CaseSensitive, ""},
        {"", 2, ":", Qt::CaseSensitive, ""},
        {"", 1, "", Qt::CaseSensitive, ""},
        {"a b", 2, "", Qt::CaseSensitive, "b"},
        {"a b", 1, "", Qt::CaseSensitive, "a"},
        {"no delimiter", 1, ":", Qt::CaseSensitive, "no delimiter"},
        {"no delimiter", 2, ":", Qt::CaseSensitive, ""},
        // Empty fields count: between two delimiters, before the first, after the last.
        {"a::c", 2, ":", Qt::CaseSensitive, ""},
        {"a::c", 3, ":", Qt::CaseSensitive, "c"},
        {":b", 1, ":", Qt::CaseSensitive, ""},
        {"a:", 2, ":", Qt::CaseSensitive, ""},
        {"a:", 3, ":", Qt::CaseSensitive, ""},
        // A delimiter of several characters, matched whole and not overlapping.
        {"1<>2<>3", 2, "<>", Qt::CaseSensitive, "2"},
        {"1<><>3", 3, "<>", Qt::CaseSensitive, "3"},
        {"aXbxc", 2, "x", Qt::CaseSensitive, "c"},
        {"aXbxc", 2, "x", Qt::CaseInsensitive, "b"},
        {"aXbxc", 3, "x", Qt::CaseInsensitive, "c"},
        {"Äpfel und äpfel", 2, "ä", Qt::CaseInsensitive, "pfel und "},
        // No caller asks for field 0 or below; they are empty.
        {"a:b", 0, ":", Qt::CaseSensitive, ""},
        {"a:b", -1, ":", Qt::CaseSensitive, ""},
        {"a:b", INT_MIN, ":", Qt::CaseSensitive, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetField(QString::fromUtf8(row.text), row.n, QString::fromUtf8(row.delimiter),
                           row.compare),
                  QString::fromUtf8(row.field))
            << "'" << row.text << "' field " << row.n << " at '" << row.delimiter << "'";
}
