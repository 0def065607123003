#pragma once

// Deflate blocks of literals and runs of the byte before (distance 1), each with Huffman codes of
// its own: what zlib's Z_RLE writes, in a fraction of its time. A filtered screenshot compresses
// within a few per cent of zlib's matches this way, a photo's noise as well as with them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::png {

// Room enough for deflateRuns of size bytes, whatever they hold.
size_t deflateRunsBound(size_t size);

// Compresses in[0, size) into out as raw deflate blocks that start at a byte boundary. With last
// the final block ends the stream; otherwise an empty stored block ends the output byte-aligned
// (a sync flush), so that more blocks can follow. No run reaches back before in. symbols is scratch
// kept between calls. Returns the bytes written, 0 when room is less than deflateRunsBound(size).
size_t deflateRuns(const uint8_t* in, size_t size, bool last, uint8_t* out, size_t room, std::vector<uint16_t>& symbols);

} // namespace platform::png
