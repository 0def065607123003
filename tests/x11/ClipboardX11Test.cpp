/*
 * Checks that a picture put on the X11 clipboard reaches other programs byte for byte, and that
 * the clipboard keeps to the selection protocol while it serves them. Two kinds of reader are
 * used: xclip in a separate process, as an ordinary program, and SelectionRequestor, which takes
 * the protocol one step at a time so that a test can stop between steps. The tests share one X
 * server and so one CLIPBOARD selection, which is why each opens a clipboard and fills it before
 * asking for anything. Small data comes back in one property; the fixture near the end makes data
 * too large for that, which goes as an INCR announcement, then pieces, then an empty piece. Waits
 * for another process use QTest::qWaitFor, which keeps this process's events running meanwhile.
 */
#include "SelectionRequestor.h"
#include "capture/EncodedCapture.h"
#include "fakes/FakeClock.h"
#include "platform/x11/X11Clipboard.h"
#include "x11support/SharedXServer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace capture;
using platform::x11::X11Clipboard;

namespace {

// Asks the current owner for TARGETS through xclip, which prints one name to a line. The list is
// sorted so that the owner's own order does not matter. A failed run is recorded by an expectation
// but does not stop the caller, which then sees whatever was printed, possibly an empty list.
QStringList targets(const testsupport::XServer& x)
{
    // Starts as a failure, so a run that leaves it unset does not pass for a success.
    int rc = -1;
    const QByteArray out = x.run(QStringLiteral("xclip"),
                                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                  QStringLiteral("TARGETS"), QStringLiteral("-o")},
                                 &rc);
    EXPECT_EQ(rc, 0);
    QStringList list = QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list.sort();
    return list;
}

// Leaves the exit code to the caller, because an empty result alone does not tell a refused paste
// from an empty picture.
QByteArray pastePng(const testsupport::XServer& x, int* rc = nullptr)
{
    return x.run(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                  QStringLiteral("image/png"), QStringLiteral("-o")},
                 rc);
}

std::unique_ptr<X11Clipboard> openOn(const testsupport::XServer& x)
{
    return X11Clipboard::open(x.display().toLatin1());
}

// Bytes no two positions of which are likely to repeat, so that a piece out of place shows.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// xclip in a process of its own, to run beside others: reading the clipboard's picture into a
// file (a pipe would go at the pace of our own event loop), or taking the clipboard with a text and
// serving it until it is stopped.
class Xclip {
public:
    // The picture is read back with output(), which is complete only once finished() is true.
    static std::unique_ptr<Xclip> paste(const testsupport::XServer& x)
    {
        return std::make_unique<Xclip>(
            x, QStringList{QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")});
    }
    // Without -quiet, xclip moves to the background and the process started here ends at once.
    // With it, the process that holds the selection is the one the destructor kills.
    static std::unique_ptr<Xclip> take(const testsupport::XServer& x, const QByteArray& text)
    {
        return std::make_unique<Xclip>(x, QStringList{QStringLiteral("-i"), QStringLiteral("-quiet")}, text);
    }

    // Runs xclip on the clipboard selection with the further arguments given. A failed start does
    // not throw: the caller has to look at started().
    Xclip(const testsupport::XServer& x, const QStringList& args, const QByteArray& input = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        process_.setProcessEnvironment(env);
        // Goes to a file in dir_, so a large paste cannot stall on a full pipe while this process
        // is busy elsewhere.
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("out")));
        process_.start(QStringLiteral("xclip"),
                       QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard")} + args);
        started_ = process_.waitForStarted();
        if (started_ && !input.isEmpty())
            process_.write(input);
        // xclip -i reads to the end of its input before it takes the selection, so the channel
        // must be closed. QProcess closes it only after the bytes already written have gone out.
        process_.closeWriteChannel();
    }
    ~Xclip()
    {
        // A process serving a text does not end by itself while it owns the selection, so it is
        // killed. Waiting afterwards reaps it before process_ is destroyed.
        process_.kill();
        process_.waitForFinished();
    }
    bool started() const { return started_; }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    QByteArray output() const
    {
        QFile file(dir_.filePath(QStringLiteral("out")));
        // Gives an empty array when the file cannot be opened, which a comparison with a picture
        // that has content then reports.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Means something only after finished(): until the process has ended there is no exit code to
    // judge.
    bool succeeded() const { return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0; }

private:
    // Declared before process_ and so destroyed after it: the directory outlives the process that
    // writes into it.
    QTemporaryDir dir_;
    QProcess process_;
    bool started_ = false;
};

} // namespace

TEST(X11Clipboard, ServesExactlyTheEncodedBytesOfOneType)
{
    ASSERT_NE(testsupport::sharedXServer, nullptr);
    const testsupport::XServer& x = *testsupport::sharedXServer;
    fakes::FakeClock clock;
    QImage picture(320, 200, QImage::Format_ARGB32);
    // Partly transparent, so the encoded picture has an alpha channel to carry too.
    picture.fill(QColor(10, 200, 90, 180));
    auto encoded = EncodedCapture::encodeNow(picture, 2, CaptureFormat::png, clock, {});
    ASSERT_TRUE(encoded.hasValue());

    auto clipboard = openOn(x);
    ASSERT_NE(clipboard, nullptr);
    auto count = EncodedCapture::copyToPasteboard(*encoded, *clipboard);
    ASSERT_TRUE(count.hasValue());
    // The count returned by the copy must be the clipboard's own afterwards; the last line of the
    // test compares with it again to show that being read does not move it.
    EXPECT_EQ(*count, clipboard->changeCount());

    // Besides the protocol's own targets, only the picture's type is offered.
    const QStringList protocol{QStringLiteral("MULTIPLE"), QStringLiteral("SAVE_TARGETS"), QStringLiteral("TARGETS"),
                               QStringLiteral("TIMESTAMP")};
    QStringList offered = targets(x);
    // Asserted before the loop, which only looks for strangers and would pass on an empty list.
    ASSERT_TRUE(offered.contains(QStringLiteral("image/png"))) << offered.join(QLatin1Char(' ')).toStdString();
    for (const QString& t : offered)
        EXPECT_TRUE(t == QStringLiteral("image/png") || protocol.contains(t)) << t.toStdString();

    // Pasting must not use the data up: the second and third reads have to give the same bytes as
    // the first.
    for (int paste = 0; paste < 3; ++paste) {
        int rc = -1;
        const QByteArray bytes = pastePng(x, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(bytes, encoded->data) << "paste " << paste;
    }
    EXPECT_EQ(clipboard->changeCount(), *count);
}

TEST(X11Clipboard, AnotherOwnerMovesTheChangeCountOnce)
{
    const testsupport::XServer& x = *testsupport::sharedXServer;
    auto clipboard = openOn(x);
    ASSERT_NE(clipboard, nullptr);
    // These bytes are no real JPEG. The type offered has to come from the format named beside
    // them.
    const EncodedCapture capture{QByteArray(64, 'j'), CaptureFormat::jpeg, {}};
    auto count = EncodedCapture::copyToPasteboard(capture, *clipboard);
    ASSERT_TRUE(count.hasValue());
    // The filter drops the protocol's own targets and leaves the picture types, of which there
    // must be exactly one.
    EXPECT_EQ(targets(x).filter(QStringLiteral("image/")), QStringList{QStringLiteral("image/jpeg")});

    QSignalSpy spy(clipboard.get(), &platform::Clipboard::changeCountChanged);
    auto other = Xclip::take(x, "someone else's text");
    ASSERT_TRUE(other->started());
    // Waits for the first move only. From a count of 5 this ends at 6; a second notice counted by
    // mistake would make it 7, which the exact comparison below catches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->changeCount() > *count; }, 5000));
    // Let any late notices of the same change arrive before counting.
    EXPECT_EQ(x.run(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
              QByteArray("someone else's text"));
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard->changeCount(), *count + 1);
    EXPECT_EQ(spy.count(), 1);
    other.reset();

    // Our own writes and clears are no one else's change: the count moves by our clears alone.
    const qint64 before = clipboard->changeCount();
    ASSERT_TRUE(EncodedCapture::copyToPasteboard(capture, *clipboard).hasValue());
    // The copy clears once before it writes, and this call clears again: from 6 the count goes to
    // 7 and then 8. The write inside the copy adds nothing.
    EXPECT_EQ(clipboard->clearContents(), before + 2);
    // A write reads the server's clock off the same stream of events: the notices of the clear and
    // of the write before it have all been seen once it returns.
    ASSERT_TRUE(clipboard->write(QStringLiteral("image/jpeg"), capture.data));
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard->changeCount(), before + 2);
}

TEST(X11Clipboard, AnswersEachTargetAsTheConventionsSay)
{
    const testsupport::XServer& x = *testsupport::sharedXServer;
    auto clipboard = openOn(x);
    ASSERT_NE(clipboard, nullptr);
    const QByteArray bytes("\x89PNG small enough for one property");
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->write(QStringLiteral("image/png"), bytes));
    SelectionRequestor r(x.display().toLatin1());
    ASSERT_TRUE(r.isConnected());
    // The property on the requestor's window where answers are to land. It is used again for each
    // request, so an answer is read out before the next one is asked for.
    const xcb_atom_t into = r.atom("QB_INTO");

    // The time the clipboard became ours, as it says itself.
    ASSERT_EQ(r.convert(r.atom("TIMESTAMP"), into), into);
    const SelectionRequestor::Property stamp = r.read(into, true);
    ASSERT_EQ(stamp.type, XCB_ATOM_INTEGER);
    // Must hold before the next line, which reads four bytes straight from the buffer.
    ASSERT_EQ(stamp.bytes.size(), 4);
    const xcb_timestamp_t since = *reinterpret_cast<const xcb_timestamp_t*>(stamp.bytes.constData());
    // Zero is XCB_CURRENT_TIME and no real time. It would also make since - 1 wrap round to the
    // largest timestamp, turning the request from before into one from after.
    ASSERT_NE(since, 0u);

    // One request and the answer it should get. For a refused request type and value are not
    // looked at, so the table fills them with zero and nothing.
    struct Case {
        const char* what;
        const char* target;
        xcb_timestamp_t time;
        bool served;
        xcb_atom_t type; // when served
        QByteArray value;
    };
    const xcb_atom_t png = r.atom("image/png");
    // With since at 5000, requests stamped 5000 and 6000 are served and one stamped 4999 is
    // refused, since the selection was not yet ours then. XCB_CURRENT_TIME stands for no
    // particular moment and is served. SAVE_TARGETS succeeds with an empty property of type NULL.
    const Case cases[] = {
        {"the picture, at any time", "image/png", XCB_CURRENT_TIME, true, png, bytes},
        {"the picture, stamped with the time it came", "image/png", since, true, png, bytes},
        {"the picture, stamped later", "image/png", since + 1000, true, png, bytes},
        {"a request from before the picture came", "image/png", since - 1, false, 0, {}},
        {"a type not offered", "text/plain", XCB_CURRENT_TIME, false, 0, {}},
        {"SAVE_TARGETS, which has nothing to do", "SAVE_TARGETS", XCB_CURRENT_TIME, true, r.atom("NULL"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<xcb_atom_t> answer = r.convert(r.atom(c.target), into, c.time);
        // A refusal has to be an answer too: None is expected for it, while silence fails here.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.served ? into : xcb_atom_t(XCB_ATOM_NONE));
        if (!c.served)
            continue;
        const SelectionRequestor::Property p = r.read(into, true);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.bytes, c.value);
    }

    ASSERT_EQ(r.convert(r.atom("TARGETS"), into), into);
    std::vector<uint32_t> offered = r.read32(into);
    // The owner may list its targets in whatever order it likes, so both sides are sorted.
    // Comparing whole vectors also catches a target that is listed twice.
    std::sort(offered.begin(), offered.end());
    std::vector<uint32_t> expected{r.atom("TARGETS"), r.atom("TIMESTAMP"), r.atom("MULTIPLE"), r.atom("SAVE_TARGETS"),
                                   png};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);

    // A client older than the conventions names no property: the answer lands in the target's name.
    EXPECT_EQ(r.convert(png, XCB_ATOM_NONE), png);
    EXPECT_EQ(r.read(png, true).bytes, bytes);

    // Once cleared, the clipboard has no owner to answer at all.
    clipboard->clearContents();
    // With no owner it is the X server itself that answers, naming None as the property.
    EXPECT_EQ(r.convert(png, into), XCB_ATOM_NONE);
}

TEST(X11Clipboard, MultipleConvertsEachPairAndMarksTheOnesItCannot)
{
    const testsupport::XServer& x = *testsupport::sharedXServer;
    auto clipboard = openOn(x);
    ASSERT_NE(clipboard, nullptr);
    const QByteArray bytes(5000, 'p');
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->write(QStringLiteral("image/png"), bytes));
    SelectionRequestor r(x.display().toLatin1());
    ASSERT_TRUE(r.isConnected());

    const xcb_atom_t png = r.atom("image/png"), list = r.atom("QB_LIST"), a = r.atom("QB_A"), b = r.atom("QB_B"),
                     c = r.atom("QB_C"), d = r.atom("QB_D"), e = r.atom("QB_E");
    // Five pairs of a target and the property for its answer. The third asks for a type not
    // offered and the fourth for MULTIPLE inside MULTIPLE. The fifth repeats the picture after
    // those two, to show that a pair that fails does not stop the ones behind it.
    r.write32(list, r.atom("ATOM_PAIR"),
              {png, a, r.atom("TIMESTAMP"), b, r.atom("text/plain"), c, r.atom("MULTIPLE"), d, png, e});
    // The request as a whole succeeds although two of its pairs fail; the failures are told in the
    // list alone.
    ASSERT_EQ(r.convert(r.atom("MULTIPLE"), list), list);

    EXPECT_EQ(r.read(a, true).bytes, bytes);
    EXPECT_EQ(r.read(b, true).type, XCB_ATOM_INTEGER);
    EXPECT_EQ(r.read(e, true).bytes, bytes);
    // Type None means that the property does not exist, so nothing was written for the refused
    // pair.
    EXPECT_EQ(r.read(c, false).type, XCB_ATOM_NONE);
    // The pairs come back with the targets that could not be had, and only those, set to None.
    EXPECT_EQ(r.read32(list),
              (std::vector<uint32_t>{png, a, r.atom("TIMESTAMP"), b, XCB_ATOM_NONE, c, XCB_ATOM_NONE, d, png, e}));

    // MULTIPLE needs a property to find its pairs in.
    EXPECT_EQ(r.convert(r.atom("MULTIPLE"), XCB_ATOM_NONE), XCB_ATOM_NONE);
}

// Pictures larger than one request of the server may carry, which go in pieces.
class X11ClipboardPieces : public testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so the tests can use clipboard_ and
    // picture_ without checking them again.
    void SetUp() override
    {
        server_ = testsupport::sharedXServer;
        clipboard_ = openOn(*server_);
        ASSERT_NE(clipboard_, nullptr);
        // Sized from the server's limit on one request.
        SelectionRequestor probe(display());
        ASSERT_TRUE(probe.isConnected());
        // A piece has to fit into one request together with the request's own header, so it stays
        // below the limit; the next line rules out pieces far smaller than need be. With a limit
        // of 1000000 bytes, sizes from 500001 to 999999 pass.
        ASSERT_LT(clipboard_->chunkSize(), probe.maximumRequestBytes());
        ASSERT_GT(clipboard_->chunkSize(), probe.maximumRequestBytes() / 2);
        // Three and a half chunks, so the last piece is a short one. With chunks of 100000 bytes
        // the picture has 350000 and goes as 100000 three times and then 50000.
        picture_ = noise(qsizetype(clipboard_->chunkSize() * 3 + clipboard_->chunkSize() / 2));
        clipboard_->clearContents();
        ASSERT_TRUE(clipboard_->write(QStringLiteral("image/png"), picture_));
    }
    QByteArray display() const { return server_->display().toLatin1(); }
    // True once the count of transfers has come down to zero, or false after five seconds. It
    // waits because a requestor's last step may still be on its way as an event.
    bool noTransfers()
    {
        return QTest::qWaitFor([&] { return clipboard_->transfersUnderWay() == 0; }, 5000);
    }

    // Not owned: the server is shared with the other tests and outlives the fixture.
    const testsupport::XServer* server_ = nullptr;
    std::unique_ptr<X11Clipboard> clipboard_;
    QByteArray picture_;
};

TEST_F(X11ClipboardPieces, GoToSeveralRequestorsAtOnceWholeAndInOrder)
{
    SelectionRequestor counting(display());
    ASSERT_TRUE(counting.isConnected());
    const xcb_atom_t into = counting.atom("QB_INTO");
    ASSERT_EQ(counting.convert(counting.atom("image/png"), into), into);
    // The announcement gives the size before the first piece.
    EXPECT_EQ(counting.read(into, false).type, counting.atom("INCR"));
    // The read above left the property in place, so its value can be read here: a single 32-bit
    // number, the size of the whole picture.
    EXPECT_EQ(counting.read32(into), std::vector<uint32_t>{uint32_t(picture_.size())});

    // Three more readers start while the first transfer has not begun.
    std::vector<std::unique_ptr<Xclip>> pastes;
    for (int i = 0; i < 3; ++i)
        pastes.push_back(Xclip::paste(*server_));
    int pieces = 0;
    const std::optional<QByteArray> got = counting.receiveIncr(into, &pieces);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == picture_) << got->size() << " bytes of " << picture_.size();
    // Three and a half chunks make four pieces. The empty one that ends the transfer is not among
    // them.
    EXPECT_EQ(pieces, 4);
    for (auto& paste : pastes) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return paste->finished(); }, 20000));
        EXPECT_TRUE(paste->succeeded());
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the pictures.
        EXPECT_TRUE(paste->output() == picture_) << paste->output().size() << " bytes of " << picture_.size();
    }
    EXPECT_TRUE(noTransfers());
}

TEST_F(X11ClipboardPieces, ARequestorGoneHalfWayLeavesNothingBehindAndHoldsUpNoOne)
{
    auto quitter = std::make_unique<SelectionRequestor>(display());
    const xcb_atom_t into = quitter->atom("QB_INTO");
    ASSERT_EQ(quitter->convert(quitter->atom("image/png"), into), into);
    // Under INCR the owner sends the first piece when the requestor deletes the announcement, so
    // this has to be read out before nextPiece() can get anything.
    quitter->read(into, true);
    const auto first = quitter->nextPiece(into);
    ASSERT_TRUE(first.has_value());
    // Compared by the length that came, which leaves the size of a piece to the clipboard.
    EXPECT_EQ(first->bytes, picture_.left(first->bytes.size()));
    // Only one of the four pieces has been taken, so the transfer must still be open.
    EXPECT_EQ(clipboard_->transfersUnderWay(), 1u);

    // Another paste meanwhile is served whole while the first requestor waits.
    auto beside = Xclip::paste(*server_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return beside->finished(); }, 20000));
    EXPECT_TRUE(beside->output() == picture_);

    // Goes away with pieces still to come. The clipboard gets no further deletion from this
    // requestor and has to drop the transfer by itself.
    quitter->vanish();
    EXPECT_TRUE(noTransfers());
    int rc = -1;
    // A fresh paste shows that dropping the transfer did no harm to the picture still on offer.
    EXPECT_TRUE(pastePng(*server_, &rc) == picture_);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(noTransfers());
}

TEST_F(X11ClipboardPieces, ATransferUnderWayRunsToItsEndAfterAnotherProgramTakesTheClipboard)
{
    SelectionRequestor r(display());
    const xcb_atom_t into = r.atom("QB_INTO");
    ASSERT_EQ(r.convert(r.atom("image/png"), into), into);
    ASSERT_EQ(r.read(into, true).type, r.atom("INCR"));
    QByteArray got;
    const auto first = r.nextPiece(into);
    ASSERT_TRUE(first.has_value());
    // Taken while the clipboard is still ours. With chunks of 100000 bytes, the other 250000
    // arrive after the loss and so must come from data the transfer still has.
    got += first->bytes;

    const qint64 before = clipboard_->changeCount();
    // Kept until the end of the test, so the other program owns the clipboard during the whole
    // rest of the transfer.
    auto other = Xclip::take(*server_, "taken");
    ASSERT_TRUE(other->started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard_->changeCount() == before + 1; }, 5000));

    // Ends at the empty piece that closes an INCR transfer. A piece that does not come fails the
    // assertion, so the loop cannot go on for ever.
    for (;;) {
        const auto piece = r.nextPiece(into);
        ASSERT_TRUE(piece.has_value());
        if (piece->bytes.isEmpty())
            break;
        got += piece->bytes;
    }
    EXPECT_TRUE(got == picture_) << got.size() << " bytes of " << picture_.size();
    EXPECT_TRUE(noTransfers());
}
