/*
 * Turns the update server's version text into a VersionFile. The text is cut into pieces first;
 * the first two must hold a value after a "=", and the pieces between them and the last become
 * patches. The helpers read views but return owned strings, so a result does not depend on the
 * life of the input. A piece without a usable size still gives a patch, just without its byte
 * count.
 */
#include "shell/VersionFile.h"

#include <limits>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text after the first "=" up to the next "=" or the end; none without a "=".
std::optional<std::string> valueOf(std::string_view piece) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view rest = piece.substr(eq + 1);
    // A second "=" ends the value, so "a=1=2" gives "1"; without one, find returns npos and substr
    // keeps the whole rest.
    rest = rest.substr(0, rest.find('='));
    return trimmedText(rest);
}

}  // namespace

std::string trimmedText(std::string_view text) {
    std::size_t from = 0, to = text.size();
    while (from < to && isSpace(text[from])) ++from;
    while (to > from && isSpace(text[to - 1])) --to;
    return std::string(text.substr(from, to - from));
}

std::vector<std::string> versionFilePieces(std::string_view text) {
    const std::string whole = trimmedText(text);
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        // Empty pieces are kept: "a=1;b=2;" gives "a=1", "b=2" and "". parse counts on that empty
        // tail, and an empty text still gives one piece.
        const std::size_t semi = whole.find(';', from);
        if (semi == std::string::npos) {
            pieces.push_back(whole.substr(from));
            return pieces;
        }
        pieces.push_back(whole.substr(from, semi - from));
        from = semi + 1;
    }
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and an 8 returns the limit, which for a negative number is
        // the exact minimum.
        if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

PatchEntry patchEntryOf(std::string_view piece) {
    PatchEntry entry;
    const std::size_t hash = piece.find('#');
    entry.url = trimmedText(piece.substr(0, hash));
    entry.fileName = lastPathComponent(entry.url);
    if (hash != std::string_view::npos) {
        const std::string size = trimmedText(piece.substr(hash + 1));
        // leadingInteger takes a sign and gives 0 for no number, so the first character must be a
        // digit; "#-5" and "#abc" then leave bytes unset.
        if (!size.empty() && size[0] >= '0' && size[0] <= '9') entry.bytes = leadingInteger(size);
    }
    return entry;
}

std::optional<VersionFile> VersionFile::parse(std::string_view text) {
    const std::vector<std::string> pieces = versionFilePieces(text);
    if (pieces.size() < 2) return std::nullopt;
    auto version = valueOf(pieces[0]);
    auto code = valueOf(pieces[1]);
    if (!version || !code) return std::nullopt;
    VersionFile file{std::move(*version), std::move(*code), {}};
    if (pieces.size() >= 4) {
        // "v=1;c=2;u/a.zip#10;" has four pieces and gives one patch, from index 2.
        for (std::size_t i = 2; i + 1 < pieces.size(); ++i) file.patches.push_back(patchEntryOf(pieces[i]));
    }
    return file;
}
