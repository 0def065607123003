// Blurs dragged over other programs' real text, read back as a reader would: full text recognition
// over the copied picture finds none of the words that lay inside the blur. The lines the editor
// covers come from the program's own line finder, its helper, so its cuts and misses are the ones a
// user meets.

#include "e2e/ForeignClients.h"
#include "markup/CanvasFixtures.h"
#include "markup/render/MarkRendering.h"
#include "platform/ocr/ProcessTextLineFinder.h"
#include "support/BuildPaths.h"
#include "x11support/SharedXServer.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace markup;
using namespace markup::fixtures;

struct Word {
    QString text; // letters only, lower case
    QRect box;    // in the picture's pixels
    QString read; // as read
};

QString plain(const QString& word)
{
    QString letters;
    for (const QChar c : word)
        if (c.isLetter())
            letters += c.toLower();
    return letters;
}

QProcessEnvironment displayEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), testsupport::sharedXServer->display());
    // One reader thread: other tests run beside this one.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return environment;
}

// Every word that tesseract's full recognition reads in the picture. A reader zooms in on small
// screen text, and so does the test: the picture is read at twice its size. `segmentation` is the
// reader's page segmentation mode, its own guess by default.
std::vector<Word> readWords(const QImage& picture, const char* segmentation = "3")
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    QProcess reader;
    reader.setProcessEnvironment(displayEnvironment());
    reader.start(QStringLiteral("tesseract"), {"stdin", "stdout", "--psm", segmentation, "tsv"});
    reader.write(png);
    reader.closeWriteChannel();
    EXPECT_TRUE(reader.waitForFinished(60000));
    std::vector<Word> words;
    for (const QByteArray& row : reader.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = row.split('\t');
        // level, page, block, paragraph, line, word, left, top, width, height, confidence, text
        if (f.size() < 12 || f[0] != "5" || f[10].toDouble() < 30)
            continue;
        const QString read = QString::fromUtf8(f[11]).trimmed();
        const QString text = plain(read);
        const QRect box(f[6].toInt() / 2, f[7].toInt() / 2, f[8].toInt() / 2, f[9].toInt() / 2);
        if (text.size() >= 3)
            words.push_back({text, box, read});
    }
    return words;
}

// The window's own picture as the X server has it, once the program has drawn its text: two grabs in
// a row agree and some text can be read.
QImage windowPicture(const QString& namePattern)
{
    const auto& x = *testsupport::sharedXServer;
    QByteArray id;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            id =
                x.run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", namePattern}).split('\n').value(0);
            return !id.isEmpty();
        },
        20000))
        << namePattern.toStdString();
    QImage last;
    QImage picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QImage now;
            now.loadFromData(x.run(QStringLiteral("import"), {"-window", QString::fromLatin1(id), "png:-"}));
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
         {"--text-info", "--filename=" + notes, "--title=Blur notes", "--width=720", "--height=260"},
         QStringLiteral("^Blur notes$"),
         {"invoice", "billing", "receipts", "drawer", "facilisi", "payments", "transfer"}},
        {"a GTK text view, one short line",
         QStringLiteral("zenity"),
         {"--text-info", "--filename=" + notes, "--title=Blur line", "--width=720", "--height=260"},
         QStringLiteral("^Blur line$"),
         {"nulla", "facilisi"}},
        {"an xterm, light on dark",
         QStringLiteral("xterm"),
         {"-T", "Blur dark", "-fa", "DejaVu Sans Mono", "-fs", "11", "-bg", "black", "-fg", "white", "-geometry",
          "60x8", "-e", "sh", "-c", terminalText},
         QStringLiteral("^Blur dark$"),
         {"invoice", "office", "receipts", "lease", "facilisi"}},
        {"an xterm, dark on light",
         QStringLiteral("xterm"),
         {"-T", "Blur light", "-fa", "DejaVu Sans Mono", "-fs", "11", "-bg", "white", "-fg", "black", "-geometry",
          "60x8", "-e", "sh", "-c", terminalText},
         QStringLiteral("^Blur light$"),
         {"receipts", "lease", "facilisi", "payments", "days"}},
        {"a web page, dark panel and light text",
         QStringLiteral("dillo"),
         {page},
         QStringLiteral("^Dillo: "),
         {"quarterly", "review", "invoice", "monday", "deployment", "credentials", "friday"}},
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
            ASSERT_GE(inside.size(), scene.secret.size()) << inside.join(' ').toStdString();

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
            EXPECT_TRUE(readable.isEmpty())
                << "still readable: " << readable.join(' ').toStdString() << " (of " << inside.join(' ').toStdString()
                << "; " << rig.doc().marks[0].as<BlurShape>()->lines.size() << " lines covered)";
        });
}

// A build log of lines alike but for their numbers, as a terminal or a text view shows it.
QByteArray buildLog()
{
    QByteArray log;
    for (int n = 1; n <= 21; ++n)
        log += "line " + QByteArray::number(n) + ": The quick brown fox jumps over the lazy dog - build step "
               + QByteArray::number(n) + " done ok\n";
    return log;
}

// The words read, row by row from the top: a reader may take a terminal's columns for blocks of
// their own, so rows are told by where the words stand, not by the reader's lines.
std::vector<std::vector<Word>> rowsOf(std::vector<Word> words)
{
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.box.center().y() < b.box.center().y(); });
    std::vector<std::vector<Word>> rows;
    for (const Word& w : words) {
        if (rows.empty() || w.box.center().y() - rows.back().front().box.center().y() > w.box.height() / 2)
            rows.emplace_back();
        rows.back().push_back(w);
    }
    return rows;
}

QPoint middleOf(const std::vector<Word>& line, const QString& text)
{
    const auto w = std::find_if(line.begin(), line.end(), [&](const Word& word) { return word.text == text; });
    return w == line.end() ? QPoint(-1, -1) : w->box.center();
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
        const std::vector<std::vector<Word>> rows = rowsOf(before);
        ASSERT_GE(rows.size(), 21u);
        std::map<int, std::vector<Word>> lines;
        for (const int n : {blurred - 1, blurred, blurred + 1, covered - 1, covered, covered + 1}) {
            lines[n] = rows[size_t(n - 1)];
            // Its first word and its last are the ones a short line box leaves readable.
            ASSERT_GE(lines[n].size(), 10u) << "line " << n << " is not read in the picture";
            ASSERT_NE(middleOf(lines[n], QStringLiteral("line")), QPoint(-1, -1)) << n;
            ASSERT_NE(middleOf(lines[n], QStringLiteral("done")), QPoint(-1, -1)) << n;
        }

        const std::unique_ptr<CanvasRig> editor = editorOver(picture, finder);
        CanvasRig& rig = *editor;
        rig.editor->choices().setTool(MarkTool::blur);
        rig.editor->setCover(false);
        rig.click(middleOf(lines[blurred], QStringLiteral("jumps")));
        rig.editor->select(std::nullopt);
        rig.editor->setCover(true);
        rig.click(middleOf(lines[covered], QStringLiteral("lazy")));
        ASSERT_EQ(rig.doc().marks.size(), 2);
        EXPECT_FALSE(rig.doc().marks[0].as<BlurShape>()->cover);
        EXPECT_TRUE(rig.doc().marks[1].as<BlurShape>()->cover);
        const auto copied = flattenMarkup(rig.doc(), picture);
        ASSERT_TRUE(copied);
        // Read as an adversary would, in every way of finding the text.
        std::vector<Word> anyWay;
        for (const char* segmentation : {"11", "6"})
            for (const Word& w : readWords(*copied, segmentation))
                anyWay.push_back(w);

        for (const int n : {blurred, covered}) {
            QRect band;
            for (const Word& w : lines[n])
                band |= w.box;
            // A word counts when any part of it is read.
            QStringList readable;
            for (const Word& w : anyWay)
                if (band.contains(w.box.center())
                    && std::any_of(lines[n].begin(), lines[n].end(),
                                   [&](const Word& hidden) { return hidden.text.contains(w.text); }))
                    readable.append(w.read);
            EXPECT_TRUE(readable.isEmpty()) << "line " << n << " still reads: " << readable.join(' ').toStdString();
        }
        // The lines above and below keep their pixels and are read as before, each on its own.
        for (const int n : {blurred - 1, blurred + 1, covered - 1, covered + 1}) {
            QRect band;
            for (const Word& w : lines[n]) {
                band |= w.box;
                EXPECT_EQ(copied->copy(w.box).convertToFormat(QImage::Format_RGB32),
                          picture.copy(w.box).convertToFormat(QImage::Format_RGB32))
                    << "line " << n << ": " << w.read.toStdString();
            }
            const auto readOn = [&](const QImage& from) {
                QStringList read;
                for (const Word& w : readWords(from.copy(band.adjusted(-4, 0, 4, 0)), "7"))
                    read.append(w.text);
                return read;
            };
            const QStringList was = readOn(picture), is = readOn(*copied);
            EXPECT_GE(was.size(), 10) << "line " << n << " reads " << was.join(' ').toStdString();
            EXPECT_EQ(is, was) << "line " << n;
        }
    });
}

// The build log in a file of its own, for as long as the folder lives.
QString logIn(const QTemporaryDir& folder)
{
    const QString log = folder.filePath(QStringLiteral("build.log"));
    QFile f(log);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(buildLog()) == buildLog().size());
    return log;
}

TEST(BlurOverRealText, AClickedLineOfATerminalIsHiddenFromItsFirstLetterToItsLastAndItsNeighboursStay)
{
    for (const char* program : {"tesseract", "xterm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (scripts/install-deps installs it)";
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString terminal = QStringLiteral("cat '%1'; exec sleep 600").arg(logIn(folder));
    clickedLinesAreHidden({
        {"an xterm in its own font",
         QStringLiteral("xterm"),
         {"-T", "Log fixed", "-geometry", "90x24", "-e", "sh", "-c", terminal},
         QStringLiteral("^Log fixed$"),
         {}},
        {"an xterm in a large font",
         QStringLiteral("xterm"),
         {"-T", "Log large", "-fa", "DejaVu Sans Mono", "-fs", "14", "-geometry", "90x24", "-e", "sh", "-c", terminal},
         QStringLiteral("^Log large$"),
         {}},
    });
}

TEST(BlurOverRealText, AClickedLineOfAGtkTextViewIsHiddenFromItsFirstLetterToItsLastAndItsNeighboursStay)
{
    for (const char* program : {"tesseract", "zenity"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (scripts/install-deps installs it)";
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = logIn(folder);
    clickedLinesAreHidden({
        {"a GTK text view in a small font",
         QStringLiteral("zenity"),
         {"--text-info", "--filename=" + log, "--title=Log small", "--font=DejaVu Sans 9", "--width=640",
          "--height=560"},
         QStringLiteral("^Log small$"),
         {}},
        {"a GTK text view in a large font",
         QStringLiteral("zenity"),
         {"--text-info", "--filename=" + log, "--title=Log big", "--font=DejaVu Sans 15", "--width=1100",
          "--height=840"},
         QStringLiteral("^Log big$"),
         {}},
    });
}
} // namespace
