/*
 * Feeds raw property bytes to the X11 text decoders and compares the resulting strings. The larger
 * table drives decodeCompoundText() through switches of character set, embedded segments, and
 * input that is unknown or cut short. The second test checks that decodeText() picks the decoding
 * from the given encoding.
 */
#include "PropertyBytes.h"

#include "platform/x11/TextProperty.h"

#include <gtest/gtest.h>

using namespace platform::x11;

TEST(WindowTextRules, CompoundTextFollowsItsDesignations)
{
    // An extended segment gives its length in two bytes, each with 128 added: 80 8c means 0 * 128
    // + 12, which is the ten characters of iso8859-15, the 02 and one byte of text. In the unknown
    // encoding 80 87 means 7, so "foo-0", 02 and "A" are swallowed and the "x" behind them
    // survives.
    struct Case {
        const char* name;
        // Some literals are split in two because a hex escape takes in every hex digit that
        // follows: "\xa4" and "5" written together would be one escape.
        QByteArray in;
        // U+FFFD stands for what can't be decoded: one for each of the two bytes in an unknown
        // set, one for a whole unknown segment, and one for half a character. An escape that is
        // cut short leaves nothing.
        QString out;
    } cases[] = {
        {"ASCII", BYTES("Hello"), QStringLiteral("Hello")},
        {"Latin-1 in the right half from the start", BYTES("caf\xe9"), QStringLiteral("caf\u00e9")},
        {"as xterm writes Cyrillic, the euro sign and Latin-1",
         BYTES("\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \x1b-b\xa4"
               "5 caf\x1b-A\xe9"),
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac5 caf\u00e9")},
        {"Greek", BYTES("\x1b-F\xc1\xe8\xde\xed\xe1"), QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1")},
        {"a UTF-8 segment and its return", BYTES("a\x1b%G\xe2\x82\xac\xf0\x9f\x98\x80\x1b%@b"),
         QStringLiteral("a\u20ac\U0001F600b")},
        {"a UTF-8 segment to the end", BYTES("\x1b%G\xd0\x96"), QStringLiteral("\u0416")},
        {"an extended segment that names its encoding", BYTES("\x1b%/1\x80\x8ciso8859-15\x02\xa4"),
         QStringLiteral("\u20ac")},
        {"an extended segment of an encoding we do not take",
         BYTES("\x1b%/1\x80\x87"
               "foo-0\x02"
               "Ax"),
         QStringLiteral("\ufffdx")},
        {"Japanese in the right half", BYTES("\x1b$)B\xc6\xfc\xcb\xdc"), QStringLiteral("\u65e5\u672c")},
        {"Japanese in the left half, then ASCII again", BYTES("\x1b$(BF|K\\\x1b(B!"), QStringLiteral("\u65e5\u672c!")},
        {"JIS Roman", BYTES("\x1b(J\\~"), QStringLiteral("\u00a5\u203e")},
        {"half-width katakana", BYTES("\x1b)I\xb1"), QStringLiteral("\uff71")},
        {"a set we do not know", BYTES("\x1b-Z\xa1\xa2"), QStringLiteral("\ufffd\ufffd")},
        {"half a double-byte character", BYTES("\x1b$)B\xc6"), QStringLiteral("\ufffd")},
        {"direction marks and controls go, tab and newline stay",
         BYTES("\x9b"
               "1]ab\x1b[2]\x9b]\x01\tc\n"),
         QStringLiteral("ab\tc\n")},
        {"an escape cut short", BYTES("ab\x1b-"), QStringLiteral("ab")},
        {"an escape at the end", BYTES("ab\x1b"), QStringLiteral("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeCompoundText(c.in), c.out) << c.name;
}

TEST(WindowTextRules, TextPropertiesAreReadInTheEncodingOfTheirType)
{
    EXPECT_EQ(decodeText(BYTES("caf\xe9 se\xf1or"), TextEncoding::latin1), QStringLiteral("caf\u00e9 se\u00f1or"));
    EXPECT_EQ(decodeText(BYTES("caf\xc3\xa9"), TextEncoding::utf8), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(decodeText(BYTES("\x1b-L\xbf"), TextEncoding::compoundText), QStringLiteral("\u041f"));
    EXPECT_EQ(decodeText(BYTES("first\0second"), TextEncoding::latin1), QStringLiteral("first"))
        << "only the first item of a list";
}
