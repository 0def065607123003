// Blurs dragged over other programs' real text, read back as a reader would: full text recognition
// over the copied picture finds none of the words that lay inside the blur. The lines the editor
// covers come from the program's own line finder, its helper, so its cuts and misses are the ones a
// user meets.

#include "e2e/ForeignClients.h"
#include "e2e/ReadText.h"
#include "markup/CanvasFixtures.h"
#include "markup/render/MarkRendering.h"
#include "platform/ocr/ProcessTextLineFinder.h"
#include "support/BuildPaths.h"
#include "x11support/SharedXServer.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace markup;
using namespace markup::fixtures;

using testsupport::middleOf;
using testsupport::Word;

QProcessEnvironment displayEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), testsupport::sharedXServer->display());
    return environment;
}

std::vector<Word> readWords(const QImage& picture, const char* segmentation = "3")
{
    return testsupport::readWords(displayEnvironment(), picture, segmentation);
}

// The window's own picture as the X server has it, once the program has drawn its text: two grabs in
// a row agree and some text can be read.
QImage windowPicture(const QString& namePattern)
{
    const auto& x = *testsupport::sharedXServer;
    QByteArray id;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            id = x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), namePattern})
                     .split('\n')
                     .value(0);
            return !id.isEmpty();
        },
        20000))
        << namePattern.toStdString();
    QImage last;
    QImage picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QImage now;
            now.loadFromData(x.run(QStringLiteral("import"),
                                   {QStringLiteral("-window"), QString::fromLatin1(id), QStringLiteral("png:-")}));
            const bool settled = !now.isNull() && now == last;
            last = now;
            if (settled)
                picture = now;
            return settled;
        },
        20000))
        << namePattern.toStdString();
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Scene {
    const char* name;
    QString program;
    QStringList args;
    QString window;     // its name, as a pattern
    QStringList secret; // the words the user drags the blur over
};

// Runs `check` on the picture of each scene's window while its program runs, with the program's
// own line finder. A failed assertion in `check` ends that scene only.
void forEachScene(
    const std::vector<Scene>& scenes,
    const std::function<void(const Scene&, const QImage&, const platform::ocr::ProcessTextLineFinder&)>& check)
{
    const platform::ocr::ProcessTextLineFinder finder(testsupport::textLinesHelperProgram());
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        testsupport::ForeignClient client(displayEnvironment(), scene.program, scene.args);
        ASSERT_TRUE(client.started());
        const QImage picture = windowPicture(scene.window);
        ASSERT_FALSE(picture.isNull());
        check(scene, picture, finder);
    }
}

// An editor over a capture of a window's picture, with the lines the program's own helper finds in it,
// shown at its size.
std::unique_ptr<CanvasRig> editorOver(const QImage& picture, const platform::ocr::ProcessTextLineFinder& finder)
{
    capture::CapturedFrame frame;
    frame.image = picture;
    frame.scale = 1;
    frame.source.kind = capture::CaptureSource::Kind::window;
    return std::make_unique<CanvasRig>(frame, picture.size() + QSize(200, 200), finder.findLines(picture, 1));
}

TEST(BlurOverRealText, NoWordInsideTheBlurCanBeReadInTheCopy)
{
    for (const char* program : {"tesseract", "xterm", "zenity", "dillo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (scripts/install-deps installs it)";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto written = [&](const char* name, const QByteArray& content) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size()) << name;
        return path;
    };
    const QString notes = written("notes.txt", "Invoice numbers go to the billing office every Monday morning.\n"
                                               "Keep the receipts for the warehouse lease in the second drawer.\n"
                                               "Nulla facilisi.\n"
                                               "Payments arrive within three business days of the transfer.\n");
    const QString page = written(
        "page.html", "<html><body style='margin:0;font-family:sans-serif;background:#ffffff'>"
                     "<div style='padding:16px'><h2>Quarterly account review</h2>"
                     "<p>The invoice for the warehouse lease was sent to the billing office on Monday.</p></div>"
                     "<div style='background:#20242a;color:#e8e8e8;padding:16px'>"
                     "<p>Deployment notes: rotate the staging credentials before Friday.</p></div>"
                     "</body></html>");
    const QString terminalText = QStringLiteral(
        "printf 'Invoice numbers go to the billing office\\nKeep the receipts for the lease\\n"
        "Nulla facilisi.\\nPayments arrive within three days\\n'; exec sleep 600");

    const std::vector<Scene> scenes{
        {"a GTK text view, dark on light",
         QStringLiteral("zenity"),
         {QStringLiteral("--text-info"), QStringLiteral("--filename=") + notes, QStringLiteral("--title=Blur notes"),
          QStringLiteral("--width=720"), QStringLiteral("--height=260")},
         QStringLiteral("^Blur notes$"),
         {QStringLiteral("invoice"), QStringLiteral("billing"), QStringLiteral("receipts"), QStringLiteral("drawer"),
          QStringLiteral("facilisi"), QStringLiteral("payments"), QStringLiteral("transfer")}},
        {"a GTK text view, one short line",
         QStringLiteral("zenity"),
         {QStringLiteral("--text-info"), QStringLiteral("--filename=") + notes, QStringLiteral("--title=Blur line"),
          QStringLiteral("--width=720"), QStringLiteral("--height=260")},
         QStringLiteral("^Blur line$"),
         {QStringLiteral("nulla"), QStringLiteral("facilisi")}},
        {"an xterm, light on dark",
         QStringLiteral("xterm"),
         {QStringLiteral("-T"), QStringLiteral("Blur dark"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
          QStringLiteral("-fs"), QStringLiteral("11"), QStringLiteral("-bg"), QStringLiteral("black"),
          QStringLiteral("-fg"), QStringLiteral("white"), QStringLiteral("-geometry"), QStringLiteral("60x8"),
          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), terminalText},
         QStringLiteral("^Blur dark$"),
         {QStringLiteral("invoice"), QStringLiteral("office"), QStringLiteral("receipts"), QStringLiteral("lease"),
          QStringLiteral("facilisi")}},
        {"an xterm, dark on light",
         QStringLiteral("xterm"),
         {QStringLiteral("-T"), QStringLiteral("Blur light"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
          QStringLiteral("-fs"), QStringLiteral("11"), QStringLiteral("-bg"), QStringLiteral("white"),
          QStringLiteral("-fg"), QStringLiteral("black"), QStringLiteral("-geometry"), QStringLiteral("60x8"),
          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), terminalText},
         QStringLiteral("^Blur light$"),
         {QStringLiteral("receipts"), QStringLiteral("lease"), QStringLiteral("facilisi"), QStringLiteral("payments"),
          QStringLiteral("days")}},
        {"a web page, dark panel and light text",
         QStringLiteral("dillo"),
         {page},
         QStringLiteral("^Dillo: "),
         {QStringLiteral("quarterly"), QStringLiteral("review"), QStringLiteral("invoice"), QStringLiteral("monday"),
          QStringLiteral("deployment"), QStringLiteral("credentials"), QStringLiteral("friday")}},
    };

    forEachScene(
        scenes, [&](const Scene& scene, const QImage& picture, const platform::ocr::ProcessTextLineFinder& finder) {
            // The user drags over the secret words, a little beyond them.
            const std::vector<Word> before = readWords(picture);
            QRect drag;
            for (const Word& w : before)
                if (scene.secret.contains(w.text))
                    drag |= w.box;
            ASSERT_FALSE(drag.isEmpty()) << "none of the words to hide was read in the picture";
            drag = drag.adjusted(-6, -5, 6, 5) & picture.rect();
            QStringList inside;
            for (const Word& w : before)
                if (drag.contains(w.box.center()))
                    inside.append(w.text);
            ASSERT_GE(inside.size(), scene.secret.size()) << inside.join(QLatin1Char(' ')).toStdString();

            const std::unique_ptr<CanvasRig> editor = editorOver(picture, finder);
            CanvasRig& rig = *editor;
            rig.editor->choices().setTool(MarkTool::blur);
            rig.drag(QPointF(drag.topLeft()), QPointF(drag.bottomRight() + QPoint(1, 1)));
            ASSERT_EQ(rig.doc().marks.size(), 1);
            const auto copied = flattenMarkup(rig.doc(), picture);
            ASSERT_TRUE(copied);

            // A word counts when any part of it is read: "ilisi" left of "facilisi" gives it away.
            QStringList readable;
            for (const Word& w : readWords(*copied))
                if (w.box.intersects(drag) && std::any_of(inside.begin(), inside.end(), [&](const QString& hidden) {
                        return hidden.contains(w.text);
                    }))
                    readable.append(w.text);
            EXPECT_TRUE(readable.isEmpty()) << "still readable: " << readable.join(QLatin1Char(' ')).toStdString()
                                            << " (of " << inside.join(QLatin1Char(' ')).toStdString() << "; "
                                            << rig.doc().marks[0].as<BlurShape>()->lines.size() << " lines covered)";
        });
}

// Blur on line 15 and Cover on line 20 of the build log in each scene, each by a click in the middle
// of its line; read back as an adversary would, neither line gives a word away, and the lines above
// and below them are as they were.
void clickedLinesAreHidden(const std::vector<Scene>& scenes)
{
    forEachScene(scenes, [&](const Scene&, const QImage& picture, const platform::ocr::ProcessTextLineFinder& finder) {
        // Read for as much text as can be found: the reader's own layout guess takes a terminal's
        // columns of labels for pictures.
        const std::vector<Word> before = readWords(picture, "11");
        // Blurred and covered, each clicked in the middle of the line, and the lines around them.
        const int blurred = 15, covered = 20;
        const std::vector<int> around{blurred - 1, blurred + 1, covered - 1, covered + 1};
        std::map<int, std::vector<Word>> lines = testsupport::numberedLines(
            before, {blurred - 1, blurred, blurred + 1, covered - 1, covered, covered + 1});
        ASSERT_EQ(lines.size(), 6u);

        const std::unique_ptr<CanvasRig> editor = editorOver(picture, finder);
        CanvasRig& rig = *editor;
        rig.editor->choices().setTool(MarkTool::blur);
        for (const auto& [n, cover, word] : {std::tuple{blurred, false, "jumps"}, std::tuple{covered, true, "lazy"}}) {
            // Nothing selected, so that the choice is the next mark's alone.
            rig.editor->select(std::nullopt);
            rig.editor->setCover(cover);
            rig.click(middleOf(lines[n], QString::fromLatin1(word)));
        }
        ASSERT_EQ(rig.doc().marks.size(), 2);
        EXPECT_FALSE(rig.doc().marks[0].as<BlurShape>()->cover);
        EXPECT_TRUE(rig.doc().marks[1].as<BlurShape>()->cover);
        const auto copied = flattenMarkup(rig.doc(), picture);
        ASSERT_TRUE(copied);
        testsupport::expectLinesHiddenAndKept(displayEnvironment(), picture, *copied, lines, {blurred, covered}, around);
    });
}

// The clicked lines hidden in the scenes of `program`, each showing the build log from a file of its
// own; skipped unless the program and the reader are installed.
void clickedLinesAreHiddenIn(const char* program, const std::function<std::vector<Scene>(const QString& log)>& scenes)
{
    for (const char* needed : {"tesseract", program})
        if (QStandardPaths::findExecutable(QString::fromLatin1(needed)).isEmpty())
            GTEST_SKIP() << needed << " is not installed (scripts/install-deps installs it)";
    const QTemporaryDir folder;
    const QString log = testsupport::buildLogIn(folder);
    ASSERT_FALSE(log.isEmpty());
    clickedLinesAreHidden(scenes(log));
}

TEST(BlurOverRealText, AClickedLineOfATerminalIsHiddenFromItsFirstLetterToItsLastAndItsNeighboursStay)
{
    clickedLinesAreHiddenIn("xterm", [](const QString& log) {
        const QString terminal = QStringLiteral("cat '%1'; exec sleep 600").arg(log);
        return std::vector<Scene>{
            {"an xterm in its own font",
             QStringLiteral("xterm"),
             {QStringLiteral("-T"), QStringLiteral("Log fixed"), QStringLiteral("-geometry"), QStringLiteral("90x24"),
              QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), terminal},
             QStringLiteral("^Log fixed$"),
             {}},
            {"an xterm in a large font",
             QStringLiteral("xterm"),
             {QStringLiteral("-T"), QStringLiteral("Log large"), QStringLiteral("-fa"),
              QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("14"),
              QStringLiteral("-geometry"), QStringLiteral("90x24"), QStringLiteral("-e"), QStringLiteral("sh"),
              QStringLiteral("-c"), terminal},
             QStringLiteral("^Log large$"),
             {}},
        };
    });
}

TEST(BlurOverRealText, AClickedLineOfAGtkTextViewIsHiddenFromItsFirstLetterToItsLastAndItsNeighboursStay)
{
    clickedLinesAreHiddenIn("zenity", [](const QString& log) {
        return std::vector<Scene>{
            {"a GTK text view in a small font",
             QStringLiteral("zenity"),
             {QStringLiteral("--text-info"), QStringLiteral("--filename=") + log, QStringLiteral("--title=Log small"),
              QStringLiteral("--font=DejaVu Sans 9"), QStringLiteral("--width=640"), QStringLiteral("--height=560")},
             QStringLiteral("^Log small$"),
             {}},
            {"a GTK text view in a large font",
             QStringLiteral("zenity"),
             {QStringLiteral("--text-info"), QStringLiteral("--filename=") + log, QStringLiteral("--title=Log big"),
              QStringLiteral("--font=DejaVu Sans 15"), QStringLiteral("--width=1100"), QStringLiteral("--height=840")},
             QStringLiteral("^Log big$"),
             {}},
        };
    });
}
} // namespace
