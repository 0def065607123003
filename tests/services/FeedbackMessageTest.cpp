/*
 * Fixes the rules for feedback messages that need neither disk nor network: the exact JSON written
 * and the JSON accepted back, byte counts and the attachment limit in words, reply addresses, the
 * details line and the counting of characters. The tests call free functions directly and share no
 * state beyond a constant id. Most are tables of input and expected result, with values placed on
 * both sides of a boundary.
 */
#include "services/FeedbackMessage.h"

#include <gtest/gtest.h>

namespace {

using namespace services;

const QUuid kId = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

// Fills every field, so comparing a decoded copy covers them all. The text has quotes, a newline
// and a non-ASCII letter to exercise escaping. The image data has an explicit size of 6 because it
// contains a zero byte, at which a plain C string would end; the second file is empty.
FeedbackMessage fullMessage()
{
    return {kId,
            QStringLiteral("The list \"froze\"\nafter a while é"),
            QStringLiteral("me@example.com"),
            FeedbackDetails{QStringLiteral("2.1"), QStringLiteral("210"), QStringLiteral("6.1"),
                            QStringLiteral("ready"), QStringLiteral("PNG"), QStringLiteral("Ctrl+Alt+W")},
            {{QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray("\x89PNG\0\1", 6)},
             {QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QByteArray()}}};
}

TEST(FeedbackMessage, IsWrittenWithItsKeysInOrderAndReadsBackEqual)
{
    const FeedbackMessage message = fullMessage();
    const QByteArray json = encodeFeedbackMessage(message);
    // The id is written in capitals and without braces, although kId was parsed from lower case
    // with braces. The é stays as raw UTF-8, and the six image bytes become eight Base64
    // characters without padding.
    EXPECT_EQ(
        json,
        QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"The list \"froze\"\nafter a while )")
            + QStringLiteral("é").toUtf8()
            + R"(","replyTo":"me@example.com","details":{"version":"2.1","build":"210","os":"6.1",)"
              R"("status":"ready","format":"PNG","shortcut":"Ctrl+Alt+W"},"files":[)"
              R"({"name":"a.png","type":"image/png","data":"iVBORwAB"},{"name":"notes.txt","type":"text/plain","data":""}]})");
    EXPECT_EQ(decodeFeedbackMessage(json), message);

    // Without details the key is left out altogether, not written as null, while empty strings and
    // an empty file list are still written.
    FeedbackMessage bare{kId, QString(), QString(), std::nullopt, {}};
    const QByteArray bareJson = encodeFeedbackMessage(bare);
    EXPECT_EQ(bareJson, R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"","replyTo":"","files":[]})");
    EXPECT_EQ(decodeFeedbackMessage(bareJson), bare);
}

TEST(FeedbackMessage, ReadsKeysInAnyOrderAndRefusesFilesItCannotUse)
{
    struct Case {
        const char* json;
        bool readable;
    };
    // Accepted are an unknown extra key, an id in either case, and details that are absent or
    // null. Refused are an id in braces, a missing key, a value of the wrong type, and details
    // that lack some of their keys. One unusable file, such as one with data "@@" or without a
    // type, makes the whole message unreadable.
    const Case cases[] = {
        {R"({"files":[],"replyTo":"","text":"hi","id":"0f8fad5b-d9cb-469f-a165-70867728950e","extra":1})", true},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":"","details":null,"files":[]})", true},
        {R"({"id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","text":"hi","replyTo":"","files":[]})", false},
        {R"({"id":"not a uuid","text":"hi","replyTo":"","files":[]})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","files":[]})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":""})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":1,"replyTo":"","files":[]})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":"","details":{"version":"1"},"files":[]})",
         false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":"","details":"x","files":[]})", false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":"","files":[{"name":"a","type":"b","data":"@@"}]})",
         false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":"","files":[{"name":"a","data":""}]})",
         false},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"hi","replyTo":"","files":["x"]})", false},
        {R"([1,2])", false},
        {R"({"id":"0F8FAD5B)", false},
    };
    for (const Case& c : cases) {
        const auto message = decodeFeedbackMessage(c.json);
        EXPECT_EQ(message.has_value(), c.readable) << c.json;
        if (message) {
            EXPECT_EQ(message->id, kId) << c.json;
            // One readable case has no details key and the other has null; both must decode to no
            // details.
            EXPECT_FALSE(message->details.has_value()) << c.json;
        }
    }
}

TEST(FeedbackMessage, FormatsByteCountsInDecimalUnits)
{
    // Halves round up, and the decimals grow with the unit: none for KB, up to one for MB, up to
    // two for GB, with trailing zeros dropped. Rounding can carry into the next unit: 999'500
    // would be 1000 KB and so reads 1 MB. By the same rule 15'000'001 reads 15 MB, although it is
    // over the attachment limit.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},
        {999, "999 bytes"},      {1000, "1 KB"},
        {1499, "1 KB"},          {1500, "2 KB"},
        {999'499, "999 KB"},     {999'500, "1 MB"},
        {1'900'000, "1.9 MB"},   {1'949'999, "1.9 MB"},
        {15'000'000, "15 MB"},   {15'000'001, "15 MB"},
        {15'050'000, "15.1 MB"}, {1'250'000'000, "1.25 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatByteCount(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(FeedbackMessage, AttachmentsMustFitIn15MillionBytesTogether)
{
    using Files = std::vector<std::pair<QString, qint64>>;
    struct Case {
        Files files;
        std::optional<qsizetype> index;
        const char* message;
    };
    // The expected index is the first file that is too big alone, which is why huge.zip is named
    // before the larger c.png. If the files are too big only together, it is the largest, and the
    // earlier one on a tie. Exactly 15'000'000 fits; 10'000'000 + 5'000'001 is one byte over, and
    // index 0 is the larger of the two.
    const Case cases[] = {
        {{}, std::nullopt, nullptr},
        {{{QStringLiteral("a.png"), 10'000'000}, {QStringLiteral("b.png"), 5'000'000}}, std::nullopt, nullptr},
        {{{QStringLiteral("a.png"), 10'000'000}, {QStringLiteral("b.png"), 5'000'001}},
         0,
         "Together your files come to 15 MB. Everything you attach has to fit in 15 MB, so remove one of them."},
        {{{QStringLiteral("big.mov"), 15'000'001}},
         0,
         "big.mov is 15 MB. Everything you attach has to fit in 15 MB, so remove it or attach a smaller file."},
        {{{QStringLiteral("a.png"), 8'000'000}, {QStringLiteral("b.png"), 8'000'000}},
         0,
         "Together your files come to 16 MB. Everything you attach has to fit in 15 MB, so remove one of them."},
        {{{QStringLiteral("a.png"), 100},
          {QStringLiteral("b.png"), 9'000'000},
          {QStringLiteral("huge.zip"), 20'000'000},
          {QStringLiteral("c.png"), 30'000'000}},
         2,
         "huge.zip is 20 MB. Everything you attach has to fit in 15 MB, so remove it or attach a smaller file."},
        {{{QStringLiteral("a.png"), 1'000'000},
          {QStringLiteral("b.png"), 9'500'000},
          {QStringLiteral("c.png"), 7'000'000}},
         1,
         "Together your files come to 17.5 MB. Everything you attach has to fit in 15 MB, so remove one of them."},
    };
    for (const Case& c : cases) {
        std::vector<qint64> sizes;
        for (const auto& file : c.files)
            sizes.push_back(file.second);
        EXPECT_EQ(attachmentOverLimit(sizes), c.index) << c.files.size();
        const auto message = attachmentLimitMessage(c.files);
        // A null message in the table stands for no message, compared here as an empty string.
        EXPECT_EQ(message.value_or(QString()), c.message ? QString::fromUtf8(c.message) : QString());
    }
}

TEST(FeedbackMessage, ChecksReplyAddresses)
{
    // The longest part allowed before the "@"; a case below adds one more letter and must fail.
    const QString local64 = QString(64, QLatin1Char('a'));
    // Four labels and ".com": 252 characters.
    const QString longDomain = QString(63, QLatin1Char('d')) + QLatin1Char('.') + QString(63, QLatin1Char('e'))
                               + QLatin1Char('.') + QString(63, QLatin1Char('f')) + QLatin1Char('.')
                               + QString(56, QLatin1Char('g')) + QStringLiteral(".com");
    // The two length cases rest on this sum: "a@" makes 2 + 252 = 254 and passes, "ab@" makes 255
    // and fails.
    ASSERT_EQ(longDomain.size(), 252);
    // A trailing newline has its own case because a pattern that ends in "$" can match just before
    // it. The Bcc case shows that an address cannot bring a further mail header with it.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("me@example.com"), true},
        {QStringLiteral("first.last+tag!#$%&'*/=?^_`{|}~-@sub.example-1.org"), true},
        {local64 + QStringLiteral("@example.com"), true},
        {local64 + QStringLiteral("a@example.com"), false},
        {QStringLiteral("me@localhost"), false},
        {QStringLiteral("me @example.com"), false},
        {QStringLiteral("me@-example.com"), false},
        {QStringLiteral("me@example-.com"), false},
        {QStringLiteral("me@exa_mple.com"), false},
        {QStringLiteral("mé@example.com"), false},
        {QStringLiteral("me@example.com\n"), false},
        {QStringLiteral("me@example.com\nBcc: x@y.z"), false},
        {QStringLiteral("@example.com"), false},
        {QStringLiteral("a@") + longDomain, true},   // 254 characters
        {QStringLiteral("ab@") + longDomain, false}, // 255 characters, still matching the pattern
    };
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(isValidReplyAddress(address), valid) << address.toStdString();
}

TEST(FeedbackMessage, DetailsLineLeavesOutEmptyPartsAndVersionTextLeavesOutPatchZero)
{
    FeedbackDetails details{QStringLiteral("2.1"),   QStringLiteral("210"), QStringLiteral("14.5"),
                            QStringLiteral("ready"), QStringLiteral("PNG"), QString()};
    EXPECT_EQ(macDetailsLine(details), QStringLiteral("Linux 14.5 · Quillbox 2.1 (210) · ready · PNG"));
    details.shortcut = QStringLiteral("Ctrl + Alt + W");
    // With the status gone and a shortcut present, the separators must close up and leave no empty
    // slot between them.
    details.status.clear();
    EXPECT_EQ(macDetailsLine(details), QStringLiteral("Linux 14.5 · Quillbox 2.1 (210) · PNG · Ctrl + Alt + W"));

    // A zero is dropped only in the third place: 14.5.0 becomes 14.5, while 15.0.1 keeps its
    // middle zero.
    EXPECT_EQ(osVersionText(14, 5, 0), QStringLiteral("14.5"));
    EXPECT_EQ(osVersionText(15, 0, 1), QStringLiteral("15.0.1"));
    EXPECT_EQ(osVersionText(6, 1, 12), QStringLiteral("6.1.12"));
}

TEST(FeedbackMessage, CountsUserPerceivedCharacters)
{
    // The letter and its combining accent are two code units but one character. The thumb with its
    // skin tone takes four code units and also counts once, so with the "a" the result is 2.
    EXPECT_EQ(graphemeCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("👍🏽a")), 2);
    EXPECT_EQ(graphemeCount(QString()), 0);
}

} // namespace
