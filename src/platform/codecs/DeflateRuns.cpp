#include "platform/codecs/DeflateRuns.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::png {
namespace {

// Input per block: short enough that each block's codes follow what its rows hold, and what a
// stored block can hold, for input that the codes cannot shrink.
constexpr size_t kBlockBytes = 65535;
constexpr int kMinRun = 3;
constexpr int kMaxRun = 258;
constexpr int kLiteralCodes = 286;
constexpr int kEndOfBlock = 256;
// A stored block's header (3 bits and padding) and its LEN and NLEN.
constexpr size_t kStoredOverhead = 5;
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length code (0 for 257) and its extra bits of each run length.
struct LengthCode {
    uint8_t code;
    uint8_t extraBits;
    uint8_t extra;
};

constexpr std::array<LengthCode, kMaxRun + 1> makeLengthCodes()
{
    constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthCode, kMaxRun + 1> codes{};
    for (int length = kMinRun; length <= kMaxRun; ++length) {
        int code = 28;
        while (base[code] > length)
            --code;
        codes[size_t(length)] = {uint8_t(code), uint8_t(bits[code]), uint8_t(length - base[code])};
    }
    return codes;
}

constexpr std::array<LengthCode, kMaxRun + 1> kLengthCodes = makeLengthCodes();

// Code lengths of at most limit bits for the symbols' frequencies: Huffman's, with the deepest
// codes shortened until they fit. At least two symbols get a code, so that every code is complete.
void codeLengths(const uint32_t* frequency, int count, int limit, uint8_t* lengths)
{
    struct Leaf {
        uint32_t frequency;
        uint16_t symbol;
    };
    std::array<Leaf, kLiteralCodes> leaves;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        lengths[i] = 0;
        if (frequency[i])
            leaves[size_t(used++)] = {frequency[i], uint16_t(i)};
    }
    for (int i = 0; used < 2 && i < count; ++i)
        if (!frequency[i])
            leaves[size_t(used++)] = {0, uint16_t(i)};
    std::sort(leaves.begin(), leaves.begin() + used, [](const Leaf& a, const Leaf& b) {
        return a.frequency != b.frequency ? a.frequency < b.frequency : a.symbol < b.symbol;
    });

    // The tree by two queues: the sorted leaves, and the joined nodes, made in rising weight.
    std::array<uint64_t, 2 * kLiteralCodes> weight;
    std::array<uint16_t, 2 * kLiteralCodes> parent;
    std::array<uint16_t, 2 * kLiteralCodes> depth;
    for (int i = 0; i < used; ++i)
        weight[size_t(i)] = leaves[size_t(i)].frequency;
    int leaf = 0, joined = used, next = used;
    const auto take = [&] {
        if (leaf < used && (joined >= next || weight[size_t(leaf)] <= weight[size_t(joined)]))
            return leaf++;
        return joined++;
    };
    for (; next < 2 * used - 1; ++next) {
        const int a = take();
        const int b = take();
        weight[size_t(next)] = weight[size_t(a)] + weight[size_t(b)];
        parent[size_t(a)] = parent[size_t(b)] = uint16_t(next);
    }
    depth[size_t(next - 1)] = 0;
    for (int node = next - 2; node >= 0; --node)
        depth[size_t(node)] = uint16_t(depth[parent[size_t(node)]] + 1);

    std::array<int, 33> perLength{};
    for (int i = 0; i < used; ++i)
        ++perLength[std::min<size_t>(depth[size_t(i)], 32)];
    for (int i = limit + 1; i <= 32; ++i) {
        perLength[size_t(limit)] += perLength[size_t(i)];
        perLength[size_t(i)] = 0;
    }
    uint32_t kraft = 0;
    for (int i = limit; i > 0; --i)
        kraft += uint32_t(perLength[size_t(i)]) << (limit - i);
    while (kraft > (1u << limit)) {
        --perLength[size_t(limit)];
        for (int i = limit - 1; i > 0; --i) {
            if (perLength[size_t(i)]) {
                --perLength[size_t(i)];
                perLength[size_t(i + 1)] += 2;
                break;
            }
        }
        --kraft;
    }
    // The rarest symbols get the longest codes.
    int at = 0;
    for (int length = limit; length > 0; --length)
        for (int n = 0; n < perLength[size_t(length)]; ++n)
            lengths[leaves[size_t(at++)].symbol] = uint8_t(length);
}

// Canonical codes for the lengths, bit-reversed as deflate sends them, first bit lowest.
void codesOf(const uint8_t* lengths, int count, uint16_t* codes)
{
    std::array<int, 16> perLength{};
    for (int i = 0; i < count; ++i)
        ++perLength[lengths[i]];
    perLength[0] = 0;
    std::array<uint32_t, 16> next{};
    uint32_t code = 0;
    for (int length = 1; length <= 15; ++length) {
        code = (code + uint32_t(perLength[size_t(length - 1)])) << 1;
        next[size_t(length)] = code;
    }
    for (int i = 0; i < count; ++i) {
        const int length = lengths[i];
        if (!length)
            continue;
        uint32_t value = next[size_t(length)]++, reversed = 0;
        for (int bit = 0; bit < length; ++bit, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        codes[i] = uint16_t(reversed);
    }
}

// Bits first-lowest into a 64-bit buffer, flushed as whole bytes by one 8-byte store: the output
// needs kSlack bytes of room beyond what it holds.
constexpr size_t kSlack = 8;

class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}

    // bits at most 32.
    void put(uint32_t value, int bits)
    {
        pending_ |= uint64_t(value) << count_;
        count_ += bits;
        flush();
    }

    // Three codes of at most 15 bits together, one flush.
    void put3(uint32_t a, int aBits, uint32_t b, int bBits, uint32_t c, int cBits)
    {
        pending_ |= uint64_t(a) << count_;
        count_ += aBits;
        pending_ |= uint64_t(b) << count_;
        count_ += bBits;
        pending_ |= uint64_t(c) << count_;
        count_ += cBits;
        flush();
    }

    // Pads with zero bits to the next byte.
    void align()
    {
        if (count_ > 0) {
            *out_++ = uint8_t(pending_);
            pending_ = 0;
            count_ = 0;
        }
    }

    // Whole bytes; only when aligned.
    void bytes(const uint8_t* data, size_t size)
    {
        if (size)
            std::memcpy(out_, data, size);
        out_ += size;
    }

    int pendingBits() const { return count_; }
    uint8_t* end() const { return out_; }

private:
    void flush()
    {
        std::memcpy(out_, &pending_, sizeof pending_); // little-endian, as deflate's bits
        const int whole = count_ >> 3;
        out_ += whole;
        pending_ = whole == 8 ? 0 : pending_ >> (8 * whole);
        count_ &= 7;
    }

    uint8_t* out_;
    uint64_t pending_ = 0;
    int count_ = 0;
};

void putStored(BitWriter& bits, bool final, const uint8_t* data, size_t size)
{
    bits.put(final ? 1 : 0, 3);
    bits.align();
    const uint8_t header[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(~size), uint8_t(~size >> 8)};
    bits.bytes(header, sizeof header);
    bits.bytes(data, size);
}

// One block of in[from, to), runs reaching back to in[from - 1] at most.
void putBlock(BitWriter& bits, const uint8_t* in, size_t from, size_t to, bool final, std::vector<uint16_t>& symbols)
{
    // A symbol below 256 is a literal, any other 256 + a run's length.
    symbols.resize(to - from);
    uint16_t* symbol = symbols.data();
    std::array<uint32_t, kLiteralCodes> frequency{};
    size_t i = from;
    uint32_t runs = 0;
    uint64_t runExtraBits = 0;
    while (i < to) {
        const uint8_t b = in[i];
        if (i > 0 && i + kMinRun <= to && b == in[i - 1] && in[i + 1] == b && in[i + 2] == b) {
            size_t run = kMinRun;
            const size_t most = std::min<size_t>(kMaxRun, to - i);
            while (run < most && in[i + run] == b)
                ++run;
            *symbol++ = uint16_t(256 + run);
            ++frequency[size_t(257 + kLengthCodes[run].code)];
            runExtraBits += kLengthCodes[run].extraBits;
            ++runs;
            i += run;
        } else {
            *symbol++ = b;
            ++frequency[b];
            ++i;
        }
    }
    const uint16_t* const symbolsEnd = symbol;
    frequency[kEndOfBlock] = 1;

    std::array<uint8_t, kLiteralCodes> lengths;
    codeLengths(frequency.data(), kLiteralCodes, 15, lengths.data());
    int literalCount = kLiteralCodes;
    while (literalCount > 257 && !lengths[size_t(literalCount - 1)])
        --literalCount;
    // Two distance codes of one bit, distance 1 the first: a complete code, which every reader takes.
    constexpr int kDistanceCount = 2;

    // The code lengths as deflate sends them: runs of a length (16) or of zeros (17, 18).
    std::array<uint8_t, kLiteralCodes + kDistanceCount> all;
    std::copy_n(lengths.begin(), literalCount, all.begin());
    all[size_t(literalCount)] = all[size_t(literalCount + 1)] = 1;
    const int allCount = literalCount + kDistanceCount;
    struct LengthSymbol {
        uint8_t symbol;
        uint8_t extra;
    };
    std::array<LengthSymbol, kLiteralCodes + kDistanceCount> sent;
    int sentCount = 0;
    std::array<uint32_t, 19> lengthFrequency{};
    for (int at = 0; at < allCount;) {
        const uint8_t length = all[size_t(at)];
        int same = 1;
        while (at + same < allCount && all[size_t(at + same)] == length)
            ++same;
        int left = same;
        if (length == 0) {
            while (left >= 11) {
                const int n = std::min(left, 138);
                sent[size_t(sentCount++)] = {18, uint8_t(n - 11)};
                left -= n;
            }
            if (left >= 3) {
                sent[size_t(sentCount++)] = {17, uint8_t(left - 3)};
                left = 0;
            }
        } else {
            sent[size_t(sentCount++)] = {length, 0};
            --left;
            while (left >= 3) {
                const int n = std::min(left, 6);
                sent[size_t(sentCount++)] = {16, uint8_t(n - 3)};
                left -= n;
            }
        }
        for (; left > 0; --left)
            sent[size_t(sentCount++)] = {length, 0};
        at += same;
    }
    for (int s = 0; s < sentCount; ++s)
        ++lengthFrequency[sent[size_t(s)].symbol];
    std::array<uint8_t, 19> lengthLengths;
    codeLengths(lengthFrequency.data(), 19, 7, lengthLengths.data());
    int lengthCount = 19;
    while (lengthCount > 4 && !lengthLengths[kCodeLengthOrder[lengthCount - 1]])
        --lengthCount;

    // The block's size both ways; the smaller is written.
    constexpr int kExtraOf[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    uint64_t coded = 3 + 5 + 5 + 4 + 3 * uint64_t(lengthCount);
    for (int s = 0; s < sentCount; ++s)
        coded += lengthLengths[sent[size_t(s)].symbol] + kExtraOf[sent[size_t(s)].symbol];
    for (int c = 0; c < kLiteralCodes; ++c)
        coded += uint64_t(frequency[size_t(c)]) * lengths[size_t(c)];
    coded += runs + runExtraBits; // each run's one-bit distance and its length's extra bits
    const uint64_t stored = 3 + uint64_t((8 - (bits.pendingBits() + 3) % 8) % 8) + 32 + 8 * uint64_t(to - from);
    if (stored <= coded) {
        putStored(bits, final, in + from, to - from);
        return;
    }

    std::array<uint16_t, kLiteralCodes> codes{};
    codesOf(lengths.data(), kLiteralCodes, codes.data());
    std::array<uint16_t, 19> lengthCodes{};
    codesOf(lengthLengths.data(), 19, lengthCodes.data());

    bits.put((final ? 1 : 0) | (2 << 1), 3);
    bits.put(uint32_t(literalCount - 257), 5);
    bits.put(kDistanceCount - 1, 5);
    bits.put(uint32_t(lengthCount - 4), 4);
    for (int n = 0; n < lengthCount; ++n)
        bits.put(lengthLengths[kCodeLengthOrder[n]], 3);
    for (int s = 0; s < sentCount; ++s) {
        const LengthSymbol& l = sent[size_t(s)];
        bits.put(lengthCodes[l.symbol], lengthLengths[l.symbol]);
        if (l.symbol >= 16)
            bits.put(l.extra, kExtraOf[l.symbol]);
    }
    // Each literal's code and its length in one word, one load a symbol.
    std::array<uint32_t, 256> literal;
    for (size_t c = 0; c < literal.size(); ++c)
        literal[c] = codes[c] | uint32_t(lengths[c]) << 16;
    const auto code = [&](uint16_t symbol) { return literal[symbol] & 0xffff; };
    const auto length = [&](uint16_t symbol) { return int(literal[symbol] >> 16); };
    const uint16_t* s = symbols.data();
    while (s != symbolsEnd) {
        if (symbolsEnd - s >= 3 && s[0] < 256 && s[1] < 256 && s[2] < 256) {
            bits.put3(code(s[0]), length(s[0]), code(s[1]), length(s[1]), code(s[2]), length(s[2]));
            s += 3;
            continue;
        }
        if (*s < 256) {
            bits.put(code(*s), length(*s));
            ++s;
            continue;
        }
        const LengthCode& run = kLengthCodes[size_t(*s - 256)];
        const size_t c = 257 + size_t(run.code);
        // The length's code, its extra bits and distance 1's code, a 0 bit.
        bits.put(codes[c] | (uint32_t(run.extra) << lengths[c]), lengths[c] + run.extraBits + 1);
        ++s;
    }
    bits.put(codes[kEndOfBlock], lengths[kEndOfBlock]);
}

} // namespace

size_t deflateRunsBound(size_t size)
{
    const size_t blocks = std::max<size_t>(1, (size + kBlockBytes - 1) / kBlockBytes);
    // Each block no larger than stored, then the sync flush and the last partial byte.
    return size + blocks * kStoredOverhead + kStoredOverhead + 1 + kSlack;
}

size_t deflateRuns(const uint8_t* in, size_t size, bool last, uint8_t* out, size_t room, std::vector<uint16_t>& symbols)
{
    if (room < deflateRunsBound(size))
        return 0;
    BitWriter bits(out);
    if (size == 0) {
        putStored(bits, last, nullptr, 0);
        return size_t(bits.end() - out);
    }
    for (size_t from = 0; from < size; from += kBlockBytes) {
        const size_t to = std::min(size, from + kBlockBytes);
        putBlock(bits, in, from, to, last && to == size, symbols);
    }
    if (last)
        bits.align();
    else
        putStored(bits, false, nullptr, 0);
    return size_t(bits.end() - out);
}

} // namespace platform::png
