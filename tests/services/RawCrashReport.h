#pragma once

#include "CrashReport.pb-c.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace crashtest {

// A raw report as the catcher writes it, made with the same encoder.
struct RawImage {
    std::optional<std::string> path;
    QByteArray buildId;
    quint64 base = 0;
    quint64 size = 0x10000;
};

struct RawThread {
    bool crashed = false;
    std::vector<quint64> frames;
};

struct RawReport {
    std::optional<std::string> processPath = "/usr/bin/quillbox";
    std::optional<std::string> version = "1.2.0";
    std::optional<std::string> build = "42";
    std::optional<std::string> os = "Debian GNU/Linux 12 (bookworm)";
    std::optional<std::string> signal = "SIGSEGV";
    std::vector<RawImage> images;
    std::vector<RawThread> threads;

    QByteArray pack() const
    {
        auto text = [](const std::optional<std::string>& s) { return s ? const_cast<char*>(s->c_str()) : nullptr; };
        std::vector<Quillbox__Crash__Image> imageMessages(images.size());
        std::vector<Quillbox__Crash__Image*> imagePointers;
        for (size_t i = 0; i < images.size(); ++i) {
            Quillbox__Crash__Image& m = imageMessages[i];
            m = QUILLBOX__CRASH__IMAGE__INIT;
            m.path = text(images[i].path);
            m.has_build_id = !images[i].buildId.isEmpty();
            m.build_id.len = static_cast<size_t>(images[i].buildId.size());
            m.build_id.data = reinterpret_cast<uint8_t*>(const_cast<char*>(images[i].buildId.constData()));
            m.has_load_address = m.has_low = m.has_high = 1;
            m.load_address = m.low = images[i].base;
            m.high = images[i].base + images[i].size;
            imagePointers.push_back(&m);
        }
        std::vector<Quillbox__Crash__Thread> threadMessages(threads.size());
        std::vector<Quillbox__Crash__Thread*> threadPointers;
        std::vector<std::vector<uint64_t>> frames;
        for (const RawThread& t : threads)
            frames.emplace_back(t.frames.begin(), t.frames.end());
        for (size_t i = 0; i < threads.size(); ++i) {
            Quillbox__Crash__Thread& m = threadMessages[i];
            m = QUILLBOX__CRASH__THREAD__INIT;
            m.has_crashed = 1;
            m.crashed = threads[i].crashed;
            m.n_frames = frames[i].size();
            m.frames = frames[i].data();
            threadPointers.push_back(&m);
        }
        Quillbox__Crash__Report report = QUILLBOX__CRASH__REPORT__INIT;
        report.process_path = text(processPath);
        report.version = text(version);
        report.build = text(build);
        report.os = text(os);
        report.signal = text(signal);
        report.n_images = imagePointers.size();
        report.images = imagePointers.data();
        report.n_threads = threadPointers.size();
        report.threads = threadPointers.data();
        QByteArray bytes(static_cast<qsizetype>(quillbox__crash__report__get_packed_size(&report)), Qt::Uninitialized);
        quillbox__crash__report__pack(&report, reinterpret_cast<uint8_t*>(bytes.data()));
        return bytes;
    }
};

inline constexpr quint64 mainBase = 0x55550000;
inline const QByteArray mainBuildId = QByteArray::fromHex("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12");

// The executable, libc, Qt under /usr/lib, and a library outside the system folders.
inline RawReport typicalReport()
{
    RawReport report;
    report.images = {
        {"/usr/bin/quillbox", mainBuildId, mainBase, 0x100000},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", QByteArray::fromHex("c0ffee01"), 0x7f0000000000, 0x200000},
        {"/opt/vendor/libplugin.so", QByteArray::fromHex("beef0002"), 0x7f1000000000, 0x10000},
        {"/lib/x86_64-linux-gnu/libz.so.1", {}, 0x7f2000000000, 0x10000},
    };
    report.threads = {{false, {0x7f0000000100}}, {true, {mainBase + 0x1a2b, 0x7f0000000200}}};
    return report;
}

} // namespace crashtest
