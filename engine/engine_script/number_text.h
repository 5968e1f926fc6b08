// Number text: the reader and writer of numbers that conversions, the lexer and the libraries use.
// The writer gives the text of "%.14g" without the C formatter, whose floating-point path is slow.
#pragma once

#include <stddef.h>

#include <cstdint>

#include "engine_script/lua.h"

namespace script {

// Number reader: whole string, hexadecimal through base 16, white space allowed around it. The
// decimal point is the locale's, as the C library reads it.
bool str2number(const char* s, lua_Number* result);
// The same with "." as the decimal point in every locale: numerals of source text.
bool str2numberC(const char* s, lua_Number* result);
// Number writer: the text of "%.14g", with the locale's decimal point; buff holds
// LUAI_MAXNUMBER2STR bytes. Returns the length.
int number2str(char* buff, lua_Number n);
// Writes the decimal digits of v and a terminating zero at out, which has room for 24 bytes;
// returns the number of digits. The digits are stored eight at a time, so that a copy reading
// them right after finds each word in one store rather than waiting for byte stores to retire.
constexpr size_t kMaxUnsignedText = 24;
size_t writeUnsigned(char* out, uint64_t v);
// Puts the locale's decimal point in place of the first "." of buff (len bytes and a zero, cap
// bytes of room); returns the new length. Texts made in the "C" locale follow the locale so.
size_t localizeDecimalPoint(char* buff, size_t len, size_t cap);
// The text of "%.<precision>f" for a finite a >= 0 with "." as the decimal point, computed exactly
// with integers (ties to even, as printf rounds); buff holds kMaxFixedText bytes. Returns the
// length, or 0 when a scaled by 10^precision does not fit 64 bits or precision is above 19.
constexpr size_t kMaxFixedText = 48;
size_t fixedText(char* buff, double a, int precision);

}  // namespace script
