// Lexer: turns the bytes of a source chunk into tokens for the parser.
#pragma once

#include "engine_script/object.h"
#include "engine_script/reader.h"

namespace script {

// Token codes. Single characters are their own code (0..255); reserved words follow in the order
// of kReservedWords, then the multi-character operators and the token classes.
enum Token : int {
    TK_AND = 257,
    TK_BREAK,
    TK_DO,
    TK_ELSE,
    TK_ELSEIF,
    TK_END,
    TK_FALSE,
    TK_FOR,
    TK_FUNCTION,
    TK_IF,
    TK_IN,
    TK_LOCAL,
    TK_NIL,
    TK_NOT,
    TK_OR,
    TK_REPEAT,
    TK_RETURN,
    TK_THEN,
    TK_TRUE,
    TK_UNTIL,
    TK_WHILE,  // 277
    TK_CONCAT,
    TK_DOTS,
    TK_EQ,
    TK_GE,
    TK_LE,
    TK_NE,
    TK_NUMBER,
    TK_NAME,
    TK_STRING,
    TK_EOS  // 287
};

constexpr int FIRST_RESERVED = TK_AND;
constexpr int NUM_RESERVED = TK_WHILE - FIRST_RESERVED + 1;

// Width of the chunk id in lexer messages.
constexpr size_t kLexerIdSize = 80;

union SemInfo {
    lua_Number r;
    TString* ts;
};

struct LexToken {
    int token;
    SemInfo seminfo;
};

struct FuncState;

struct LexState {
    int current;     // current character
    int linenumber;  // line of the current character
    int lastline;    // line of the last token consumed
    LexToken t;      // current token
    LexToken lookahead;
    FuncState* fs;  // function being compiled
    lua_State* L;
    Zio* z;
    Mbuffer* buff;    // lexeme buffer
    TString* source;  // chunk name
    char decpoint;
};

// Prepares ls for reading z (the first token is read by nextToken).
void setInput(lua_State* L, LexState* ls, Zio* z, TString* source);
void nextToken(LexState* ls);
void lookaheadToken(LexState* ls);
// "%s:%d: %s" with the chunk id and line, plus " near '%s'" when token is not 0; raised with
// LUA_ERRSYNTAX.
[[noreturn]] void lexError(LexState* ls, const char* msg, int token);
// The same at the current token.
[[noreturn]] void syntaxError(LexState* ls, const char* msg);
// Interns a string and anchors it in the current function's constant lookup table.
TString* newLexString(LexState* ls, const char* str, size_t l);
// Display text of a token ("<eof>", "'..'" without quotes, "char(%d)").
const char* token2str(LexState* ls, int token);

}  // namespace script
