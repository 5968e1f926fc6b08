// Lexer of source chunks.
#include "engine_script/lexer.h"

#include <ctype.h>
#include <string.h>

#include "engine_script/calls.h"
#include "engine_script/gc.h"
#include "engine_script/parser.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"

namespace script {

namespace {

// Display names of the tokens from FIRST_RESERVED on.
const char* const kTokenNames[] = {
    "and",   "break", "do",  "else", "elseif", "end",      "false",  "for",      "function", "if",    "in",
    "local", "nil",   "not", "or",   "repeat", "return",   "then",   "true",     "until",    "while", "..",
    "...",   "==",    ">=",  "<=",   "~=",     "<number>", "<name>", "<string>", "<eof>",
};
// token2str indexes the table with token - FIRST_RESERVED, so a token added without a name stops
// the build. Only the length is checked; the order has to match the token numbers by hand.
static_assert(sizeof(kTokenNames) / sizeof(kTokenNames[0]) == TK_EOS - FIRST_RESERVED + 1);

// EOZ is ruled out before the ctype call here and in the next three tests, so the end of input
// belongs to no character class.
bool isAlpha(int c) {
    return c != EOZ && (isalpha(c) || c == '_');
}
bool isAlnum(int c) {
    return c != EOZ && (isalnum(c) || c == '_');
}
bool isDigit(int c) {
    return c != EOZ && isdigit(c);
}
bool isSpace(int c) {
    return c != EOZ && isspace(c);
}

void nextChar(LexState* ls) {
    ls->current = zgetc(ls->z);
}
bool currIsNewline(const LexState* ls) {
    return ls->current == '\n' || ls->current == '\r';
}

// Appends to the token buffer, doubling it when full. The size is tested before the doubling so
// that it cannot overflow. The error passes token 0, because txtToken would call save again on the
// full buffer.
void save(LexState* ls, int c) {
    Mbuffer* b = ls->buff;
    if (b->n + 1 > b->buffsize) {
        if (b->buffsize >= kMaxSizeT / 2) lexError(ls, "lexical element too long", 0);
        resizeBuffer(ls->L, b, b->buffsize == 0 ? LUA_MINBUFFER : b->buffsize * 2);
    }
    b->buffer[b->n++] = static_cast<char>(c);
}

void saveAndNext(LexState* ls) {
    save(ls, ls->current);
    nextChar(ls);
}

// Consumes the current character when it is one of set.
bool checkNext(LexState* ls, const char* set) {
    if (ls->current == EOZ || !strchr(set, ls->current)) return false;
    saveAndNext(ls);
    return true;
}

// Text of a token for " near '%s'": the lexeme for names, strings and numbers.
const char* txtToken(LexState* ls, int token) {
    switch (token) {
        case TK_NAME:
        case TK_STRING:
        case TK_NUMBER:
            // The zero ends the lexeme so that it can be printed with %s.
            save(ls, '\0');
            return ls->buff->buffer;
        default:
            return token2str(ls, token);
    }
}

// Counts a line break (\n, \r, \n\r or \r\n).
void incLineNumber(LexState* ls) {
    int old = ls->current;
    nextChar(ls);
    // A second, different break character belongs to the same line end: \r\n counts once, \n\n
    // twice.
    if (currIsNewline(ls) && ls->current != old) nextChar(ls);
    if (++ls->linenumber >= kMaxInt) syntaxError(ls, "chunk has too many lines");
}

// After [ or ]: the number of = signs when the bracket closes with the same character, else
// -(count) - 1.
int skipSeparator(LexState* ls) {
    // Examples: [==[ gives 2, [[ gives 0, [x gives -1 and [=x gives -2. What was read is in the
    // buffer, while the second bracket is still the current character.
    int count = 0;
    int s = ls->current;
    saveAndNext(ls);
    while (ls->current == '=') {
        saveAndNext(ls);
        count++;
    }
    return ls->current == s ? count : (-count) - 1;
}

// Long string or long comment (seminfo null) of level sep.
void readLongString(LexState* ls, SemInfo* seminfo, int sep) {
    saveAndNext(ls);                           // second [
    if (currIsNewline(ls)) incLineNumber(ls);  // a first line break is dropped
    for (;;) {
        switch (ls->current) {
            case EOZ:
                lexError(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
            case '[':
                // Another opening bracket of the same level is an error at level 0 and plain text
                // at higher levels.
                if (skipSeparator(ls) == sep) {
                    saveAndNext(ls);
                    if (sep == 0) lexError(ls, "nesting of [[...]] is deprecated", '[');
                }
                break;
            case ']':
                // On a mismatch the characters stay as text and the current one is examined anew.
                // At level 1, ]]=] fails at the first bracket and closes at the second.
                if (skipSeparator(ls) == sep) {
                    saveAndNext(ls);
                    // Cuts the delimiters off both ends: [==[ab]==] fills 10 characters, so the
                    // text starts at 4 and has 10 - 8 = 2.
                    if (seminfo)
                        seminfo->ts =
                            newLexString(ls, ls->buff->buffer + (2 + sep), ls->buff->n - 2 * (2 + sep));
                    return;
                }
                break;
            case '\n':
            case '\r':
                // Every kind of line break is stored as a single \n, so the string does not depend
                // on the source's line ends.
                save(ls, '\n');
                incLineNumber(ls);
                if (!seminfo) resetBuffer(ls->buff);  // comments keep nothing
                break;
            default:
                if (seminfo)
                    saveAndNext(ls);
                else
                    nextChar(ls);
        }
    }
}

// Collects the string with its delimiters in the buffer, so that an error can show the text as
// written so far, and translates escapes on the way.
void readString(LexState* ls, int del, SemInfo* seminfo) {
    saveAndNext(ls);
    while (ls->current != del) {
        switch (ls->current) {
            case EOZ:
                // TK_EOS makes the message name the end of input, while the line break case below
                // shows the text collected.
                lexError(ls, "unfinished string", TK_EOS);
            case '\n':
            case '\r':
                lexError(ls, "unfinished string", TK_STRING);
            case '\\': {
                nextChar(ls);  // the backslash is not kept
                int c;
                switch (ls->current) {
                    case 'a':
                        c = '\a';
                        break;
                    case 'b':
                        c = '\b';
                        break;
                    case 'f':
                        c = '\f';
                        break;
                    case 'n':
                        c = '\n';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'v':
                        c = '\v';
                        break;
                    case '\n':
                    case '\r':
                        // The pair \r\n after a backslash also becomes one \n. The continue goes
                        // on with the outer loop, past the save and nextChar at the end of this
                        // case.
                        save(ls, '\n');
                        incLineNumber(ls);
                        continue;
                    case EOZ:
                        continue;  // reported as an unfinished string
                    default:
                        if (!isDigit(ls->current)) {
                            saveAndNext(ls);  // \\, \", \' and any other character stand for themselves
                            continue;
                        }
                        c = 0;
                        // Takes at most three decimal digits: \0651 gives character 65 followed by
                        // the digit 1, and \300 is rejected below as above 255. A value of 0 is
                        // allowed, since the string is built from its length.
                        for (int i = 0; i < 3 && isDigit(ls->current); i++) {
                            c = 10 * c + (ls->current - '0');
                            nextChar(ls);
                        }
                        if (c > 255) lexError(ls, "escape sequence too large", TK_STRING);
                        save(ls, c);
                        continue;
                }
                save(ls, c);
                nextChar(ls);
                continue;
            }
            default:
                saveAndNext(ls);
        }
    }
    saveAndNext(ls);  // closing delimiter
    // Drops the two delimiters: "ab" fills 4 characters, so 2 are taken from position 1.
    seminfo->ts = newLexString(ls, ls->buff->buffer + 1, ls->buff->n - 2);
}

// Collects greedily and leaves the verdict to the conversion. Thus 3..2 is read as one lexeme and
// reported as malformed, not split into tokens. A leading dot may already be in the buffer.
void readNumeral(LexState* ls, SemInfo* seminfo) {
    do {
        saveAndNext(ls);
    } while (isDigit(ls->current) || ls->current == '.');
    // The sign is accepted only directly after the exponent letter, so 1e-5 is one number while
    // 1-5 ends at the minus.
    if (checkNext(ls, "Ee")) checkNext(ls, "+-");
    while (isAlnum(ls->current)) saveAndNext(ls);
    save(ls, '\0');
    // The decimal point is always '.', whatever the locale says.
    if (!str2numberC(ls->buff->buffer, &seminfo->r)) lexError(ls, "malformed number", TK_NUMBER);
}

// single, or the two-character token when an equals sign follows.
int orEquals(LexState* ls, int single, int withEquals) {
    nextChar(ls);
    if (ls->current != '=') return single;
    nextChar(ls);
    return withEquals;
}

// Skips blanks and comments and returns the next token, with the value of a name, string or number
// in seminfo. On return, current is the first character after the token.
int lex(LexState* ls, SemInfo* seminfo) {
    resetBuffer(ls->buff);
    for (;;) {
        switch (ls->current) {
            case '\n':
            case '\r':
                incLineNumber(ls);
                continue;
            case '-':
                nextChar(ls);
                if (ls->current != '-') return '-';
                nextChar(ls);
                if (ls->current == '[') {
                    // skipSeparator saves what it reads, so the buffer is emptied again. A
                    // negative result, as for --[x, means a comment that ends with the line.
                    int sep = skipSeparator(ls);
                    resetBuffer(ls->buff);
                    if (sep >= 0) {
                        readLongString(ls, nullptr, sep);
                        resetBuffer(ls->buff);
                        continue;
                    }
                }
                while (!currIsNewline(ls) && ls->current != EOZ) nextChar(ls);
                continue;
            case '[': {
                int sep = skipSeparator(ls);
                if (sep >= 0) {
                    readLongString(ls, seminfo, sep);
                    return TK_STRING;
                }
                // -1 is a bracket with no equals sign after it, an ordinary token. Lower values
                // come from text such as [=x, which starts nothing valid.
                if (sep == -1) return '[';
                lexError(ls, "invalid long string delimiter", TK_STRING);
            }
            case '=':
                return orEquals(ls, '=', TK_EQ);
            case '<':
                return orEquals(ls, '<', TK_LE);
            case '>':
                return orEquals(ls, '>', TK_GE);
            case '~':
                return orEquals(ls, '~', TK_NE);
            case '"':
            case '\'':
                readString(ls, ls->current, seminfo);
                return TK_STRING;
            case '.':
                // The dot is saved because it may begin a number such as .5, which readNumeral
                // continues from the digit.
                saveAndNext(ls);
                if (checkNext(ls, ".")) return checkNext(ls, ".") ? TK_DOTS : TK_CONCAT;
                if (!isDigit(ls->current)) return '.';
                readNumeral(ls, seminfo);
                return TK_NUMBER;
            case EOZ:
                return TK_EOS;
            default:
                // Line breaks are caught by the cases above, so the blanks skipped here do not
                // affect the line count.
                if (isSpace(ls->current)) {
                    nextChar(ls);
                    continue;
                }
                if (isDigit(ls->current)) {
                    readNumeral(ls, seminfo);
                    return TK_NUMBER;
                }
                if (isAlpha(ls->current)) {
                    do {
                        saveAndNext(ls);
                    } while (isAlnum(ls->current));
                    TString* ts = newLexString(ls, ls->buff->buffer, ls->buff->n);
                    // reserved counts keywords from one and leaves zero for ordinary names: a
                    // value of 1 gives FIRST_RESERVED itself.
                    if (ts->reserved > 0) return ts->reserved - 1 + FIRST_RESERVED;
                    seminfo->ts = ts;
                    return TK_NAME;
                }
                // Copied first, since nextChar overwrites current.
                int c = ls->current;
                nextChar(ls);
                return c;  // single-character token
        }
    }
}

}  // namespace

const char* token2str(LexState* ls, int token) {
    if (token < FIRST_RESERVED)
        return iscntrl(token) ? pushFString(ls->L, "char(%d)", token) : pushFString(ls->L, "%c", token);
    return kTokenNames[token - FIRST_RESERVED];
}

// Builds the message on the stack and throws a syntax error. In a chunk shown as main it may read
// main:3: unfinished string near '"ab'. Token 0 leaves out the last part.
void lexError(LexState* ls, const char* msg, int token) {
    char id[kLexerIdSize];
    chunkId(id, ls->source->data(), kLexerIdSize);
    msg = pushFString(ls->L, "%s:%d: %s", id, ls->linenumber, msg);
    if (token) pushFString(ls->L, "%s near '%s'", msg, txtToken(ls, token));
    throwStatus(ls->L, LUA_ERRSYNTAX);
}

void syntaxError(LexState* ls, const char* msg) {
    lexError(ls, msg, ls->t.token);
}

// Creates the string and enters it as a key in the table of the function being compiled. ls->fs
// must therefore be set before the first name or string is read, and setInput leaves it null.
TString* newLexString(LexState* ls, const char* str, size_t l) {
    lua_State* L = ls->L;
    TString* ts = newLString(L, str, l);
    TValue key;
    setsvalue(&key, ts);
    TValue* o = tableSet(L, ls->fs->h, &key);
    if (ttisnil(o)) {
        // The entry has to be in place before checkGC, which could otherwise free the new string.
        // A string that is already in the table skips both.
        setbvalue(o, 1);  // keeps the string alive while the chunk compiles
        checkGC(L);
    }
    return ts;
}

// Prepares the state and reads the first character, which lex expects to find in current. The
// caller must have set ls->buff.
void setInput(lua_State* L, LexState* ls, Zio* z, TString* source) {
    ls->decpoint = '.';
    ls->L = L;
    ls->t.token = 0;  // no token yet: errors before the first one name none
    // TK_EOS in lookahead means that no token is waiting.
    ls->lookahead.token = TK_EOS;
    ls->z = z;
    ls->fs = nullptr;
    ls->linenumber = 1;
    ls->lastline = 1;
    ls->source = source;
    resizeBuffer(L, ls->buff, LUA_MINBUFFER);
    nextChar(ls);
}

void nextToken(LexState* ls) {
    // Keeps the line on which the previous token ended, before reading on can advance linenumber.
    ls->lastline = ls->linenumber;
    // A peeked end of input looks like an empty slot, which does no harm: current is still EOZ,
    // and lex returns TK_EOS again.
    if (ls->lookahead.token != TK_EOS) {
        ls->t = ls->lookahead;
        ls->lookahead.token = TK_EOS;
    } else {
        ls->t.token = lex(ls, &ls->t.seminfo);
    }
}

// Reads one token ahead without touching the current one. There is a single slot, so nextToken
// must take the token before the next peek, or it is overwritten.
void lookaheadToken(LexState* ls) {
    ls->lookahead.token = lex(ls, &ls->lookahead.seminfo);
}

}  // namespace script
