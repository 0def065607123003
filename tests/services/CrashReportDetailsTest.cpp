/*
 * Checks how a raw crash report is turned into the short record that is stored, shown and sent.
 * The parsing tests build a RawReport, usually typicalReport() with one part altered, pack it to
 * bytes and hand those to CrashDetails::parse(), through parsed() where a record must come out.
 * The filter for system libraries is also tested directly through isSystemImagePath(). The
 * remaining tests start from sample() or literal JSON and cover the way onward: toJson(),
 * fromJson() and summaryText(). Parsing and storing share one limit, maxRecordBytes, because a
 * record that is written must also read back.
 */
#include "RawCrashReport.h"

#include "services/CrashReportDetails.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using crashtest::mainBase;
using crashtest::RawReport;
using crashtest::RawThread;
using services::CrashDetails;

// Unwraps a parse that is expected to succeed. A refusal is recorded as a test failure with the
// parser's message, and an empty record is returned so that the caller can go on. ASSERT_TRUE
// cannot stand here, since it needs a function that returns void.
CrashDetails parsed(const RawReport& report)
{
    auto details = CrashDetails::parse(report.pack());
    EXPECT_TRUE(details.hasValue()) << (details ? "" : details.error().toStdString());
    return details ? details.value() : CrashDetails{};
}

TEST(CrashDetails, TakesTheRecordFromTheCrashedThreadAndNamesItByTheReportsDigest)
{
    const RawReport report = crashtest::typicalReport();
    const CrashDetails details = parsed(report);
    const QByteArray digest = QCryptographicHash::hash(report.pack(), QCryptographicHash::Sha256);
    // The id is the first 16 of the digest's 32 bytes, written as hex with two characters a byte,
    // hence the 32 characters below.
    EXPECT_EQ(details.id, QString::fromLatin1(digest.left(16).toHex()));
    EXPECT_EQ(details.id.size(), 32);
    EXPECT_EQ(details.version, QStringLiteral("1.2.0"));
    EXPECT_EQ(details.build, QStringLiteral("42"));
    EXPECT_EQ(details.os, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(details.signal, QStringLiteral("SIGSEGV"));
    EXPECT_EQ(details.binary, QStringLiteral("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"));
    // Offsets count from the start of the image, not of the address space: 6699 is 0x1a2b past
    // mainBase. A frame in the executable carries the same build-id as the record's binary field.
    const std::vector<CrashDetails::Frame> frames{
        {QStringLiteral("Quillbox"), details.binary, 6699},
        {QStringLiteral("libc.so.6"), QStringLiteral("c0ffee01"), 0x200},
    };
    EXPECT_EQ(details.frames, frames);
    // The id depends on the report's bytes alone, so parsing them again must not give the report a
    // new name.
    EXPECT_EQ(parsed(report).id, details.id);
}

TEST(CrashDetails, KeepsOnlyFramesInOurExecutableOrInSystemLibrariesWithABuildId)
{
    struct Case {
        const char* name;
        quint64 address;
        std::optional<CrashDetails::Frame> kept;
    };
    // Each address falls in a different image or in none. The libc case lies 0x10 past
    // 0x7f0000000000 and so keeps offset 0x10. The last case pins the end of the range as
    // exclusive: mainBase + 0x100000 no longer belongs to the executable.
    const Case cases[] = {
        {"our executable", mainBase + 0x1a2b,
         CrashDetails::Frame{QStringLiteral("Quillbox"), QStringLiteral("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"),
                             0x1a2b}},
        {"libc under /usr/lib", 0x7f0000000010,
         CrashDetails::Frame{QStringLiteral("libc.so.6"), QStringLiteral("c0ffee01"), 0x10}},
        {"a library under /opt", 0x7f1000000010, std::nullopt},
        {"a system library without a build-id", 0x7f2000000010, std::nullopt},
        {"an address in no image", 0x1000, std::nullopt},
        {"just past the executable's end", mainBase + 0x100000, std::nullopt},
    };
    for (const Case& c : cases) {
        RawReport report = crashtest::typicalReport();
        // One crashed thread with one address replaces the whole thread list, so the record holds
        // either that frame or none.
        report.threads = {{true, {c.address}}};
        const CrashDetails details = parsed(report);
        if (c.kept) {
            ASSERT_EQ(details.frames.size(), 1u) << c.name;
            EXPECT_EQ(details.frames[0], *c.kept) << c.name;
        } else {
            EXPECT_TRUE(details.frames.empty()) << c.name;
        }
    }
}

TEST(CrashDetails, NamesSystemImagesOnlyUnderTheSystemsLibraryFolders)
{
    // The folder decides, not the file name: /usr/local/lib is refused although it lies under
    // /usr. The comparison is case-sensitive, and linux-vdso.so.1 has no folder at all.
    const std::pair<const char*, bool> paths[] = {
        {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6", true},
        {"/lib/x86_64-linux-gnu/libc.so.6", true},
        {"/lib64/ld-linux-x86-64.so.2", true},
        {"/usr/lib64/libm.so.6", true},
        {"/usr/local/lib/libfoo.so", false},
        {"/home/user/.local/lib/libbar.so", false},
        {"/USR/LIB/libc.so.6", false},
        {"linux-vdso.so.1", false},
    };
    for (const auto& [path, system] : paths)
        EXPECT_EQ(services::isSystemImagePath(QString::fromLatin1(path)), system) << path;
}

TEST(CrashDetails, KeepsThirtyTwoFramesCountedAfterTheFilter)
{
    RawReport report = crashtest::typicalReport();
    RawThread thread{true, {}};
    // Every fifth address, starting with i = 0, lies in the library under /opt that the filter
    // drops. Of each five frames four stay, so 32 kept frames take eight groups and end at i = 39.
    // Cutting to 32 before filtering would leave only 25.
    for (quint64 i = 0; i < 50; ++i)
        thread.frames.push_back(i % 5 == 0 ? 0x7f1000000000 + i : mainBase + i);
    report.threads = {thread};
    const CrashDetails details = parsed(report);
    ASSERT_EQ(details.frames.size(), 32u);
    // 40 frames remain; the first 32 of them run up to offset 39.
    EXPECT_EQ(details.frames.front().offset, 1u);
    EXPECT_EQ(details.frames.back().offset, 39u);
}

TEST(CrashDetails, ARecordOverTheSizeTheStoreReadsLosesFramesFromItsEnd)
{
    // Frames in a system library whose file name is 60,000 characters: 32 of them would make a
    // record of nearly 2 MB from a raw report of a few dozen KB.
    RawReport report = crashtest::typicalReport();
    // The path lies under /usr/lib and the image gets a build-id, so the filter keeps these frames
    // and only the size of the record can remove them.
    const std::string longName = "/usr/lib/" + std::string(60000, 'a') + ".so";
    report.images.push_back({longName, QByteArray::fromHex("c0ffee02"), 0x7f3000000000, 0x10000});
    RawThread thread{true, {}};
    for (quint64 i = 0; i < 40; ++i)
        thread.frames.push_back(0x7f3000000000 + i);
    report.threads = {thread};
    const CrashDetails details = parsed(report);
    EXPECT_LE(details.toJson().size(), CrashDetails::maxRecordBytes);
    // Fewer than 32 frames shows that the byte limit did the cutting and not the frame limit; more
    // than 10 shows that it does not throw away far more than it has to.
    ASSERT_GT(details.frames.size(), 10u);
    EXPECT_LT(details.frames.size(), 32u);
    EXPECT_EQ(details.frames.front().offset, 0u) << "the first frames stay";
    // Frame i has offset i, so a last offset of size - 1 means that nothing was taken from the
    // middle. If 15 frames stay, they are offsets 0 to 14.
    EXPECT_EQ(details.frames.back().offset, details.frames.size() - 1);
    EXPECT_TRUE(CrashDetails::fromJson(details.toJson())) << "what is stored reads back";

    RawReport wordy = crashtest::typicalReport();
    // The system's name alone is a byte over the limit, so dropping every frame cannot help. The
    // report is refused and the text is not shortened.
    wordy.os = std::string(CrashDetails::maxRecordBytes + 1, 'x');
    EXPECT_FALSE(CrashDetails::parse(wordy.pack()).hasValue()) << "no frames to drop: the texts alone are too long";
}

TEST(CrashDetails, FindsTheMainImageByTheProcessPathOrByTheProgramsName)
{
    RawReport byName = crashtest::typicalReport();
    // The process path now matches no image, which leaves the file name. It is lower case here,
    // yet the frame is still labelled Quillbox.
    byName.processPath = "/tmp/.mount_x/elsewhere";
    byName.images[0].path = "/opt/quillbox/bin/quillbox";
    EXPECT_EQ(parsed(byName).frames.front().image, QStringLiteral("Quillbox"));

    RawReport noPaths = crashtest::typicalReport();
    // With neither a process path nor a path on the first image, that image must still be
    // recognised, as its build-id shows.
    noPaths.processPath.reset();
    noPaths.images[0].path.reset();
    EXPECT_EQ(parsed(noPaths).binary, QStringLiteral("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"));

    RawReport noVersion = crashtest::typicalReport();
    // A missing version is replaced by a word, while a missing build, system or signal makes
    // parse() refuse the report.
    noVersion.version.reset();
    EXPECT_EQ(parsed(noVersion).version, QStringLiteral("unknown"));

    RawReport noCrashedThread = crashtest::typicalReport();
    // Threads without a crashed one among them give a valid record with no frames. An empty thread
    // list is refused instead.
    noCrashedThread.threads = {{false, {mainBase + 1}}};
    EXPECT_TRUE(parsed(noCrashedThread).frames.empty());
}

TEST(CrashDetails, RefusesReportsItCannotStandBehind)
{
    struct Case {
        const char* name;
        QByteArray raw;
    };
    // Applies one change to a fresh typical report and packs it, so each refusal can be traced to
    // that change alone.
    const auto changed = [](auto change) {
        RawReport report = crashtest::typicalReport();
        change(report);
        return report.pack();
    };
    RawReport manyThreads = crashtest::typicalReport();
    manyThreads.threads.resize(5000);
    // The first six cases are well-formed reports that lack something the record needs. The others
    // test limits and encoding: too many threads, bytes that are no report, a report missing its
    // last 3 bytes, and one byte more than maxRawBytes.
    const Case cases[] = {
        {"no image is the executable", changed([](RawReport& r) { r.images.erase(r.images.begin()); })},
        {"the executable has no build-id", changed([](RawReport& r) { r.images[0].buildId.clear(); })},
        {"no build", changed([](RawReport& r) { r.build.reset(); })},
        {"no system", changed([](RawReport& r) { r.os.reset(); })},
        {"no signal", changed([](RawReport& r) { r.signal.reset(); })},
        {"no threads", changed([](RawReport& r) { r.threads.clear(); })},
        {"more threads than any process of ours", manyThreads.pack()},
        {"not a report", QByteArray("\xff\xff\xff\xff garbage", 13)},
        {"cut short", crashtest::typicalReport().pack().chopped(3)},
        {"far too large", QByteArray(CrashDetails::maxRawBytes + 1, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(CrashDetails::parse(c.raw).hasValue()) << c.name;
}

CrashDetails sample()
{
    return {QStringLiteral("0123456789abcdef0123456789abcdef"),
            QStringLiteral("1.2.0"),
            QStringLiteral("42"),
            QStringLiteral("Debian 12"),
            QStringLiteral("SIGSEGV"),
            QStringLiteral("ab12"),
            {{QStringLiteral("Quillbox"), QStringLiteral("ab12"), 6699},
             {QStringLiteral("libc.so.6"), QStringLiteral("c0"), 0}}};
}

TEST(CrashDetails, WritesCompactJsonInTheRecordsKeyOrderAndReadsItBack)
{
    const CrashDetails details = sample();
    // Compares whole bytes, so a changed key order or added white space fails. The second frame's
    // offset of 0 has to be written out like any other.
    EXPECT_EQ(
        details.toJson(),
        QByteArray(R"({"id":"0123456789abcdef0123456789abcdef","version":"1.2.0","build":"42","os":"Debian 12",)"
                   R"("signal":"SIGSEGV","binary":"ab12","frames":[{"image":"Quillbox","uuid":"ab12","offset":6699},)"
                   R"({"image":"libc.so.6","uuid":"c0","offset":0}]})"));
    EXPECT_EQ(CrashDetails::fromJson(details.toJson()), details);
    CrashDetails large = details;
    // Too large for a double to hold exactly: near this value doubles are 1024 apart, and it would
    // come back as 0x7fffffffffff1400. Offsets must therefore stay integers through the JSON.
    large.frames[0].offset = 0x7fffffffffff1234;
    EXPECT_EQ(CrashDetails::fromJson(large.toJson()), large);
}

TEST(CrashDetails, ReadsOnlyFilesWithEveryKeyOfItsType)
{
    struct Case {
        const char* name;
        QByteArray json;
        bool readable;
    };
    // Both fragments leave out the binary key, so each case below adds it, omits it or gives it
    // the wrong type.
    const QByteArray frames = R"("frames":[{"uuid":"ab","offset":1,"image":"Quillbox"}])";
    const QByteArray fields = R"("os":"x","signal":"SIGSEGV","build":"1","version":"1","id":"a")";
    // Key order and unknown keys do not matter, but a missing key or a wrong type makes the whole
    // record unreadable. An offset must be a whole number of zero or more.
    const Case cases[] = {
        {"keys in another order, one extra", "{" + frames + "," + fields + R"(,"binary":"ab","extra":true})", true},
        {"no binary", "{" + frames + "," + fields + "}", false},
        {"binary as a number", "{" + frames + "," + fields + R"(,"binary":12})", false},
        {"offset as text", "{" + fields + R"(,"binary":"ab","frames":[{"uuid":"ab","offset":"1","image":"Q"}]})", false},
        {"negative offset", "{" + fields + R"(,"binary":"ab","frames":[{"uuid":"ab","offset":-1,"image":"Q"}]})", false},
        {"fractional offset", "{" + fields + R"(,"binary":"ab","frames":[{"uuid":"ab","offset":1.5,"image":"Q"}]})",
         false},
        {"a frame without its image", "{" + fields + R"(,"binary":"ab","frames":[{"uuid":"ab","offset":1}]})", false},
        {"frames not a list", "{" + fields + R"(,"binary":"ab","frames":{}})", false},
        {"not JSON", "{\"id\":", false},
        {"a list", "[]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashDetails::fromJson(c.json).has_value(), c.readable) << c.name;
}

TEST(CrashDetails, SummarisesEveryFieldThatIsSentOneLineEach)
{
    CrashDetails details = sample();
    // The architecture is passed in by the caller and is not part of the record. Offsets appear in
    // hex here, 6699 as 0x1a2b, although the JSON holds them in decimal.
    EXPECT_EQ(
        details.summaryText(QStringLiteral("x86_64")),
        QStringLiteral("Quillbox 1.2.0 (build 42)\nDebian 12 \u00b7 x86_64\nSIGSEGV\nApp binary: ab12\n"
                       "Report ID: 0123456789abcdef0123456789abcdef\nQuillbox +0x1a2b [ab12]\nlibc.so.6 +0x0 [c0]"));
    // Five fixed lines remain without frames. Four line breaks also show that none trails at the
    // end.
    details.frames.clear();
    EXPECT_EQ(details.summaryText(QStringLiteral("x86_64")).count(QLatin1Char('\n')), 4);
}

} // namespace
