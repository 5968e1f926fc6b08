// Property-list values, the XML writer, and the reader over expat.
//
// Sections: values; writer; reader (expat callbacks building a stack of open containers).
#include "platform/PropertyList.h"

#include <expat.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// ---- values

PropertyValue PropertyValue::string(std::string text) {
    PropertyValue v;
    v.type_ = Type::kString;
    v.text_ = std::move(text);
    return v;
}

PropertyValue PropertyValue::integer(int64_t value) {
    PropertyValue v;
    v.type_ = Type::kInteger;
    v.integer_ = value;
    return v;
}

PropertyValue PropertyValue::real(double value) {
    PropertyValue v;
    v.type_ = Type::kReal;
    v.real_ = value;
    return v;
}

PropertyValue PropertyValue::boolean(bool value) {
    PropertyValue v;
    v.type_ = Type::kBoolean;
    // Shares the field that integers use; type_ alone tells true from 1.
    v.integer_ = value ? 1 : 0;
    return v;
}

PropertyValue PropertyValue::array(Array items) {
    PropertyValue v;
    v.type_ = Type::kArray;
    // The items are frozen behind a pointer to const, so values sharing this array cannot see it
    // change.
    v.array_ = std::make_shared<const Array>(std::move(items));
    return v;
}

PropertyValue PropertyValue::dictionary(Dictionary entries) {
    PropertyValue v;
    v.type_ = Type::kDictionary;
    v.dictionary_ = std::make_shared<const Dictionary>(std::move(entries));
    return v;
}

PropertyValue PropertyValue::stringArray(const std::vector<std::string>& texts) {
    Array items;
    items.reserve(texts.size());
    for (const std::string& t : texts) items.push_back(string(t));
    return array(std::move(items));
}

std::optional<int64_t> PropertyValue::asInteger() const {
    if (type_ != Type::kInteger) return std::nullopt;
    return integer_;
}

// Accessors do not convert between types: an integer 1 asked for as a real is absent.
std::optional<double> PropertyValue::asReal() const {
    if (type_ != Type::kReal) return std::nullopt;
    return real_;
}

std::optional<bool> PropertyValue::asBoolean() const {
    if (type_ != Type::kBoolean) return std::nullopt;
    return integer_ != 0;
}

// The pointer is borrowed and lasts as long as some value still holds the array.
const PropertyValue::Array* PropertyValue::asArray() const {
    return type_ == Type::kArray ? array_.get() : nullptr;
}

const PropertyValue::Dictionary* PropertyValue::asDictionary() const {
    return type_ == Type::kDictionary ? dictionary_.get() : nullptr;
}

// All or nothing: one item that is not a string makes the whole result absent, while an empty
// array gives an empty list.
std::optional<std::vector<std::string>> PropertyValue::asStringArray() const {
    const Array* items = asArray();
    if (!items) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(items->size());
    for (const PropertyValue& item : *items) {
        const std::string* text = item.asString();
        if (!text) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

// Null means either that this is not a dictionary or that the key is missing. The result points
// into the dictionary, which keeps ownership.
const PropertyValue* PropertyValue::find(const std::string& key) const {
    const Dictionary* entries = asDictionary();
    if (!entries) return nullptr;
    auto it = entries->find(key);
    return it == entries->end() ? nullptr : &it->second;
}

bool PropertyValue::operator==(const PropertyValue& other) const {
    // Needed before the switch because booleans and integers share a field: true must not equal 1.
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::kNone:
            return true;
        case Type::kString:
            return text_ == other.text_;
        case Type::kInteger:
        case Type::kBoolean:
            return integer_ == other.integer_;
        case Type::kReal:
            // NaN counts as equal to NaN here, so that a value holding one still equals itself.
            return real_ == other.real_ || (std::isnan(real_) && std::isnan(other.real_));
        case Type::kArray:
            // Compares the items rather than the pointers, coming back to this operator for each
            // nested value.
            return *array_ == *other.array_;
        case Type::kDictionary:
            return *dictionary_ == *other.dictionary_;
    }
    return false;
}

// ---- writer

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // The top bits of the first byte give the length, and its remaining bits start the code point.
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
    } else {
        // A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC, the
        // euro sign.
        cp = cp << 6 | (c & 0x3F);
    }
    // The smallest code point that needs each length, indexed by n; the first two entries are
    // fillers. A lower one is an overlong form: C0 AF decodes to 0x2F, which fits in one byte.
    // Surrogate halves are not characters in UTF-8.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;  // not XML characters
    return n;
}

// Appends text as XML character data. On false, out keeps the part written so far, so the caller
// must drop the whole output.
bool appendEscaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; ++i; continue;
            case '<': out += "&lt;"; ++i; continue;
            case '>': out += "&gt;"; ++i; continue;
            case '\r': out += "&#13;"; ++i; continue;  // a raw one would be read back as a line feed
            default: break;
        }
        // XML 1.0 has no way to write these control characters, not even escaped. The test must
        // come first, as utf8SequenceLength accepts any byte below 0x80.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return false;
        const size_t n = utf8SequenceLength(text, i);
        if (n == 0) return false;
        out.append(text.substr(i, n));
        i += n;
    }
    return true;
}

// Appends one value and, through recursion, what it contains, each level one tab deeper. A string
// or key that XML cannot carry makes every level above return false, and writePropertyListXml then
// discards the partial text.
bool writeValue(std::string& out, const PropertyValue& v, int depth) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    char number[64];
    switch (v.type()) {
        // Writes nothing yet succeeds, so an array comes out shorter by its none items.
        case PropertyValue::Type::kNone:
            return true;
        case PropertyValue::Type::kString:
            out += indent + "<string>";
            if (!appendEscaped(out, *v.asString())) return false;
            out += "</string>\n";
            return true;
        case PropertyValue::Type::kInteger:
            std::snprintf(number, sizeof number, "%" PRId64, *v.asInteger());
            out += indent + "<integer>" + number + "</integer>\n";
            return true;
        case PropertyValue::Type::kReal:
            // 17 significant digits are enough to read back the same finite double, at the cost of
            // 0.1 appearing as 0.10000000000000001.
            std::snprintf(number, sizeof number, "%.17g", *v.asReal());
            out += indent + "<real>" + number + "</real>\n";
            return true;
        case PropertyValue::Type::kBoolean:
            out += indent + (*v.asBoolean() ? "<true/>\n" : "<false/>\n");
            return true;
        case PropertyValue::Type::kArray:
            out += indent + "<array>\n";
            for (const PropertyValue& item : *v.asArray()) {
                if (!writeValue(out, item, depth + 1)) return false;
            }
            out += indent + "</array>\n";
            return true;
        case PropertyValue::Type::kDictionary:
            out += indent + "<dict>\n";
            for (const auto& [key, item] : *v.asDictionary()) {
                // Skipped before the key is written: a key without a value would make the reader
                // refuse the file.
                if (item.isNone()) continue;
                out += indent + "\t<key>";
                if (!appendEscaped(out, key)) return false;
                out += "</key>\n";
                if (!writeValue(out, item, depth + 1)) return false;
            }
            out += indent + "</dict>\n";
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> writePropertyListXml(const PropertyValue& value) {
    // Without a value the plist element would be empty, which the reader refuses.
    if (value.isNone()) return std::nullopt;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (!writeValue(out, value, 0)) return std::nullopt;
    out += "</plist>\n";
    return out;
}

// ---- reader

namespace {

enum class Element { kPlist, kDict, kArray, kKey, kString, kInteger, kReal, kTrue, kFalse };

// Matches names exactly, case included. Other elements are refused, the format's <date> and <data>
// among them.
bool elementOf(const char* name, Element& e) {
    static const struct {
        const char* name;
        Element element;
    } kNames[] = {{"plist", Element::kPlist},   {"dict", Element::kDict},     {"array", Element::kArray},
                  {"key", Element::kKey},       {"string", Element::kString}, {"integer", Element::kInteger},
                  {"real", Element::kReal},     {"true", Element::kTrue},     {"false", Element::kFalse}};
    for (const auto& n : kNames) {
        if (std::strcmp(name, n.name) == 0) {
            e = n.element;
            return true;
        }
    }
    return false;
}

// An element that has started but not ended. Which fields are in use depends on the element, as
// noted beside each.
struct Open {
    Element element;
    PropertyValue::Array items;            // array
    PropertyValue::Dictionary entries;     // dict
    std::optional<std::string> pendingKey; // dict: a key waiting for its value
    std::string text;                      // key, string, integer, real
    bool hasValue = false;                 // plist: its one value arrived
    PropertyValue value;                   // plist
};

// Builds the value bottom-up from expat's events. start checks that an element may stand where it
// does and pushes it, characters collects its text, and end pops it, makes its value and delivers
// that to the element now on top. Closing the plist sets result.
struct Reader {
    XML_Parser parser = nullptr;
    std::vector<Open> stack;
    std::optional<PropertyValue> result;
    std::string error;

    // Keeps the first reason: expat may still make a callback or two after being stopped, such as
    // the end of an empty element, and those could fail again.
    void fail(const std::string& why) {
        if (error.empty()) error = why;
        XML_StopParser(parser, XML_FALSE);
    }

    bool isLeafText(Element e) const {
        return e == Element::kKey || e == Element::kString || e == Element::kInteger || e == Element::kReal;
    }

    void start(const char* name) {
        Element e;
        if (!elementOf(name, e)) return fail(std::string("unknown element <") + name + ">");
        if (stack.empty()) {
            if (e != Element::kPlist) return fail("the document is not a plist");
        } else {
            const Open& parent = stack.back();
            if (e == Element::kPlist || isLeafText(parent.element) || parent.element == Element::kTrue ||
                parent.element == Element::kFalse) {
                return fail(std::string("<") + name + "> is out of place");
            }
            // The equality catches both mistakes: a key while another is waiting (true and true),
            // and a value with no key waiting (false and false).
            if (parent.element == Element::kDict && (e == Element::kKey) == parent.pendingKey.has_value()) {
                return fail("a dictionary needs a key before each value");
            }
            // hasValue is set when the first value is delivered, so a second one is refused as it
            // starts.
            if (parent.element == Element::kPlist && (e == Element::kKey || parent.hasValue)) {
                return fail("a plist holds one value");
            }
        }
        // Tested before the push, so the plist may have kMaxPropertyListDepth levels open below
        // it. The limit also bounds the recursion of code that walks a value that was read, such
        // as writeValue and the comparison.
        if (static_cast<int>(stack.size()) > kMaxPropertyListDepth) return fail("nesting is too deep");
        stack.push_back(Open{e, {}, {}, {}, {}, false, {}});
    }

    void characters(const char* s, int len) {
        if (stack.empty()) return;
        Open& top = stack.back();
        if (isLeafText(top.element)) {
            // Appends because expat may hand over one run of text in pieces, for instance around
            // an entity or a line end: "a&amp;b" can arrive as "a", "&" and "b".
            top.text.append(s, static_cast<size_t>(len));
            return;
        }
        // Elsewhere text may be just the white space that indents the elements; <true> and <false>
        // may not hold words either.
        for (int i = 0; i < len; ++i) {
            if (!std::strchr(" \t\r\n", s[i])) return fail("text outside a value");
        }
    }

    // Hands a finished value to the open container below it.
    void deliver(PropertyValue v) {
        // The stack is not empty here: end has popped the child, and an element other than the
        // plist is pushed with a parent below it.
        Open& parent = stack.back();
        switch (parent.element) {
            case Element::kPlist:
                parent.value = std::move(v);
                parent.hasValue = true;
                break;
            case Element::kArray:
                parent.items.push_back(std::move(v));
                break;
            case Element::kDict:
                // A key that appears twice keeps its later value. pendingKey is set, since start
                // refuses a value in a dictionary with no key waiting.
                parent.entries[*parent.pendingKey] = std::move(v);
                parent.pendingKey.reset();
                break;
            default:
                break;
        }
    }

    // Makes the value of an element without children. False means v is unset and, for a malformed
    // number, that fail has recorded why.
    bool finishLeaf(Open& done, PropertyValue& v) {
        const std::string& t = done.text;
        switch (done.element) {
            case Element::kString:
                // The text is kept as it stands, surrounding spaces and line breaks included.
                v = PropertyValue::string(t);
                return true;
            case Element::kTrue:
            case Element::kFalse:
                v = PropertyValue::boolean(done.element == Element::kTrue);
                return true;
            case Element::kInteger: {
                const size_t b = t.find_first_not_of(" \t\r\n");
                const size_t e = t.find_last_not_of(" \t\r\n");
                // Trimmed so that the check below can ask for the digits to run to the very end: "
                // 42 " becomes "42" and passes, while "4 2" and "0x10" stop early and are refused.
                const std::string digits = b == std::string::npos ? "" : t.substr(b, e - b + 1);
                char* end = nullptr;
                // strtoll sets errno on overflow but does not clear it on success, so an old
                // ERANGE would look like a number out of range.
                errno = 0;
                const long long n = std::strtoll(digits.c_str(), &end, 10);
                if (digits.empty() || *end || errno == ERANGE) {
                    fail("bad integer \"" + t + "\"");
                    return false;
                }
                v = PropertyValue::integer(n);
                return true;
            }
            case Element::kReal: {
                char* end = nullptr;
                const double d = std::strtod(t.c_str(), &end);
                // strtod skips leading white space itself, so what follows the number is checked
                // here: "1.5 " passes and "1.5x" does not. A number too large is not refused but
                // becomes infinity.
                if (t.empty() || end == t.c_str() || std::strspn(end, " \t\r\n") != std::strlen(end)) {
                    fail("bad real \"" + t + "\"");
                    return false;
                }
                v = PropertyValue::real(d);
                return true;
            }
            default:
                return false;
        }
    }

    void end() {
        // Reached with an empty stack when the root was refused: for a lone <foo/>, start fails
        // without pushing and expat may still report its end.
        if (stack.empty()) return;
        Open done = std::move(stack.back());
        // Popped before the value is built, so that the parent is on top when deliver runs.
        stack.pop_back();
        PropertyValue v;
        switch (done.element) {
            case Element::kPlist:
                if (!done.hasValue) return fail("the plist holds no value");
                result = std::move(done.value);
                return;
            case Element::kKey:
                stack.back().pendingKey = std::move(done.text);
                return;
            case Element::kArray:
                v = PropertyValue::array(std::move(done.items));
                break;
            case Element::kDict:
                // A key still waiting at the end never got its value, which start could not notice
                // as no further element came.
                if (done.pendingKey) return fail("the key \"" + *done.pendingKey + "\" has no value");
                v = PropertyValue::dictionary(std::move(done.entries));
                break;
            default:
                // The failure is already recorded, so the value is simply not delivered.
                if (!finishLeaf(done, v)) return;
                break;
        }
        deliver(std::move(v));
    }
};

// Expat calls plain functions, so these three pass its events on to the Reader given as user data.
// Attributes are ignored; the plist's version is not checked.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
    static_cast<Reader*>(data)->start(name);
}
void XMLCALL onEnd(void* data, const XML_Char*) {
    static_cast<Reader*>(data)->end();
}
void XMLCALL onText(void* data, const XML_Char* s, int len) {
    static_cast<Reader*>(data)->characters(s, len);
}

}  // namespace

std::optional<PropertyValue> parsePropertyListXml(std::string_view xml, std::string* error) {
    Reader reader;
    // Naming the encoding here overrides whatever the document's own declaration says.
    reader.parser = XML_ParserCreate("UTF-8");
    if (!reader.parser) {
        if (error) *error = "no memory for the XML parser";
        return std::nullopt;
    }
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(reader.parser, onText);
    const bool parsed = xml.size() <= static_cast<size_t>(INT32_MAX) &&
                        XML_Parse(reader.parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    // Stopping the parser makes XML_Parse fail too, with a general "aborted" error, so a reason
    // recorded by fail takes precedence. Expat's message and line must be read before the parser
    // is freed.
    if (!parsed && reader.error.empty()) {
        char where[64];
        std::snprintf(where, sizeof where, " at line %lu",
                      static_cast<unsigned long>(XML_GetCurrentLineNumber(reader.parser)));
        reader.error = std::string(XML_ErrorString(XML_GetErrorCode(reader.parser))) + where;
    }
    XML_ParserFree(reader.parser);
    // A result alone is not enough: text after </plist> that breaks the XML fails the parse once
    // result is already set, and the document is then refused whole.
    if (!parsed || !reader.error.empty() || !reader.result) {
        if (error) *error = reader.error.empty() ? "no plist in the document" : reader.error;
        return std::nullopt;
    }
    return std::move(reader.result);
}

std::optional<PropertyValue> readPropertyListFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file gives an empty string, which the parser refuses for having no element.
    bytes << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    return parsePropertyListXml(bytes.str(), error);
}
