#pragma once

// A system library that a codec opens at run time, on its first picture, rather than links: most
// starts of the program never read such a picture.

#include <QDebug>

#include <dlfcn.h>

#include <optional>

namespace platform::codecs {

// The table of functions, filled by `resolve` from the opened library (false when one is missing);
// none, said once in the log, when the library or a function is missing.
template <class Table>
std::optional<Table> loadLibrary(const char* file, const char* pictures, bool (*resolve)(void* library, Table& table))
{
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qWarning().nospace() << pictures << " pictures cannot be read: " << file << " did not load: " << dlerror();
        return std::nullopt;
    }
    Table table;
    if (!resolve(library, table)) {
        qWarning().nospace() << pictures << " pictures cannot be read: " << file
                             << " lacks a function this program uses";
        return std::nullopt;
    }
    return table;
}

} // namespace platform::codecs

// One entry of a table of functions: its pointer, typed as the library's header declares it.
#define QUILLBOX_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
// Fills one entry in a resolve function whose arguments are `library` and `table`, and whose
// `complete` says whether every entry was found.
#define QUILLBOX_LIBRARY_RESOLVE(name)                                                                                 \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                           \
    complete = complete && table.name;
