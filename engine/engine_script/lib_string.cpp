// String library: string functions, pattern matching, format and positional format.
// Sections: the plain string functions; pattern matching (the general matcher, then the decoded
// form of simple patterns); captures, find, match, gmatch and gsub; format and xformat;
// registration.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"
#include "engine_script/number_text.h"

namespace {

using script_lib::checkInt64;
using script_lib::optInt64;
using script_lib::relativePosition;
using script_lib::saturate;

unsigned char uchar(char c) {
    return static_cast<unsigned char>(c);
}

int str_len(lua_State* L) {
    size_t l;
    luaL_checklstring(L, 1, &l);
    lua_pushinteger(L, static_cast<lua_Integer>(l));
    return 1;
}

int str_sub(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    int64_t start = relativePosition(checkInt64(L, 2), l);
    int64_t end = relativePosition(optInt64(L, 3, -1), l);
    if (start < 1) start = 1;
    if (end > static_cast<int64_t>(l)) end = static_cast<int64_t>(l);
    if (start <= end)
        lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
    else
        lua_pushliteral(L, "");
    return 1;
}

int str_reverse(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (l--) luaL_addchar(&b, s[l]);
    luaL_pushresult(&b);
    return 1;
}

template <int (*Convert)(int)>
int mapBytes(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < l; i++) luaL_addchar(&b, static_cast<char>(Convert(uchar(s[i]))));
    luaL_pushresult(&b);
    return 1;
}

// The result is written in its own block, doubling the copied part.
int str_rep(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    int64_t n = checkInt64(L, 2);
    if (l == 0 || n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (static_cast<uint64_t>(n) > (~static_cast<size_t>(0) >> 1) / l)
        return luaL_error(L, "resulting string too large");
    struct Piece {
        const char* s;
        size_t l, total;
    } piece{s, l, l * static_cast<size_t>(n)};
    script_lib::pushFilledString(
        L, piece.total,
        [](lua_State*, char* out, void* ud) {
            const auto* p = static_cast<const Piece*>(ud);
            memcpy(out, p->s, p->l);
            for (size_t done = p->l; done < p->total;) {
                size_t step = done < p->total - done ? done : p->total - done;
                memcpy(out + done, out, step);
                done += step;
            }
        },
        &piece);
    return 1;
}

int str_byte(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    int64_t posi = relativePosition(optInt64(L, 2, 1), l);
    int64_t pose = relativePosition(optInt64(L, 3, posi), l);
    if (posi <= 0) posi = 1;
    if (pose > static_cast<int64_t>(l)) pose = static_cast<int64_t>(l);
    if (posi > pose) return 0;
    int64_t n = pose - posi + 1;
    if (n >= INT_MAX || !lua_checkstack(L, static_cast<int>(n))) luaL_error(L, "string slice too long");
    for (int64_t i = 0; i < n; i++) lua_pushinteger(L, uchar(s[posi + i - 1]));
    return static_cast<int>(n);
}

int str_char(lua_State* L) {
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; i++) {
        int64_t c = checkInt64(L, i);
        luaL_argcheck(L, c >= 0 && c <= UCHAR_MAX, i, "invalid value");
        luaL_addchar(&b, static_cast<char>(c));
    }
    luaL_pushresult(&b);
    return 1;
}

int dumpWriter(lua_State*, const void* p, size_t size, void* b) {
    luaL_addlstring(static_cast<luaL_Buffer*>(b), static_cast<const char*>(p), size);
    return 0;
}

int str_dump(lua_State* L) {
    luaL_Buffer b;
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    luaL_buffinit(L, &b);
    if (lua_dump(L, dumpWriter, &b) != 0) luaL_error(L, "unable to dump given function");
    luaL_pushresult(&b);
    return 1;
}

// Pattern matching.

constexpr int kMaxCaptures = 32;
constexpr int kMaxMatchDepth = 2000;  // recursion guard: long backtracking patterns would exhaust the C stack
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
constexpr char kEsc = '%';
constexpr char kSpecials[] = "^$*+?.([%-";

struct MatchState {
    const char* src_init;
    const char* src_end;
    const char* p_end;
    lua_State* L;
    int level;
    int depth;
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

const char* match(MatchState* ms, const char* s, const char* p);

// match(ms, s, p), without the call when the pattern ends at p (the call would return s, or raise
// the depth error when the depth is at its limit).
inline const char* matchRest(MatchState* ms, const char* s, const char* p) {
    if (p >= ms->p_end && ms->depth < kMaxMatchDepth) return s;
    return match(ms, s, p);
}

int checkCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

int captureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == kCapUnfinished) return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

const char* classEnd(MatchState* ms, const char* p) {
    char c = *p++;
    if (c == kEsc) {
        if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < ms->p_end && *p == '^') p++;
        do {  // look for the closing ]
            if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEsc && p < ms->p_end) p++;  // skip escapes such as %]
        } while (p >= ms->p_end || *p != ']');
        return p + 1;
    }
    return p;
}

// Class letters are ASCII: the letter's case gives the complement, whatever the locale.
bool matchClassSwitch(int c, int cl);

inline bool matchClass(int c, int cl) {
    if (cl == 'd') return static_cast<unsigned>(c - '0') < 10u;  // the most used class, without the switch
    return matchClassSwitch(c, cl);
}

bool matchClassSwitch(int c, int cl) {
    bool res;
    switch (cl | 0x20) {
        case 'a':
            res = isalpha(c);
            break;
        case 'c':
            res = iscntrl(c);
            break;
        case 'd':
            res = static_cast<unsigned>(c - '0') < 10u;  // the decimal digits in every locale
            break;
        case 'l':
            res = islower(c);
            break;
        case 'p':
            res = ispunct(c);
            break;
        case 's':
            res = isspace(c);
            break;
        case 'u':
            res = isupper(c);
            break;
        case 'w':
            res = isalnum(c);
            break;
        case 'x':
            res = isxdigit(c);
            break;
        case 'z':
            res = (c == 0);
            break;
        default:
            return cl == c;
    }
    return (cl & 0x20) == 0 ? !res : res;
}

// p points at '[', ec at the closing ']'.
bool matchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEsc) {
            p++;
            if (matchClass(c, uchar(*p))) return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return sig;
        } else if (uchar(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool singleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
        case '.':
            return true;
        case kEsc:
            return matchClass(c, uchar(*(p + 1)));
        case '[':
            return matchBracketClass(c, p, ep - 1);
        default:
            return uchar(*p) == c;
    }
}

const char* matchBalance(MatchState* ms, const char* s, const char* p) {
    if (p + 1 >= ms->p_end) luaL_error(ms->L, "unbalanced pattern");
    if (s >= ms->src_end || *s != *p) return nullptr;
    char b = *p;
    char e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

// End of the run of bytes from s that pass test.
template <typename Test>
const char* runEnd(const char* s, const char* e, Test test) {
    while (s < e && test(uchar(*s))) s++;
    return s;
}

// End of the run of decimal digits from s, eight bytes at a time while eight remain. A byte gets its
// top bit set in flags when it is below '0' (the subtraction) or above '9' (the addition); carries
// and borrows only move toward higher bytes, and the bytes below the first non-digit make none, so
// the lowest flagged byte is exactly the first non-digit.
const char* digitRunEnd(const char* s, const char* e) {
    for (; e - s >= 8; s += 8) {
        uint64_t x;
        memcpy(&x, s, sizeof x);
        uint64_t flags = ((x - 0x3030303030303030ull) | (x + 0x4646464646464646ull)) & 0x8080808080808080ull;
        if (flags != 0) return s + __builtin_ctzll(flags) / 8;
    }
    return runEnd(s, e, [](int c) { return static_cast<unsigned>(c - '0') < 10u; });
}

// Number of bytes from s that match the single class at p (ending at ep) one after another: the
// class is decoded once for the run rather than once per byte.
ptrdiff_t classRun(MatchState* ms, const char* s, const char* p, const char* ep) {
    const char* e = ms->src_end;
    switch (*p) {
        case '.':
            return e - s;
        case '[':
            return runEnd(s, e, [&](int c) { return matchBracketClass(c, p, ep - 1); }) - s;
        case kEsc: {
            int cl = uchar(p[1]);
            switch (cl) {
                case 'd':
                    return digitRunEnd(s, e) - s;
                case 'a':
                    return runEnd(s, e, [](int c) { return isalpha(c) != 0; }) - s;
                case 'w':
                    return runEnd(s, e, [](int c) { return isalnum(c) != 0; }) - s;
                case 's':
                    return runEnd(s, e, [](int c) { return isspace(c) != 0; }) - s;
                default:
                    return runEnd(s, e, [cl](int c) { return matchClass(c, cl); }) - s;
            }
        }
        default: {
            int literal = uchar(*p);
            return runEnd(s, e, [literal](int c) { return c == literal; }) - s;
        }
    }
}

const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = classRun(ms, s, p, ep);
    while (i >= 0) {  // try with the longest repetition first
        const char* res = matchRest(ms, s + i, ep + 1);
        if (res) return res;
        i--;
    }
    return nullptr;
}

const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = match(ms, s, ep + 1);
        if (res != nullptr) return res;
        if (s < ms->src_end && singleMatch(uchar(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

const char* startCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
    int level = ms->level;
    if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = match(ms, s, p);
    if (res == nullptr) ms->level--;  // undo the capture
    return res;
}

const char* endCapture(MatchState* ms, const char* s, const char* p) {
    int l = captureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = matchRest(ms, s, p);
    if (res == nullptr) ms->capture[l].len = kCapUnfinished;
    return res;
}

const char* matchCapture(MatchState* ms, const char* s, int l) {
    l = checkCapture(ms, l);
    size_t len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->src_end - s) >= len && memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

struct DepthGuard {
    MatchState* ms;
    explicit DepthGuard(MatchState* m) : ms(m) {
        if (++ms->depth > kMaxMatchDepth) luaL_error(ms->L, "pattern too complex");
    }
    ~DepthGuard() { ms->depth--; }
};

const char* match(MatchState* ms, const char* s, const char* p) {
    DepthGuard guard(ms);
    for (;;) {
        if (p >= ms->p_end) return s;  // end of pattern
        switch (*p) {
            case '(':
                if (p + 1 < ms->p_end && *(p + 1) == ')') return startCapture(ms, s, p + 2, kCapPosition);
                return startCapture(ms, s, p + 1, kCapUnfinished);
            case ')':
                return endCapture(ms, s, p + 1);
            case kEsc:
                if (p + 1 < ms->p_end) {
                    char next = *(p + 1);
                    if (next == 'b') {
                        s = matchBalance(ms, s, p + 2);
                        if (s == nullptr) return nullptr;
                        p += 4;
                        continue;
                    }
                    if (next == 'f') {
                        p += 2;
                        if (p >= ms->p_end || *p != '[')
                            luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                        const char* ep = classEnd(ms, p);
                        int previous = (s == ms->src_init) ? '\0' : uchar(*(s - 1));
                        int current = (s < ms->src_end) ? uchar(*s) : '\0';
                        if (matchBracketClass(previous, p, ep - 1) || !matchBracketClass(current, p, ep - 1))
                            return nullptr;
                        p = ep;
                        continue;
                    }
                    if (isdigit(uchar(next))) {
                        s = matchCapture(ms, s, uchar(next));
                        if (s == nullptr) return nullptr;
                        p += 2;
                        continue;
                    }
                }
                break;
            case '$':
                if (p + 1 == ms->p_end) return (s == ms->src_end) ? s : nullptr;
                break;
            default:
                break;
        }
        // a single character class, possibly followed by a repetition; a plain character is
        // decoded here, without the calls
        const char* ep;
        bool m;
        if (*p != kEsc && *p != '[' && *p != '.') {
            ep = p + 1;
            m = s < ms->src_end && *s == *p;
        } else {
            ep = classEnd(ms, p);
            m = s < ms->src_end && singleMatch(uchar(*s), p, ep);
        }
        if (ep < ms->p_end) {
            switch (*ep) {
                case '?': {
                    if (m) {
                        const char* res = match(ms, s + 1, ep + 1);
                        if (res != nullptr) return res;
                    }
                    p = ep + 1;
                    continue;
                }
                case '*':
                    return maxExpand(ms, s, p, ep);
                case '+':
                    return m ? maxExpand(ms, s + 1, p, ep) : nullptr;
                case '-':
                    return minExpand(ms, s, p, ep);
                default:
                    break;
            }
        }
        if (!m) return nullptr;
        s++;
        p = ep;
    }
}

// Patterns of plain characters, '.', '%' classes, repetitions and captures (no sets, balances,
// frontiers or back references) are decoded once into items and matched with one call per
// repetition instead of one per item and capture. Such a pattern raises no error while it is
// matched and, being short, stays far below the depth limit, so both ways give the same results;
// every other pattern takes match().
struct FastItem {
    // capture marks, anchors, and single classes taken once or repeated; kLongest is a repetition
    // whose shorter runs cannot lead to a match, so that only its longest run is tried
    enum Op : unsigned char {
        kEnd, kEndAnchor, kOpen, kPosition, kClose, kOnce, kMaybe, kMany, kOneOrMore, kFewest, kLongest
    } op;
    enum Class : unsigned char { kChar, kLetter, kAny } cls;  // kLetter: a '%' class
    unsigned char c;      // the character, or the class letter
    unsigned char cap;    // capture index
    unsigned char least;  // fewest bytes a kLongest run takes
};

constexpr int kMaxFastItems = 32;

struct FastPattern {
    bool ok = false;
    int ncaptures = 0;
    FastItem items[kMaxFastItems + 1];
};

FastPattern compileFast(const char* p, const char* pend) {
    FastPattern fp;
    int open[kMaxFastItems];  // indices of the captures still open
    int nopen = 0, n = 0;
    while (p < pend) {
        if (n == kMaxFastItems) return {};
        FastItem& it = fp.items[n++];
        if (*p == '(') {
            it.cap = static_cast<unsigned char>(fp.ncaptures++);
            if (p + 1 < pend && p[1] == ')') {
                it.op = FastItem::kPosition;
                p += 2;
            } else {
                it.op = FastItem::kOpen;
                open[nopen++] = it.cap;
                p++;
            }
            continue;
        }
        if (*p == ')') {
            if (nopen == 0) return {};
            it.op = FastItem::kClose;
            it.cap = static_cast<unsigned char>(open[--nopen]);
            p++;
            continue;
        }
        if (*p == '$' && p + 1 == pend) {
            it.op = FastItem::kEndAnchor;
            p++;
            continue;
        }
        if (*p == '[') return {};
        if (*p == kEsc) {
            if (p + 1 >= pend) return {};
            unsigned char c = uchar(p[1]);
            if (c == 'b' || c == 'f' || isdigit(c)) return {};
            it.cls = FastItem::kLetter;
            it.c = c;
            p += 2;
        } else {
            it.cls = *p == '.' ? FastItem::kAny : FastItem::kChar;
            it.c = uchar(*p);
            p++;
        }
        it.op = FastItem::kOnce;
        static constexpr char kRepeats[] = "?*+-";  // in the order of FastItem::Op after kOnce
        if (const void* q = p < pend ? memchr(kRepeats, *p, 4) : nullptr) {
            it.op = static_cast<FastItem::Op>(FastItem::kMaybe + (static_cast<const char*>(q) - kRepeats));
            p++;
        }
    }
    if (nopen != 0) return {};  // an unfinished capture is an error when the captures are taken
    fp.items[n].op = FastItem::kEnd;
    fp.ok = true;
    return fp;
}

inline bool fastSingle(const FastItem& it, int c) {
    switch (it.cls) {
        case FastItem::kChar:
            return c == it.c;
        case FastItem::kLetter:
            return matchClass(c, it.c);
        default:
            return true;  // '.'
    }
}

// Whether the single classes of a and b share no byte, when that is quick to tell: a plain
// character against a class or character. False when unknown.
bool disjointClasses(const FastItem& a, const FastItem& b) {
    if (b.cls == FastItem::kChar) return !fastSingle(a, b.c);
    if (a.cls == FastItem::kChar) return !fastSingle(b, a.c);
    return false;
}

// Turns into kLongest the longest-first repetitions followed (past capture marks) by the end of the
// pattern, the end anchor, or an item that must match one byte that the repetition's class never
// takes: a shorter run stops before a byte of the class, where that item fails.
void markLongest(FastPattern& fp) {
    for (FastItem* it = fp.items; it->op != FastItem::kEnd; it++) {
        if (it->op != FastItem::kMany && it->op != FastItem::kOneOrMore) continue;
        const FastItem* next = it + 1;
        while (next->op == FastItem::kOpen || next->op == FastItem::kPosition || next->op == FastItem::kClose) next++;
        bool longest = next->op == FastItem::kEnd || next->op == FastItem::kEndAnchor ||
                       ((next->op == FastItem::kOnce || next->op == FastItem::kOneOrMore) && disjointClasses(*it, *next));
        if (longest) {
            it->least = it->op == FastItem::kOneOrMore ? 1 : 0;
            it->op = FastItem::kLongest;
        }
    }
}

// Bytes from s that match the class of it, one after another.
ptrdiff_t fastRun(const FastItem& it, const char* s, const char* e) {
    switch (it.cls) {
        case FastItem::kChar:
            return runEnd(s, e, [c = it.c](int x) { return x == c; }) - s;
        case FastItem::kLetter:
            if (it.c == 'd') return digitRunEnd(s, e) - s;
            return runEnd(s, e, [cl = it.c](int x) { return matchClass(x, cl); }) - s;
        default:
            return e - s;
    }
}

// compileFast and markLongest, with the results kept per thread in a small table keyed by the
// pattern's bytes: gmatch decodes its pattern on every step, and scripts search with a few patterns
// again and again. A pattern is decoded when it comes again, or at once for a long subject, where
// one call makes many attempts; otherwise, and for patterns too long to decode, the general matcher
// runs (fp stays not ok).
void decodePattern(const char* p, size_t lp, size_t subject, FastPattern* fp) {
    constexpr size_t kLongSubject = 256;
    struct Entry {
        size_t lp = ~static_cast<size_t>(0);
        bool decoded = false;
        char bytes[3 * kMaxFastItems + 1];
        FastPattern fp;
    };
    constexpr size_t kEntries = 16;
    thread_local Entry entries[kEntries];
    if (lp > sizeof entries[0].bytes) return;
    size_t slot = lp == 0 ? 0 : (lp * 7 + uchar(p[0]) * 3 + uchar(p[lp / 2]) * 5 + uchar(p[lp - 1])) % kEntries;
    Entry& entry = entries[slot];
    if (lp != entry.lp || memcmp(p, entry.bytes, lp) != 0) {  // first seen: remembered
        entry.lp = lp;
        entry.decoded = false;
        memcpy(entry.bytes, p, lp);
        if (subject < kLongSubject) return;
    }
    if (!entry.decoded) {
        entry.fp = compileFast(p, p + lp);
        if (entry.fp.ok) markLongest(entry.fp);
        entry.decoded = true;
    }
    if (entry.fp.ok) *fp = entry.fp;  // a copy: a replacement function may search with other patterns
}

const char* fastMatch(MatchState* ms, const FastItem* it, const char* s) {
    const char* e = ms->src_end;
    for (;; it++) {
        switch (it->op) {
            case FastItem::kEnd:
                return s;
            case FastItem::kEndAnchor:
                return s == e ? s : nullptr;
            case FastItem::kOpen:
                ms->capture[it->cap].init = s;
                continue;
            case FastItem::kPosition:
                ms->capture[it->cap].init = s;
                ms->capture[it->cap].len = kCapPosition;
                continue;
            case FastItem::kClose:
                ms->capture[it->cap].len = s - ms->capture[it->cap].init;
                continue;
            case FastItem::kOnce:
                if (s >= e || !fastSingle(*it, uchar(*s))) return nullptr;
                s++;
                continue;
            case FastItem::kMaybe:
                if (s < e && fastSingle(*it, uchar(*s))) {
                    if (const char* res = fastMatch(ms, it + 1, s + 1)) return res;
                }
                continue;
            case FastItem::kFewest:
                for (;;) {
                    if (const char* res = fastMatch(ms, it + 1, s)) return res;
                    if (s >= e || !fastSingle(*it, uchar(*s))) return nullptr;
                    s++;
                }
            case FastItem::kLongest: {
                ptrdiff_t run = fastRun(*it, s, e);
                if (run < it->least) return nullptr;
                s += run;
                continue;
            }
            default: {  // kMany, kOneOrMore: the longest run first
                ptrdiff_t least = it->op == FastItem::kOneOrMore ? 1 : 0;
                for (ptrdiff_t i = fastRun(*it, s, e); i >= least; i--)
                    if (const char* res = fastMatch(ms, it + 1, s + i)) return res;
                return nullptr;
            }
        }
    }
}

// One attempt at s with the pattern p (or its decoded form fp), as match() gives it.
const char* matchAt(MatchState* ms, const FastPattern& fp, const char* s, const char* p) {
    if (!fp.ok) {
        ms->level = 0;
        return match(ms, s, p);
    }
    const char* e = fastMatch(ms, fp.items, s);
    ms->level = e != nullptr ? fp.ncaptures : 0;
    return e;
}

void initMatch(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp) {
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->p_end = p + lp;
    ms->level = 0;
    ms->depth = 0;
}

const char* memFind(const char* s1, size_t l1, const char* s2, size_t l2) {
    if (l2 == 0) return s1;
    if (l2 > l1) return nullptr;
    const char* init;
    l2--;  // the first character is found with memchr
    l1 = l1 - l2;
    while (l1 > 0 && (init = static_cast<const char*>(memchr(s1, *s2, l1))) != nullptr) {
        init++;
        if (memcmp(init, s2 + 1, l2) == 0) return init - 1;
        l1 -= static_cast<size_t>(init - s1);
        s1 = init;
    }
    return nullptr;
}

void pushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i == 0)  // no explicit captures: the whole match
            lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    ptrdiff_t l = ms->capture[i].len;
    if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
    if (l == kCapPosition)
        lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

// Adds capture i to b: a string capture's bytes go in directly, without making a string.
void addCapture(MatchState* ms, luaL_Buffer* b, int i, const char* s, const char* e) {
    if (i < ms->level && ms->capture[i].len >= 0) {
        luaL_addlstring(b, ms->capture[i].init, static_cast<size_t>(ms->capture[i].len));
        return;
    }
    pushOneCapture(ms, i, s, e);  // the whole match, a position, or an error
    luaL_addvalue(b);
}

int pushCaptures(MatchState* ms, const char* s, const char* e) {
    int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, nlevels, "too many captures");
    bool allStrings = nlevels > 1;
    for (int i = 0; i < nlevels && allStrings; i++) allStrings = ms->capture[i].len >= 0;
    if (allStrings) {  // closed string captures, made together
        const char* starts[kMaxCaptures];
        size_t lens[kMaxCaptures];
        for (int i = 0; i < nlevels; i++) {
            starts[i] = ms->capture[i].init;
            lens[i] = static_cast<size_t>(ms->capture[i].len);
        }
        script_lib::pushStrings(ms->L, nlevels, starts, lens);
        return nlevels;
    }
    for (int i = 0; i < nlevels; i++) pushOneCapture(ms, i, s, e);
    return nlevels;
}

// The single class that every match of the pattern p (up to pend) starts with, when its first
// item, after any capture openings, is one character or a '%' class that must occur at least
// once: starts where that class fails need no attempt. Null when the first item may match
// nothing or is anything else (where an attempt may also raise the pattern's error).
struct FirstClass {
    const char* p = nullptr;
    const char* ep = nullptr;
};

FirstClass firstClass(const char* p, const char* pend) {
    int opened = 0;
    while (p < pend && *p == '(') {
        p++;
        opened++;
    }
    if (p >= pend || opened >= kMaxCaptures) return {};
    const char* ep;
    if (*p == kEsc) {
        if (p + 1 >= pend) return {};
        char c = p[1];
        if (c == 'b' || c == 'f' || isdigit(uchar(c))) return {};
        ep = p + 2;
    } else {
        if (*p == ')' || *p == '[' || *p == '.' || *p == '$') return {};
        ep = p + 1;
    }
    if (ep < pend && (*ep == '*' || *ep == '?' || *ep == '-')) return {};
    return {p, ep};
}

// The first position from s (or the end) where the class fc can match.
const char* nextStart(const FirstClass& fc, const char* s, const char* end) {
    if (*fc.p != kEsc) {
        const void* hit = memchr(s, *fc.p, static_cast<size_t>(end - s));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }
    int cl = uchar(fc.p[1]);
    while (s < end && !matchClass(uchar(*s), cl)) s++;
    return s;
}

bool hasSpecials(const char* p, size_t lp) {
    for (size_t i = 0; i < lp; i++)
        if (strchr(kSpecials, p[i]) != nullptr && p[i] != '\0') return true;
    return false;
}

int findAux(lua_State* L, bool find) {
    size_t l1, l2;
    const char* s = luaL_checklstring(L, 1, &l1);
    const char* p = luaL_checklstring(L, 2, &l2);
    int64_t init = relativePosition(optInt64(L, 3, 1), l1) - 1;
    if (init < 0)
        init = 0;
    else if (init > static_cast<int64_t>(l1))
        init = static_cast<int64_t>(l1);
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, l2))) {
        const char* s2 = memFind(s + init, l1 - static_cast<size_t>(init), p, l2);
        if (s2) {
            lua_pushinteger(L, s2 - s + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(s2 - s + l2));
            return 2;
        }
    } else {
        MatchState ms;
        bool anchor = (l2 > 0 && *p == '^');
        if (anchor) {
            p++;
            l2--;
        }
        const char* s1 = s + init;
        initMatch(&ms, L, s, l1, p, l2);
        FirstClass fc = anchor ? FirstClass{} : firstClass(p, p + l2);
        FastPattern fp;
        decodePattern(p, l2, l1, &fp);
        do {
            if (fc.p != nullptr) s1 = nextStart(fc, s1, ms.src_end);
            const char* e = matchAt(&ms, fp, s1, p);
            if (e != nullptr) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);
                    lua_pushinteger(L, e - s);
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, e);
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int str_find(lua_State* L) {
    return findAux(L, true);
}
int str_match(lua_State* L) {
    return findAux(L, false);
}

int gmatchAux(lua_State* L) {
    MatchState ms;
    size_t ls, lp;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    initMatch(&ms, L, s, ls, p, lp);
    FirstClass fc = firstClass(p, p + lp);
    FastPattern fp;
    decodePattern(p, lp, ls, &fp);
    for (const char* src = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.src_end;
         src++) {
        if (fc.p != nullptr) src = nextStart(fc, src, ms.src_end);
        const char* e = matchAt(&ms, fp, src, p);
        if (e != nullptr) {
            lua_Integer newstart = e - s;
            if (e == src) newstart++;  // empty match: step over one character
            lua_pushinteger(L, newstart);
            lua_replace(L, lua_upvalueindex(3));
            return pushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int str_gmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatchAux, 3);
    return 1;
}

void addReplacementString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    size_t l;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != kEsc) {
            luaL_addchar(b, news[i]);
            continue;
        }
        i++;  // skip the escape; news[l] is the string's terminating zero
        if (!isdigit(uchar(news[i]))) {
            luaL_addchar(b, news[i]);
        } else if (news[i] == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else {
            addCapture(ms, b, news[i] - '1', s, e);
        }
    }
}

void addReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            addReplacementString(ms, b, s, e);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            int n = pushCaptures(ms, s, e);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            pushOneCapture(ms, 0, s, e);
            lua_gettable(L, 3);
            break;
    }
    if (!lua_toboolean(L, -1)) {  // nil or false keeps the matched text
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int str_gsub(lua_State* L) {
    size_t srcl, lp;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    int tr = lua_type(L, 3);
    int64_t max_s = optInt64(L, 4, static_cast<int64_t>(srcl) + 1);
    bool anchor = (lp > 0 && *p == '^');
    if (anchor) {
        p++;
        lp--;
    }
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    MatchState ms;
    initMatch(&ms, L, src, srcl, p, lp);
    FirstClass fc = anchor ? FirstClass{} : firstClass(p, p + lp);
    FastPattern fp;
    decodePattern(p, lp, srcl, &fp);
    int64_t n = 0;
    while (n < max_s) {
        if (fc.p != nullptr) {  // the text before the next possible start goes in unchanged
            const char* start = nextStart(fc, src, ms.src_end);
            luaL_addlstring(&b, src, static_cast<size_t>(start - src));
            src = start;
        }
        const char* e = matchAt(&ms, fp, src, p);
        if (e) {
            n++;
            addReplacement(&ms, &b, src, e);
        }
        if (e && e > src)
            src = e;
        else if (src < ms.src_end)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor) break;
    }
    luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, static_cast<lua_Integer>(n));
    return 2;
}

// format and xformat.

constexpr char kFormatFlags[] = "-+ #0";
constexpr size_t kMaxItem = 512;

inline bool isFormatFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
constexpr size_t kMaxFormat = 20;  // "%", 5 flags, 2+1+2 digits, "l", the letter and a zero

void addQuoted(lua_State* L, luaL_Buffer* b, int arg) {
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    luaL_addchar(b, '"');
    while (l--) {
        switch (*s) {
            case '"':
            case '\\':
            case '\n':
                luaL_addchar(b, '\\');
                luaL_addchar(b, *s);
                break;
            case '\r':
                luaL_addlstring(b, "\\r", 2);
                break;
            case '\0':
                luaL_addlstring(b, "\\000", 4);
                break;
            default:
                luaL_addchar(b, *s);
                break;
        }
        s++;
    }
    luaL_addchar(b, '"');
}

// Copies one conversion's flags, width and precision into form (after a "%"); returns the position of
// the conversion letter.
const char* scanFormat(lua_State* L, const char* strfrmt, char* form) {
    const char* p = strfrmt;
    while (isFormatFlag(*p)) p++;
    if (static_cast<size_t>(p - strfrmt) >= sizeof(kFormatFlags))
        luaL_error(L, "invalid format (repeated flags)");
    if (isdigit(uchar(*p))) p++;
    if (isdigit(uchar(*p))) p++;
    if (*p == '.') {
        p++;
        if (isdigit(uchar(*p))) p++;
        if (isdigit(uchar(*p))) p++;
    }
    if (isdigit(uchar(*p))) luaL_error(L, "invalid format (width or precision too long)");
    *(form++) = '%';
    size_t n = static_cast<size_t>(p - strfrmt) + 1;
    memcpy(form, strfrmt, n);
    form[n] = '\0';
    return p;
}

// Inserts the "l" length modifier before the conversion letter.
void addLengthModifier(char* form) {
    size_t l = strlen(form);
    char spec = form[l - 1];
    form[l - 1] = 'l';
    form[l] = spec;
    form[l + 1] = '\0';
}

unsigned long toUnsignedLong(lua_Number d) {
    // Negative values wrap as in two's complement; others saturate.
    return d < 0 ? static_cast<unsigned long>(saturate<long>(d)) : saturate<unsigned long>(d);
}

// Writes a floating-point conversion (form as scanFormat made it) without the C formatter, which is
// slow for doubles; the text is the one printf gives, decimal point of the locale included. Returns
// false for forms it leaves to printf.
bool formatFloat(char* out, size_t cap, const char* form, double v) {
    const char* p = form + 1;
    bool left = false, zero = false, plus = false, space = false;
    for (; isFormatFlag(*p); p++) {
        switch (*p) {
            case '-':
                left = true;
                break;
            case '0':
                zero = true;
                break;
            case '+':
                plus = true;
                break;
            case ' ':
                space = true;
                break;
            default:
                return false;  // '#' keeps the printf path
        }
    }
    int width = 0;
    while (isdigit(uchar(*p))) width = width * 10 + (*p++ - '0');
    int precision = 6;
    if (*p == '.') {
        p++;
        precision = 0;
        while (isdigit(uchar(*p))) precision = precision * 10 + (*p++ - '0');
    }
    char letter = *p;
    std::chars_format fmt = std::chars_format::general;
    switch (tolower(uchar(letter))) {
        case 'e':
            fmt = std::chars_format::scientific;
            break;
        case 'f':
            fmt = std::chars_format::fixed;
            break;
        default:
            break;
    }
    char body[kMaxItem];
    size_t blen;
    bool finite = std::isfinite(v);
    if (std::isnan(v)) {
        memcpy(body, "nan", 3);
        blen = 3;
    } else {
        // fixed notation of moderate values exactly with integers, the rest through to_chars
        blen = fmt == std::chars_format::fixed && finite ? script::fixedText(body, std::fabs(v), precision) : 0;
        if (blen == 0) {
            auto res = std::to_chars(body, body + sizeof(body) - 1, std::fabs(v), fmt, precision);
            if (res.ec != std::errc()) return false;
            *res.ptr = '\0';
            blen = static_cast<size_t>(res.ptr - body);
        }
        blen = script::localizeDecimalPoint(body, blen, sizeof(body));
    }
    if (isupper(uchar(letter)))
        for (size_t i = 0; i < blen; i++) body[i] = static_cast<char>(toupper(uchar(body[i])));
    char sign = std::signbit(v) ? '-' : plus ? '+' : space ? ' ' : '\0';
    size_t len = blen + (sign ? 1 : 0);
    size_t pad = static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
    if (len + pad + 1 > cap) return false;
    char* o = out;
    if (!left && !(zero && finite)) o = static_cast<char*>(memset(o, ' ', pad)) + pad;
    if (sign) *o++ = sign;
    if (!left && zero && finite) o = static_cast<char*>(memset(o, '0', pad)) + pad;
    memcpy(o, body, blen);
    o += blen;
    if (left) o = static_cast<char*>(memset(o, ' ', pad)) + pad;
    *o = '\0';
    return true;
}

// Reads a position "n$" or "nn$" right after a "%"; returns the argument index it names, or 0 when
// there is none (p is left in place).
int scanPosition(lua_State* L, const char*& p, int top) {
    if (*p == '$') luaL_error(L, "position missed for \"$\" format");
    const char* q = p;
    int pos = 0;
    while (q - p < 2 && isdigit(uchar(*q))) pos = pos * 10 + (*q++ - '0');
    if (q == p || *q != '$') return 0;
    if (*p == '0') luaL_error(L, "position can't begin with 0");
    p = q + 1;
    int arg = pos + 1;  // argument 1 is the format
    if (arg > top) luaL_argerror(L, arg, "no value");
    return arg;
}

int formatAux(lua_State* L, bool positional) {
    int top = lua_gettop(L);
    int arg = 1;
    size_t sfl;
    const char* strfrmt = luaL_checklstring(L, arg, &sfl);
    const char* strfrmt_end = strfrmt + sfl;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (strfrmt < strfrmt_end) {
        if (*strfrmt != kEsc) {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        if (*++strfrmt == kEsc) {
            luaL_addchar(&b, *strfrmt++);  // %%
            continue;
        }
        char form[kMaxFormat];
        char buff[kMaxItem];
        int chosen = positional ? scanPosition(L, strfrmt, top) : 0;
        if (chosen != 0) {
            arg = chosen;
        } else if (++arg > top) {
            luaL_argerror(L, arg, "no value");
        }
        if (*strfrmt == 'd' || *strfrmt == 'i') {  // plain %d: no flags, width or precision; written in place
            strfrmt++;
            long v = saturate<long>(luaL_checknumber(L, arg));
            if (static_cast<size_t>(b.end - b.p) < 1 + script::kMaxUnsignedText) luaL_prepbuffer(&b);
            if (v < 0) *b.p++ = '-';
            uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            b.p += script::writeUnsigned(b.p, magnitude);
            continue;
        }
        if (*strfrmt == 's') {  // plain %s: the bytes up to a zero, as the C formatter gives, or all of a long string
            strfrmt++;
            size_t l;
            const char* s = luaL_checklstring(L, arg, &l);
            size_t upToZero = strlen(s);
            luaL_addlstring(&b, s, upToZero == l || l >= 100 ? l : upToZero);  // the argument keeps s alive
            continue;
        }
        strfrmt = scanFormat(L, strfrmt, form);
        buff[0] = '\0';
        char letter = *strfrmt++;
        switch (letter) {
            case 'c':
                snprintf(buff, sizeof(buff), form, saturate<int>(luaL_checknumber(L, arg)));
                break;
            case 'd':
            case 'i':
                addLengthModifier(form);
                snprintf(buff, sizeof(buff), form, saturate<long>(luaL_checknumber(L, arg)));
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                addLengthModifier(form);
                snprintf(buff, sizeof(buff), form, toUnsignedLong(luaL_checknumber(L, arg)));
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                if (!formatFloat(buff, sizeof(buff), form, luaL_checknumber(L, arg)))
                    snprintf(buff, sizeof(buff), form, static_cast<double>(luaL_checknumber(L, arg)));
                break;
            case 'q':
                addQuoted(L, &b, arg);
                continue;
            case 's': {
                size_t l;
                const char* s = luaL_checklstring(L, arg, &l);
                if (strchr(form, '.') == nullptr && l >= 100) {
                    // long strings go in whole rather than through the formatter; the argument
                    // keeps the bytes alive
                    luaL_addlstring(&b, s, l);
                    continue;
                }
                snprintf(buff, sizeof(buff), form, s);
                break;
            }
            case '\0':
                return luaL_error(L, "invalid option '%%' to 'format'");
            default:
                return luaL_error(L, "invalid option '%%%c' to 'format'", letter);
        }
        luaL_addlstring(&b, buff, strlen(buff));
    }
    luaL_pushresult(&b);
    return 1;
}

int str_format(lua_State* L) {
    return formatAux(L, false);
}
int str_xformat(lua_State* L) {
    return formatAux(L, true);
}

const luaL_Reg kStringFunctions[] = {{"byte", str_byte},
                                     {"char", str_char},
                                     {"dump", str_dump},
                                     {"find", str_find},
                                     {"format", str_format},
                                     {"xformat", str_xformat},
                                     {"gmatch", str_gmatch},
                                     {"gsub", str_gsub},
                                     {"len", str_len},
                                     {"lower", mapBytes<tolower>},
                                     {"match", str_match},
                                     {"rep", str_rep},
                                     {"reverse", str_reverse},
                                     {"sub", str_sub},
                                     {"upper", mapBytes<toupper>},
                                     {nullptr, nullptr}};

}  // namespace

LUALIB_API int luaopen_string(lua_State* L) {
    luaL_register(L, LUA_STRLIBNAME, kStringFunctions);
    lua_getfield(L, -1, "gmatch");
    lua_setfield(L, -2, "gfind");
    // every string shares one metatable whose __index is the string table
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "");
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    return 1;
}
