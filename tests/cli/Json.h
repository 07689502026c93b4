/*
 * Parses a whole JSON text into a tree of Json values, which the tests then query by member name
 * or index. JsonParser::Parse is the way in: Value looks at the next character, picks the kind and
 * calls itself for nested arrays and objects, while one position, FPos, moves forward through the
 * text. Errors are thrown as exceptions and no partial tree is returned. Strings pass through two
 * conversions: the parser turns UTF-8 and escapes into UTF-16 units, and Utf8 turns these back
 * into bytes on request.
 */
#pragma once
// A strict JSON reader for the tests, independent of the program's writer: it refuses what
// RFC 8259 refuses (raw control characters, bad escapes, invalid UTF-8, trailing text) and
// keeps strings as UTF-16, so lone surrogates ("\udcff") survive.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Kind says which of the other fields counts; the rest keep their defaults. A default-made value
// is null.
struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object } Kind = Type::Null;
    bool Bool = false;
    double Number = 0;
    std::string NumberText;  // the number as written
    std::u16string String;
    std::vector<Json> Array;
    // A pair would need Json complete where it is declared; a vector of a declared-only type
    // does not.
    struct Member;
    std::vector<Member> Object;  // in document order

    // Asking a value that is not an object throws, as Find does; false only means that an object
    // lacks the member.
    bool Has(std::string_view Key) const { return Find(Key) != nullptr; }
    const Json& operator[](std::string_view Key) const {
        if (const Json* j = Find(Key)) return *j;
        throw std::runtime_error("no member " + std::string(Key));
    }
    const Json& operator[](std::size_t Index) const { return Array.at(Index); }
    const Json* Find(std::string_view Key) const;
    // Strings of ASCII and of UTF-16 text as UTF-8; lone surrogates U+DC80..U+DCFF back to
    // the bytes they stand for (surrogateescape), any other lone surrogate throws.
    std::string Utf8() const;
    // Works from the text and not from the double, which cannot hold every integer above 2^53.
    // "1.0" and "1e3" are refused although their values are whole, and a number beyond 64 bits
    // makes stoll throw.
    std::int64_t Int() const {
        if (Kind != Type::Number || NumberText.find_first_of(".eE") != std::string::npos)
            throw std::runtime_error("not an integer: " + NumberText);
        return std::stoll(NumberText);
    }
};

struct Json::Member {
    std::u16string Key;
    Json Value;
};

inline const Json* Json::Find(std::string_view Key) const {
    if (Kind != Type::Object) throw std::runtime_error("not an object");
    // Each char becomes one UTF-16 unit without decoding, so Key has to be ASCII. The pointer
    // returned leads into Object and lasts only as long as that vector is unchanged.
    const std::u16string key(Key.begin(), Key.end());
    for (const auto& [k, v] : Object)
        if (k == key) return &v;
    return nullptr;
}

class JsonParser {
public:
    static Json Parse(std::string_view Text) {
        JsonParser p(Text);
        p.Blank();
        Json j = p.Value(0);
        p.Blank();
        if (p.FPos != Text.size()) p.Fail("text after the document");
        return j;
    }

private:
    explicit JsonParser(std::string_view Text) : FText(Text) {}

    [[noreturn]] void Fail(const std::string& What) const {
        throw std::runtime_error("JSON: " + What + " at " + std::to_string(FPos));
    }
    bool AtEnd() const { return FPos >= FText.size(); }
    // The end reads as '\0', which matches nothing the grammar expects, so most callers need no
    // end check of their own. String asks AtEnd, since a zero byte can also stand in the text.
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    void Expect(char C) {
        if (Peek() != C) Fail(std::string("expected ") + C);
        ++FPos;
    }
    void Blank() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++FPos;
    }
    void Word(std::string_view W) {
        // substr stops at the end of the text, so a literal cut short, such as "tru", compares
        // unequal.
        if (FText.substr(FPos, W.size()) != W) Fail("bad literal");
        FPos += W.size();
    }

    Json Value(int Depth) {
        // The outermost value has depth 0, so 65 arrays can stand inside one another and a value
        // inside the innermost fails. The bound keeps the recursion from using up the stack.
        if (Depth > 64) Fail("too deep");
        Json j;
        switch (Peek()) {
        case 'n': Word("null"); return j;
        case 't':
            Word("true");
            j.Kind = Json::Type::Bool;
            j.Bool = true;
            return j;
        case 'f':
            Word("false");
            j.Kind = Json::Type::Bool;
            return j;
        case '"':
            j.Kind = Json::Type::String;
            j.String = String();
            return j;
        case '[':
            j.Kind = Json::Type::Array;
            ++FPos;
            Blank();
            if (Peek() == ']') {
                ++FPos;
                return j;
            }
            for (;;) {
                Blank();
                // After a comma a value must follow: in "[1,]" the bracket falls through to
                // Number, which fails for want of a digit.
                j.Array.push_back(Value(Depth + 1));
                Blank();
                if (Peek() == ',') {
                    ++FPos;
                    continue;
                }
                Expect(']');
                return j;
            }
        case '{':
            j.Kind = Json::Type::Object;
            ++FPos;
            Blank();
            if (Peek() == '}') {
                ++FPos;
                return j;
            }
            for (;;) {
                Blank();
                std::u16string key = String();
                for (const auto& [k, v] : j.Object)
                    if (k == key) Fail("duplicate member");
                Blank();
                Expect(':');
                Blank();
                j.Object.push_back({std::move(key), Value(Depth + 1)});
                Blank();
                if (Peek() == ',') {
                    ++FPos;
                    continue;
                }
                Expect('}');
                return j;
            }
        // Anything that starts no other value ends up here, the end of the text included, and
        // fails in Number unless it is a minus sign or a digit that begins a number.
        default: return Number();
        }
    }

    Json Number() {
        const std::size_t start = FPos;
        const auto digits = [&] {
            const std::size_t s = FPos;
            while (Peek() >= '0' && Peek() <= '9') ++FPos;
            if (FPos == s) Fail("digit expected");
        };
        if (Peek() == '-') ++FPos;
        // A leading zero stands alone: of "01" only the 0 is taken, and the 1 left over makes the
        // caller fail.
        if (Peek() == '0')
            ++FPos;
        else
            digits();
        if (Peek() == '.') {
            ++FPos;
            digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++FPos;
            if (Peek() == '+' || Peek() == '-') ++FPos;
            digits();
        }
        Json j;
        j.Kind = Json::Type::Number;
        j.NumberText = std::string(FText.substr(start, FPos - start));
        // stod throws std::out_of_range for a number too large for a double, such as 1e999.
        j.Number = std::stod(j.NumberText);
        return j;
    }

    unsigned Hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            // Moving on before the check can pass the end of the text, but there Peek gave '\0',
            // which is no hex digit, so Fail follows at once.
            ++FPos;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                Fail("bad \\u escape");
        }
        return v;
    }

    std::u16string String() {
        Expect('"');
        std::u16string out;
        for (;;) {
            if (AtEnd()) Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(FText[FPos]);
            if (c == '"') {
                ++FPos;
                return out;
            }
            if (c < 0x20) Fail("raw control character in a string");
            if (c == '\\') {
                ++FPos;
                const char e = Peek();
                ++FPos;
                switch (e) {
                case '"': out += u'"'; break;
                case '\\': out += u'\\'; break;
                case '/': out += u'/'; break;
                case 'b': out += u'\b'; break;
                case 'f': out += u'\f'; break;
                case 'n': out += u'\n'; break;
                case 'r': out += u'\r'; break;
                case 't': out += u'\t'; break;
                // The unit is stored without looking at its neighbours: two escapes that form a
                // surrogate pair simply end up side by side, and a lone one stays as it is.
                case 'u': out += char16_t(Hex4()); break;
                default: Fail("bad escape");
                }
                continue;
            }
            // UTF-8, strictly.
            char32_t cp = c;
            int more = 0;
            if (c >= 0x80) {
                // The lead byte gives the number of bytes to follow and the top bits. C0 and C1
                // could only begin overlong forms and bytes from F5 on exceed U+10FFFF, so they
                // are refused here. For C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
                if (c >= 0xC2 && c <= 0xDF) {
                    more = 1;
                    cp = c & 0x1F;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    more = 2;
                    cp = c & 0x0F;
                } else if (c >= 0xF0 && c <= 0xF4) {
                    more = 3;
                    cp = c & 0x07;
                } else
                    Fail("invalid UTF-8");
            }
            ++FPos;
            for (int k = 0; k < more; ++k) {
                const unsigned char t = static_cast<unsigned char>(Peek());
                if ((t & 0xC0) != 0x80) Fail("invalid UTF-8");
                cp = (cp << 6) | (t & 0x3F);
                ++FPos;
            }
            // Needs the complete code point: it refuses longer forms than necessary, such as E0 80
            // 80, surrogates written as UTF-8, and values above U+10FFFF.
            if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
                Fail("invalid UTF-8");
            if (cp >= 0x10000) {
                // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits give D83D and
                // its lower ten DE00.
                out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
                out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                out += char16_t(cp);
            }
        }
    }

    std::string_view FText;
    std::size_t FPos = 0;
};

inline std::string Json::Utf8() const {
    if (Kind != Type::String) throw std::runtime_error("not a string");
    std::string out;
    for (std::size_t i = 0; i < String.size(); ++i) {
        char32_t c = String[i];
        // Pairs are tried first, so a unit in DC80..DCFF counts as a raw byte only if no high
        // surrogate stands before it. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, and ++i
        // skips the second half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < String.size() && String[i + 1] >= 0xDC00 &&
            String[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (String[++i] - 0xDC00);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // DCFF becomes the byte FF, so the result need not be valid UTF-8.
            out += char(c - 0xDC00);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            throw std::runtime_error("lone surrogate outside U+DC80..U+DCFF");
        }
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
