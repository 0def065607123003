#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <functional>
#include <memory>

struct statx;

namespace platform::linuxos {

// The system calls the file layer makes, as a table so that tests can script refusals (a volume
// without exclusive rename, a full disk) around the real calls. Each returns -1 and sets errno on
// failure, like the call it stands for.
struct Syscalls {
    std::function<int(int dirfd, const char* path, int flags, unsigned mode)> openat;
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(int dirfd, const char* path, int flags, unsigned mask, struct statx* out)> statx;
    std::function<int(int fromDir, const char* from, int toDir, const char* to, unsigned flags)> renameat2;
    std::function<int(int fromDir, const char* from, int toDir, const char* to, int flags)> linkat;
    std::function<int(int dirfd, const char* path, int flags)> unlinkat;
    std::function<int(int dirfd, const char* path, unsigned mode)> mkdirat;

    static Syscalls real();
};

class LinuxFileSystem final : public FileSystem {
public:
    explicit LinuxFileSystem(Syscalls sys = Syscalls::real());

    Expected<std::unique_ptr<Folder>, FileError> openFolder(const QString& path) override;
    Expected<Done, FileError> makePath(const QString& path) override;

private:
    std::shared_ptr<const Syscalls> sys_;
};

} // namespace platform::linuxos
