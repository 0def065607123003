#pragma once

// Text read back from pictures as an adversary would: tesseract's full recognition, word by word,
// and the build log of lines alike but for their numbers that the redaction tests show in other
// programs.

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace testsupport {

struct Word {
    QString text; // letters only, lower case
    QRect box;    // in the picture's pixels
    QString read; // as read
};

inline QString plainLetters(const QString& word)
{
    QString letters;
    for (const QChar c : word)
        if (c.isLetter())
            letters += c.toLower();
    return letters;
}

// Every word of three letters or more that tesseract reads in the picture with some confidence. A
// reader zooms in on small screen text, and so does this: the picture is read at twice its size.
// `segmentation` is the reader's page segmentation mode, its own guess by default.
inline std::vector<Word> readWords(const QProcessEnvironment& environment, const QImage& picture,
                                   const char* segmentation = "3")
{
    // Its pixels alone, so that two pictures alike are read alike whatever their format and colour space.
    QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    pixels.setColorSpace(QColorSpace());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.scaled(pixels.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    QProcess reader;
    QProcessEnvironment one = environment;
    // One reader thread: other tests run beside this one.
    one.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    reader.setProcessEnvironment(one);
    reader.start(QStringLiteral("tesseract"),
                 {QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("--psm"),
                  QLatin1String(segmentation), QStringLiteral("tsv")});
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
        const QString text = plainLetters(read);
        const QRect box(f[6].toInt() / 2, f[7].toInt() / 2, f[8].toInt() / 2, f[9].toInt() / 2);
        if (text.size() >= 3)
            words.push_back({text, box, read});
    }
    return words;
}

// A build log of 21 lines alike but for their numbers, as a terminal or a text view shows it.
inline QByteArray buildLog()
{
    QByteArray log;
    for (int n = 1; n <= 21; ++n)
        log += "line " + QByteArray::number(n) + ": The quick brown fox jumps over the lazy dog - build step "
               + QByteArray::number(n) + " done ok\n";
    return log;
}

// The build log in a file of its own in `folder`; its path, or nothing when it cannot be written.
inline QString buildLogIn(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("build.log"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(buildLog()) == buildLog().size() ? path : QString();
}

// The words read, row by row from the top: a reader may take a terminal's columns for blocks of
// their own, so rows are told by where the words stand, not by the reader's lines.
inline std::vector<std::vector<Word>> rowsOf(std::vector<Word> words)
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

// The lines of the build log numbered `numbers`, found among `words` by where they stand, each only
// when it is read whole from its first word ("line") to its last ("done ok"): a short line box
// leaves those readable.
inline std::map<int, std::vector<Word>> numberedLines(const std::vector<Word>& words, const std::vector<int>& numbers)
{
    const std::vector<std::vector<Word>> rows = rowsOf(words);
    std::map<int, std::vector<Word>> lines;
    for (const int n : numbers) {
        const std::vector<Word> line = size_t(n) <= rows.size() ? rows[size_t(n - 1)] : std::vector<Word>();
        const auto has = [&](const char* text) {
            return std::any_of(line.begin(), line.end(), [&](const Word& w) { return w.text == QLatin1String(text); });
        };
        if (line.size() >= 10 && has("line") && has("done"))
            lines[n] = line;
        else
            ADD_FAILURE() << "line " << n << " is not read whole in the picture (" << rows.size() << " rows read)";
    }
    return lines;
}

// The middle of the first word of the line that reads `text`; (-1, -1) when none does.
inline QPoint middleOf(const std::vector<Word>& line, const QString& text)
{
    const auto w = std::find_if(line.begin(), line.end(), [&](const Word& word) { return word.text == text; });
    return w == line.end() ? QPoint(-1, -1) : w->box.center();
}

// The lines of `before` that a redaction was to hide read no word in `copied`, read every way a
// reader can (a word counts when any part of it is read); the lines it was to keep have every pixel
// of `before` and read as before, each on its own. `lines` holds the words of each line, by number.
inline void expectLinesHiddenAndKept(const QProcessEnvironment& environment, const QImage& before, const QImage& copied,
                                     const std::map<int, std::vector<Word>>& lines, const std::vector<int>& hidden,
                                     const std::vector<int>& kept)
{
    std::vector<Word> anyWay;
    for (const char* segmentation : {"11", "6"})
        for (const Word& w : readWords(environment, copied, segmentation))
            anyWay.push_back(w);
    for (const int n : hidden) {
        const std::vector<Word>& line = lines.at(n);
        QRect band;
        for (const Word& w : line)
            band |= w.box;
        QStringList readable;
        for (const Word& w : anyWay)
            if (band.contains(w.box.center()) && std::any_of(line.begin(), line.end(), [&](const Word& secret) {
                    return secret.text.contains(w.text);
                }))
                readable.append(w.read);
        EXPECT_TRUE(readable.isEmpty()) << "line " << n
                                        << " still reads: " << readable.join(QLatin1Char(' ')).toStdString();
    }
    // Only the pixels: a picture read from a file may carry a colour space that the other lacks.
    const auto pixelsOf = [](const QImage& picture, const QRect& box) {
        QImage pixels = picture.copy(box).convertToFormat(QImage::Format_RGB32);
        pixels.setColorSpace(QColorSpace());
        return pixels;
    };
    for (const int n : kept) {
        QRect band;
        for (const Word& w : lines.at(n)) {
            band |= w.box;
            EXPECT_EQ(pixelsOf(copied, w.box), pixelsOf(before, w.box)) << "line " << n << ": " << w.read.toStdString();
        }
        const auto readOn = [&](const QImage& from) {
            QStringList read;
            for (const Word& w : readWords(environment, from.copy(band.adjusted(-4, 0, 4, 0)), "7"))
                read.append(w.text);
            return read;
        };
        const QStringList was = readOn(before), is = readOn(copied);
        EXPECT_GE(was.size(), 10) << "line " << n << " reads " << was.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(is, was) << "line " << n;
    }
}

} // namespace testsupport
