/*
 * Runs Preferences against a fake store and a fake login item and checks what it reads, writes and
 * signals. Values that cannot be read fall back one by one, and each assignment is written and
 * published even if it changes nothing. The login setting follows another path: a request goes to
 * the system, and what the system then reports is what gets published. The folder tests open a
 * real QFileDialog; they queue the answer first, because chooseFolder does not return until the
 * dialog has been closed.
 */
#include "prefs/Preferences.h"
#include "capture/SavedCaptureFile.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeLoginItem.h"
#include "platform/StoredKeys.h"
#include "platform/Task.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using capture::CaptureFolder;
using capture::CaptureFormat;
using prefs::NotePosition;
using prefs::Preferences;

namespace {

// A stored object and the settings it must produce; what names the row in a failure message.
struct StoredCase {
    const char* what;
    QJsonObject stored;
    CaptureFormat format;
    bool confirmation;
    bool pasteIntoOrigin;
    NotePosition notePosition;
    CaptureFolder folder;
};

// Answers the next modal folder chooser from inside its event loop.
void answerChooser(std::function<void(QFileDialog&)> answer)
{
    // Has to be called before chooseFolder, whose modal loop then delivers the queued call. The
    // answer runs while the test is still inside chooseFolder, so the callers' lambdas may capture
    // locals by reference.
    platform::postQueued(qApp, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Without a chooser on screen the ASSERT leaves the lambda here, before the pointer is
        // used.
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

} // namespace

TEST(Preferences, ReadsWhatIsStoredAndFallsBackOnAnythingElse)
{
    // Each key falls back on its own: png, confirmation on, no pasting into the origin, notes on
    // the right and no folder. No value is converted on the way: the number 1 does not count as
    // true, "JPEG" is not "jpeg", and a list holding false does not switch confirmation off.
    const StoredCase cases[] = {
        {"first launch", {}, CaptureFormat::png, true, false, NotePosition::right, {}},
        {"typed values",
         {{QStringLiteral("outputFormat"), QStringLiteral("jpeg")},
          {QStringLiteral("confirmation"), false},
          {QStringLiteral("pasteIntoOrigin"), true},
          {QStringLiteral("notePosition"), QStringLiteral("left")},
          {QStringLiteral("outputFolder"), QStringLiteral("/home/someone/Shots")}},
         CaptureFormat::jpeg,
         false,
         true,
         NotePosition::left,
         CaptureFolder{QStringLiteral("/home/someone/Shots")}},
        {"center",
         {{QStringLiteral("notePosition"), QStringLiteral("center")},
          {QStringLiteral("outputFormat"), QStringLiteral("png")}},
         CaptureFormat::png,
         true,
         false,
         NotePosition::center,
         {}},
        {"reading is exact",
         {{QStringLiteral("outputFormat"), QStringLiteral("JPEG")},
          {QStringLiteral("notePosition"), QStringLiteral("middle")}},
         CaptureFormat::png,
         true,
         false,
         NotePosition::right,
         {}},
        {"wrong types read as missing",
         {{QStringLiteral("outputFormat"), 1},
          {QStringLiteral("confirmation"), QStringLiteral("no")},
          {QStringLiteral("pasteIntoOrigin"), 1},
          {QStringLiteral("notePosition"), true},
          {QStringLiteral("outputFolder"), 42}},
         CaptureFormat::png,
         true,
         false,
         NotePosition::right,
         {}},
        {"objects and arrays",
         {{QStringLiteral("outputFormat"), QJsonArray{QStringLiteral("jpeg")}},
          {QStringLiteral("notePosition"), QJsonObject{{QStringLiteral("left"), true}}},
          {QStringLiteral("confirmation"), QJsonArray{false}}},
         CaptureFormat::png,
         true,
         false,
         NotePosition::right,
         {}},
        {"an empty folder path names no folder",
         {{QStringLiteral("outputFolder"), QStringLiteral("")}},
         CaptureFormat::png,
         true,
         false,
         NotePosition::right,
         {}},
    };
    for (const StoredCase& c : cases) {
        // Each row gets its own store, so the write count below belongs to that row alone.
        fakes::FakeDefaults defaults(c.stored);
        fakes::FakeLoginItem login;
        Preferences prefs(defaults, login);
        EXPECT_EQ(prefs.format(), c.format) << c.what;
        EXPECT_EQ(prefs.confirmation(), c.confirmation) << c.what;
        EXPECT_EQ(prefs.pasteIntoOrigin(), c.pasteIntoOrigin) << c.what;
        EXPECT_EQ(prefs.notePosition(), c.notePosition) << c.what;
        EXPECT_EQ(prefs.folder(), c.folder) << c.what;
        // Reading writes nothing, not even the registered default.
        EXPECT_EQ(defaults.writes, 0) << c.what;
        EXPECT_EQ(defaults.storedValues(), c.stored) << c.what;
    }
}

TEST(Preferences, ConfirmationIsARegisteredDefault)
{
    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    // The registered default answers the read with true, while contains reports that nothing is
    // stored under the key. Both together tell a default from a value that was set.
    EXPECT_EQ(defaults.boolValue(platform::stored::confirmation.name), true);
    EXPECT_FALSE(defaults.contains(platform::stored::confirmation.name));
}

TEST(Preferences, EveryAssignmentIsPublishedAndWrittenAlsoWhenUnchanged)
{
    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    QSignalSpy format(&prefs, &Preferences::formatChanged);
    QSignalSpy confirmation(&prefs, &Preferences::confirmationChanged);
    QSignalSpy paste(&prefs, &Preferences::pasteIntoOriginChanged);
    QSignalSpy position(&prefs, &Preferences::notePositionChanged);

    prefs.setFormat(CaptureFormat::jpeg);
    EXPECT_EQ(defaults.stringValue(platform::stored::outputFormat.name), QStringLiteral("jpeg"));
    prefs.setFormat(CaptureFormat::png);
    EXPECT_EQ(defaults.stringValue(platform::stored::outputFormat.name), QStringLiteral("png"));
    prefs.setFormat(CaptureFormat::png);
    // Three assignments, jpeg, png and png again, give three signals; the repeated png is not
    // filtered out.
    EXPECT_EQ(format.count(), 3);
    EXPECT_EQ(format.at(0).at(0).value<CaptureFormat>(), CaptureFormat::jpeg);

    // The unchanged value true is still written out, although it equals the registered default.
    prefs.setConfirmation(true);
    EXPECT_TRUE(defaults.contains(platform::stored::confirmation.name));
    prefs.setConfirmation(false);
    EXPECT_EQ(defaults.boolValue(platform::stored::confirmation.name), false);
    EXPECT_EQ(confirmation.count(), 2);

    prefs.setPasteIntoOrigin(false);
    prefs.setPasteIntoOrigin(true);
    // Looks at the raw stored value, which must be a JSON boolean, since a number under this key
    // would read as missing.
    EXPECT_EQ(defaults.storedValues().value(platform::stored::pasteIntoOrigin.name), QJsonValue(true));
    EXPECT_EQ(paste.count(), 2);

    prefs.setNotePosition(NotePosition::center);
    EXPECT_EQ(defaults.stringValue(platform::stored::notePosition.name), QStringLiteral("center"));
    prefs.setNotePosition(NotePosition::center);
    EXPECT_EQ(position.count(), 2);
    EXPECT_EQ(position.at(1).at(0).value<NotePosition>(), NotePosition::center);

    // Three writes for the format and two each for confirmation, pasting and note position: 3 + 2
    // + 2 + 2 = 9.
    EXPECT_EQ(defaults.writes, 9);

    // What was written reads back the same.
    Preferences again(defaults, login);
    // A second Preferences on the same store must arrive at the values last set, which ties the
    // written spellings to the ones the reader accepts.
    EXPECT_EQ(again.format(), CaptureFormat::png);
    EXPECT_FALSE(again.confirmation());
    EXPECT_TRUE(again.pasteIntoOrigin());
    EXPECT_EQ(again.notePosition(), NotePosition::center);
}

TEST(Preferences, NotePositionRawValues)
{
    // Each position must survive the way to its raw text and back. The literal spellings are
    // checked as well, because they are what ends up in the store and a renamed one would no
    // longer be read.
    for (NotePosition p : prefs::allNotePositions)
        EXPECT_EQ(prefs::notePositionFromRaw(prefs::rawValue(p)), p);
    EXPECT_EQ(prefs::rawValue(NotePosition::left), QStringLiteral("left"));
    EXPECT_EQ(prefs::rawValue(NotePosition::center), QStringLiteral("center"));
    EXPECT_EQ(prefs::rawValue(NotePosition::right), QStringLiteral("right"));
    // Parsing is case-sensitive and reports unknown or missing text as no value; falling back to
    // the right side is left to the caller.
    EXPECT_EQ(prefs::notePositionFromRaw(QStringLiteral("Right")), std::nullopt);
    EXPECT_EQ(prefs::notePositionFromRaw(QString()), std::nullopt);
}

TEST(Preferences, AtLoginFollowsTheSystemsAnswer)
{
    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem login;
    login.enabled = true;
    Preferences prefs(defaults, login);
    EXPECT_TRUE(prefs.atLogin());
    // Taken from the system once, not from the store, where this setting has no key in these
    // tests.
    EXPECT_EQ(login.reads, 1);
    QSignalSpy published(&prefs, &Preferences::atLoginChanged);

    ASSERT_TRUE(prefs.setAtLogin(false).hasValue());
    EXPECT_FALSE(prefs.atLogin());
    EXPECT_EQ(login.requests, std::vector<bool>{false});

    // The system may end in another state than asked for; the published value is the system's.
    login.systemAnswer = false;
    ASSERT_TRUE(prefs.setAtLogin(true).hasValue());
    EXPECT_FALSE(prefs.atLogin());
    ASSERT_EQ(published.count(), 2);
    EXPECT_EQ(published.at(1).at(0).toBool(), false);

    // A change made elsewhere shows only at the next setAtLogin.
    login.systemAnswer.reset();
    login.enabled = true;
    EXPECT_FALSE(prefs.atLogin());
    // One read at the start and one for each of the two successful requests make 3. Calling
    // atLogin adds none, because it returns the value kept from the last read, which is why the
    // change made just above does not show.
    EXPECT_EQ(login.reads, 3);
}

TEST(Preferences, FailedAtLoginKeepsTheValueAndHandsOnTheError)
{
    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    QSignalSpy published(&prefs, &Preferences::atLoginChanged);
    login.failure = platform::LoginItemError{QStringLiteral("Could not write the entry.")};
    auto result = prefs.setAtLogin(true);
    ASSERT_FALSE(result.hasValue());
    // The caller gets the system's own error, unchanged, to show or handle.
    EXPECT_EQ(result.error(), *login.failure);
    EXPECT_FALSE(prefs.atLogin());
    EXPECT_EQ(published.count(), 0);
    // A failed request does not ask the system again, so the count stays at the one read from the
    // start, and nothing is published.
    EXPECT_EQ(login.reads, 1);
}

TEST(Preferences, ChooserOpensOnTheCurrentFolderWithItsPrompt)
{
    // Both directories exist on disk until the test ends, so the dialog can really open in one and
    // move to the other.
    QTemporaryDir current;
    QTemporaryDir other;
    fakes::FakeDefaults defaults({{QStringLiteral("outputFolder"), current.path()}});
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    QSignalSpy published(&prefs, &Preferences::folderChanged);

    answerChooser([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Use Folder"));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly)); // new folders can be made
        // Compared as canonical paths, because a temporary directory may be reached through a
        // symbolic link and then have two spellings.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(current.path()).canonicalPath());
        dialog.setDirectory(other.path());
        // accept is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual, so the file dialog's version still runs.
        static_cast<QDialog&>(dialog).accept(); // QFileDialog's own accept, as its button runs it
    });
    const auto chosen = prefs.chooseFolder();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QDir(*chosen->bookmark).canonicalPath(), QDir(other.path()).canonicalPath());
    // The same folder has to arrive in four places: the return value, the current setting, the
    // store and the signal.
    EXPECT_EQ(prefs.folder(), *chosen);
    EXPECT_EQ(defaults.stringValue(platform::stored::outputFolder.name), chosen->bookmark);
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(published.at(0).at(0).value<CaptureFolder>(), *chosen);
}

TEST(Preferences, CancellingTheChooserChangesNothing)
{
    QTemporaryDir current;
    fakes::FakeDefaults defaults({{QStringLiteral("outputFolder"), current.path()}});
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    QSignalSpy published(&prefs, &Preferences::folderChanged);
    // Rejecting is told apart from choosing by the missing return value; the folder set before
    // stays in use.
    answerChooser([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(prefs.chooseFolder(), std::nullopt);
    EXPECT_EQ(prefs.folder(), CaptureFolder{current.path()});
    EXPECT_EQ(defaults.stringValue(platform::stored::outputFolder.name), current.path());
    // Not even the unchanged folder is written back, unlike an assignment through a setter, which
    // writes each time.
    EXPECT_EQ(defaults.writes, 0);
    EXPECT_EQ(published.count(), 0);
}

TEST(Preferences, AFolderThatIsGoneOnlyCostsTheStartingDirectory)
{
    QTemporaryDir other;
    // This path lies inside an existing directory but is never created, so it looks like a folder
    // deleted after it was chosen.
    const QString gone = other.path() + QStringLiteral("/deleted since");
    fakes::FakeDefaults defaults({{QStringLiteral("outputFolder"), gone}});
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    // A stored folder that no longer exists gives no starting directory at all; it is not replaced
    // by the default folder.
    EXPECT_EQ(prefs.chooserStartDirectory(), std::nullopt);

    answerChooser([&](QFileDialog& dialog) {
        // The dialog still opens, only somewhere else, and a new choice replaces the lost folder.
        EXPECT_NE(dialog.directory().absolutePath(), gone);
        dialog.setDirectory(other.path());
        static_cast<QDialog&>(dialog).accept(); // QFileDialog's own accept, as its button runs it
    });
    const auto chosen = prefs.chooseFolder();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QDir(*prefs.folder().bookmark).canonicalPath(), QDir(other.path()).canonicalPath());
}

TEST(Preferences, WithoutAFolderTheChooserStartsAtTheDefaultFolder)
{
    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem login;
    Preferences prefs(defaults, login);
    // Makes sure that the comparison below is not between two empty paths.
    ASSERT_FALSE(capture::defaultCaptureFolderPath().isEmpty());
    // The default folder is offered when nothing is stored, which differs from a stored folder
    // that has gone missing.
    EXPECT_EQ(prefs.chooserStartDirectory(), capture::defaultCaptureFolderPath());
}
