/*
 * Turns the raw bytes of an X text property into a QString. decodeText() cuts the bytes and picks
 * the decoding; compound text goes to a Decoder, made afresh for each text. It walks the bytes
 * while escape sequences change the sets in the left half of the code table (g0_, bytes below
 * 0x80) and the right half (g1_). Bytes of one set gather in run_ with the high bit cleared, and
 * flush() has decodeRun() turn them into text, directly or through iconv. Unreadable text shows as
 * U+FFFD rather than as an error.
 */
#include "platform/x11/TextProperty.h"

#include <cerrno>
#include <iconv.h>

#include <optional>

namespace platform::x11 {

namespace {

constexpr char esc = 0x1b;
constexpr unsigned char csi = 0x9b;
const QChar replacement(0xfffd);

// The character set in one half of the code table.
struct Charset {
    enum class Kind {
        ascii,
        latin1Right,
        jisRoman,    // ASCII with the yen sign and overline
        jisKatakana, // the half-width katakana of JIS X 0201
        single,      // one byte a character, through `name`
        multi,       // `width` bytes a character, as the EUC form of `name` (`prefix` before each)
        unknown,     // `width` bytes a character, each shown as U+FFFD
    };
    Kind kind = Kind::ascii;
    const char* name = nullptr;
    int width = 1;
    char prefix = 0;

    // Compares `name` as a pointer, which is enough because equal sets come from the same table
    // entry or the same case.
    bool operator==(const Charset&) const = default;
};

// The 96-character sets X designates with ESC - F, by final byte.
Charset charset96(char final)
{
    struct Entry {
        char final;
        const char* name;
    };
    static constexpr Entry table[] = {
        {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},  {'G', "ISO-8859-6"},
        {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},  {'T', "TIS-620"},     {'V', "ISO-8859-10"},
        {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    };
    // Latin-1 maps straight to Unicode, so it needs no converter.
    if (final == 'A')
        return {Charset::Kind::latin1Right};
    for (const Entry& e : table)
        if (e.final == final)
            return {Charset::Kind::single, e.name};
    return {Charset::Kind::unknown};
}

Charset charset94(char final)
{
    switch (final) {
    case 'B': return {Charset::Kind::ascii};
    case 'J': return {Charset::Kind::jisRoman};
    case 'I': return {Charset::Kind::jisKatakana};
    default: return {Charset::Kind::unknown};
    }
}

Charset charset94x94(char final)
{
    switch (final) {
    case 'A': return {Charset::Kind::multi, "EUC-CN", 2};
    case 'B': return {Charset::Kind::multi, "EUC-JP", 2};
    case 'C': return {Charset::Kind::multi, "EUC-KR", 2};
    // EUC-JP writes these characters as three bytes: 30 21 becomes 8f b0 a1.
    case 'D': return {Charset::Kind::multi, "EUC-JP", 2, char(0x8f)}; // JIS X 0212
    // The width stays 2, so that an unknown set shows one U+FFFD for two bytes and not two.
    default: return {Charset::Kind::unknown, nullptr, 2};
    }
}

// Encodings an extended segment may name; nothing else reaches the converter.
std::optional<const char*> segmentEncoding(const QByteArray& name)
{
    static const QByteArray iso8859 = "iso8859-";
    const QByteArray lower = name.toLower();
    if (lower.startsWith(iso8859)) {
        bool ok = false;
        const int part = lower.mid(iso8859.size()).toInt(&ok);
        // Indexed by part number: "ISO8859-15" gives parts[15]. The null entries stand for 0 and
        // 12, which are refused below like a number past the end.
        static const char* const parts[] = {nullptr,       "ISO-8859-1",  "ISO-8859-2", "ISO-8859-3",  "ISO-8859-4",
                                            "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7", "ISO-8859-8",  "ISO-8859-9",
                                            "ISO-8859-10", "ISO-8859-11", nullptr,      "ISO-8859-13", "ISO-8859-14",
                                            "ISO-8859-15", "ISO-8859-16"};
        if (ok && part > 0 && part < int(std::size(parts)) && parts[part])
            return parts[part];
        return std::nullopt;
    }
    struct Entry {
        const char* name;
        const char* encoding;
    };
    static constexpr Entry table[] = {{"koi8-r", "KOI8-R"}, {"koi8-u", "KOI8-U"},     {"big5-0", "BIG5"},
                                      {"gbk-0", "GBK"},     {"gb18030-0", "GB18030"}, {"big5hkscs-0", "BIG5-HKSCS"},
                                      {"utf-8", "UTF-8"}};
    for (const Entry& e : table)
        if (lower == e.name)
            return e.encoding;
    return std::nullopt;
}

// Through the C library's converter; what it cannot read becomes U+FFFD, a byte at a time.
QString convert(const char* encoding, const QByteArray& in)
{
    iconv_t cd = iconv_open("UTF-8", encoding);
    // Without a converter the whole text becomes a single U+FFFD, and empty text stays empty.
    if (cd == iconv_t(-1))
        return QString(in.isEmpty() ? 0 : 1, replacement);
    QByteArray out;
    char buffer[1024];
    char* from = const_cast<char*>(in.constData());
    size_t left = size_t(in.size());
    // iconv moves `from` and `left` past what it has read. A full buffer (E2BIG) just means
    // another round with the buffer emptied; on other errors one byte is skipped, so the loop
    // always gets on, even with a character cut off at the end.
    while (left > 0) {
        char* to = buffer;
        size_t room = sizeof buffer;
        const size_t done = iconv(cd, &from, &left, &to, &room);
        out.append(buffer, qsizetype(to - buffer));
        if (done == size_t(-1) && errno != E2BIG) {
            out.append("\xef\xbf\xbd");
            ++from;
            --left;
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

// Characters of one set, each given as its bytes with the high bit cleared.
QString decodeRun(const Charset& set, const QByteArray& run)
{
    QString out;
    switch (set.kind) {
    case Charset::Kind::ascii: return QString::fromLatin1(run);
    case Charset::Kind::latin1Right: {
        QByteArray high = run;
        for (char& c : high)
            c = char(c | 0x80);
        return QString::fromLatin1(high);
    }
    case Charset::Kind::jisRoman:
        for (char c : run)
            out += c == 0x5c ? QChar(0xa5) : c == 0x7e ? QChar(0x203e) : QChar(QLatin1Char(c));
        return out;
    case Charset::Kind::jisKatakana:
        // The 63 codes 0x21 to 0x5f map in order to U+FF61 to U+FF9F.
        for (char c : run)
            out += c >= 0x21 && c <= 0x5f ? QChar(0xff61 + (c - 0x21)) : replacement;
        return out;
    case Charset::Kind::single: {
        QByteArray high = run;
        for (char& c : high)
            c = char(c | 0x80);
        return convert(set.name, high);
    }
    case Charset::Kind::multi: {
        QByteArray euc;
        // Only whole characters go to the converter: of 5 bytes at width 2, 4 are converted and
        // the odd one becomes U+FFFD.
        const qsizetype whole = run.size() - run.size() % set.width;
        for (qsizetype i = 0; i < whole; i += set.width) {
            if (set.prefix)
                euc += set.prefix;
            for (int k = 0; k < set.width; ++k)
                euc += char(run[i + k] | 0x80);
        }
        out = convert(set.name, euc);
        if (whole != run.size())
            out += replacement;
        return out;
    }
    // Rounded up, so a cut-off character counts too: 5 bytes at width 2 give 3 marks.
    case Charset::Kind::unknown: return QString(int((run.size() + set.width - 1) / set.width), replacement);
    }
    return out;
}

// Bytes are gathered into runs because a multi-byte character can only be decoded whole. Code that
// writes to out_ directly must have flushed before, or the text would come out in the wrong order.
class Decoder {
public:
    explicit Decoder(const QByteArray& bytes) : in_(bytes) {}

    QString run()
    {
        while (at_ < in_.size()) {
            const auto b = static_cast<unsigned char>(in_[at_]);
            if (b == esc) {
                escape();
            } else if (b == csi) {
                ++at_;
                skipControlSequence();
            } else if (b == '\t' || b == '\n' || b == ' ') {
                // Ends the run, so half a character pending before a space becomes U+FFFD and does
                // not join the byte after it.
                flush();
                out_ += QLatin1Char(char(b));
                ++at_;
            } else if (b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xa0)) {
                ++at_; // not allowed in compound text
            } else {
                character(b);
            }
        }
        // Nothing follows the last run to end it.
        flush();
        return out_;
    }

private:
    void character(unsigned char b)
    {
        const bool right = b & 0x80;
        const Charset& set = right ? g1_ : g0_;
        const auto low = char(b & 0x7f);
        // Decides whether 0xa0 and 0xff are characters. In Latin-1 0xa0 is the no-break space and
        // is kept; with a 94-character set in the right half it is dropped. An unknown set's kind
        // does not tell its size, hence g1Is96_.
        const bool is96 = right
                          && (set.kind == Charset::Kind::latin1Right || set.kind == Charset::Kind::single
                              || (set.kind == Charset::Kind::unknown && g1Is96_));
        ++at_;
        if (!is96 && (low == 0x20 || low == 0x7f))
            return; // outside a 94-character set
        // Compared before the byte is added, so that a run never mixes sets or halves.
        if (runSet_ != set || runRight_ != right)
            flush();
        runSet_ = set;
        runRight_ = right;
        run_ += low;
    }

    void flush()
    {
        if (!run_.isEmpty())
            out_ += decodeRun(runSet_, run_);
        run_.clear();
    }

    // Gives NUL at the end of the input. NUL is no valid final byte, segment form or length byte,
    // so a sequence cut short ends without reading past the end.
    char next() { return at_ < in_.size() ? in_[at_++] : '\0'; }

    void escape()
    {
        // Text gathered so far goes out first, since segment() appends to out_ itself.
        flush();
        ++at_;
        const char first = next();
        switch (first) {
        case '(': g0_ = charset94(next()); return;
        case ')':
            g1_ = charset94(next());
            g1Is96_ = false;
            return;
        case '-':
            g1_ = charset96(next());
            g1Is96_ = true;
            return;
        // ESC $ ) C puts the Korean set in the right half, while ESC $ ( B and the older ESC $ B
        // both put the Japanese one in the left.
        case '$': {
            const char second = next();
            if (second == '(')
                g0_ = charset94x94(next());
            else if (second == ')') {
                g1_ = charset94x94(next());
                g1Is96_ = false;
            } else if (second >= 0x40 && second <= 0x7e)
                g0_ = charset94x94(second); // the older form without the intermediate byte
            return;
        }
        case '%': segment(); return;
        case '[': skipControlSequence(); return;
        default:
            // Unknown: its intermediate bytes and its final byte go.
            for (char c = first; c >= 0x20 && c <= 0x2f;)
                c = next();
            return;
        }
    }

    void segment()
    {
        const char kind = next();
        if (kind == 'G') {
            static const QByteArray back = "\x1b%@";
            const qsizetype end = in_.indexOf(back, at_);
            // Without the closing sequence the rest of the input is taken as UTF-8.
            const qsizetype stop = end < 0 ? in_.size() : end;
            out_ += QString::fromUtf8(in_.mid(at_, stop - at_));
            at_ = end < 0 ? in_.size() : end + back.size();
            return;
        }
        if (kind != '/')
            return;
        const auto form = static_cast<unsigned char>(next());
        const auto m = static_cast<unsigned char>(next());
        const auto l = static_cast<unsigned char>(next());
        // Both length bytes carry the high bit. A malformed header is dropped, and reading goes on
        // right after the bytes already taken.
        if (form < '0' || form > '4' || m < 0x80 || l < 0x80)
            return;
        // The length counts the encoding name and the STX too: 0x80 0x8b gives 11, which is
        // "koi8-r", STX and 4 bytes of text.
        const qsizetype length = qsizetype(m - 0x80) * 128 + (l - 0x80);
        const QByteArray body = in_.mid(at_, length);
        // A length beyond the input is cut to what is there, so at_ never passes the end.
        at_ = std::min(in_.size(), at_ + length);
        const qsizetype stx = body.indexOf('\x02');
        if (stx < 0) {
            out_ += replacement;
            return;
        }
        const QByteArray data = body.mid(stx + 1);
        // With an encoding not in the list, the whole segment becomes one U+FFFD, as its character
        // count is unknown.
        if (const auto encoding = segmentEncoding(body.left(stx)))
            out_ += convert(*encoding, data);
        else if (!data.isEmpty())
            out_ += replacement;
    }

    // Parameters, intermediates and the final byte of CSI: direction marks, which a title has no use for.
    void skipControlSequence()
    {
        while (at_ < in_.size()) {
            const char c = in_[at_++];
            // Bytes 0x20 to 0x3f belong to the sequence; the first one outside that range ends it
            // and is consumed as well.
            if (c < 0x20 || c > 0x3f)
                return;
        }
    }

    // A reference, so the bytes must outlive the decoder.
    const QByteArray& in_;
    qsizetype at_ = 0;
    Charset g0_{Charset::Kind::ascii};
    Charset g1_{Charset::Kind::latin1Right};
    // Set along with g1_ on each designation, and true at first because Latin-1 is a 96-character
    // set.
    bool g1Is96_ = true;
    // A copy, so a new designation cannot change how bytes already gathered are decoded.
    Charset runSet_;
    bool runRight_ = false;
    QByteArray run_;
    QString out_;
};

} // namespace

QString decodeCompoundText(const QByteArray& bytes)
{
    // NUL bytes among the text are dropped here like other controls, and reading goes on after
    // them; only decodeText() stops at the first.
    return Decoder(bytes).run();
}

QString decodeText(const QByteArray& bytes, TextEncoding encoding)
{
    // Cut before decoding, so an escape sequence or segment in one item cannot run on into the
    // next.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;
    switch (encoding) {
    case TextEncoding::latin1: return QString::fromLatin1(text);
    case TextEncoding::compoundText: return decodeCompoundText(text);
    case TextEncoding::utf8: break;
    }
    return QString::fromUtf8(text);
}

} // namespace platform::x11
