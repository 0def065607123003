#pragma once

#include <QByteArray>

// A property's bytes as the server sends them, NULs included.
#define BYTES(literal) QByteArray(literal, qsizetype(sizeof(literal) - 1))
