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

namespace {

using namespace markup;
using namespace markup::fixtures;

struct Word {
    QString text; // letters only, lower case
    QRect box;    // in the picture's pixels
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
// screen text, and so does the test: the picture is read at twice its size.
std::vector<Word> readWords(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    QProcess reader;
    reader.setProcessEnvironment(displayEnvironment());
    reader.start(QStringLiteral("tesseract"), {"stdin", "stdout", "tsv"});
    reader.write(png);
    reader.closeWriteChannel();
    EXPECT_TRUE(reader.waitForFinished(60000));
    std::vector<Word> words;
    for (const QByteArray& row : reader.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = row.split('\t');
        // level, page, block, paragraph, line, word, left, top, width, height, confidence, text
        if (f.size() < 12 || f[0] != "5" || f[10].toDouble() < 30)
            continue;
        const QString text = plain(QString::fromUtf8(f[11]));
        if (text.size() >= 3)
            words.push_back({text, QRect(f[6].toInt() / 2, f[7].toInt() / 2, f[8].toInt() / 2, f[9].toInt() / 2)});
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

    const platform::ocr::ProcessTextLineFinder finder(testsupport::textLinesHelperProgram());
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        testsupport::ForeignClient client(displayEnvironment(), scene.program, scene.args);
        ASSERT_TRUE(client.started());
        const QImage picture = windowPicture(scene.window);
        ASSERT_FALSE(picture.isNull());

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

        capture::CapturedFrame frame;
        frame.image = picture;
        frame.scale = 1;
        frame.source.kind = capture::CaptureSource::Kind::window;
        CanvasRig rig(frame, picture.size() + QSize(200, 200), finder.findLines(picture, 1));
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
        EXPECT_TRUE(readable.isEmpty()) << "still readable: " << readable.join(' ').toStdString() << " (of "
                                        << inside.join(' ').toStdString() << "; "
                                        << rig.doc().marks[0].as<BlurShape>()->lines.size() << " lines covered)";
    }
}

} // namespace
