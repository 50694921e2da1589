// SPDX-License-Identifier: MIT
#include "format.h"

#include <cstdint>

namespace dos {
namespace {

// Builds printf-style text in a buffer of fixed size. vformat walks the format once, sending plain
// characters to put and each converted value to field, which adds sign and padding through put as
// well. The Sink they share goes on counting after the buffer is full, so the result is the length
// of the uncut text.
struct Sink {
    char* out;
    unsigned size;
    unsigned length;
};

void put(Sink* s, char c) {
    // The last byte is left for the terminator: size 4 stores indexes 0 to 2. Adding to length,
    // not subtracting from size, keeps size 0 from wrapping.
    if (s->length + 1 < s->size) s->out[s->length] = c;
    s->length++;
}

// Digits of an unsigned 32-bit value; 32-bit division only, as on a 16-bit target.
int digits(uint32_t value, unsigned base, int upper, char* buffer) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    // The test comes last so that 0 still gives one digit. Digits come out lowest first, 120 as
    // "021", and the caller reverses them.
    do {
        buffer[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    return n;
}

// With zero padding the sign goes before the zeros: -5 in width 4 gives "-005", but "  -5" with
// spaces. Left alignment ignores the zero flag.
void field(Sink* s, const char* text, int length, int width, int left, char pad, int negative) {
    int total = length + (negative ? 1 : 0);
    if (!left && pad == '0' && negative) put(s, '-');
    if (!left)
        for (int i = total; i < width; i++) put(s, pad);
    if (negative && !(pad == '0' && !left)) put(s, '-');
    for (int i = 0; i < length; i++) put(s, text[i]);
    if (left)
        for (int i = total; i < width; i++) put(s, ' ');
}

}  // namespace

int vformat(char* out, unsigned size, const char* format, va_list args) {
    Sink s = {out, size, 0};
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            put(&s, *p);
            continue;
        }
        p++;
        int left = 0;
        char pad = ' ';
        for (; *p == '-' || *p == '0'; p++) {
            if (*p == '-')
                left = 1;
            else
                pad = '0';
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; p++) width = width * 10 + (*p - '0');
        int is_long = 0;
        if (*p == 'l') {
            is_long = 1;
            p++;
        }
        // Ten digits are the most a 32-bit value needs; field adds the sign and takes a length, so
        // neither is stored here.
        char buffer[12];
        char reversed[12];
        switch (*p) {
        case '\0':
            // Steps back so that the loop's own p++ lands on the terminator and stops there, not
            // beyond it.
            p--;
            break;
        case '%':
            put(&s, '%');
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            field(&s, &c, 1, width, left, ' ', 0);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            int length = 0;
            while (text[length] != '\0') length++;
            field(&s, text, length, width, left, ' ', 0);
            break;
        }
        case 'd':
        case 'i': {
            int32_t value = is_long ? static_cast<int32_t>(va_arg(args, long)) : va_arg(args, int);
            // Negated as unsigned, because -2147483648 has no positive int32_t.
            uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            int n = digits(magnitude, 10, 0, reversed);
            for (int i = 0; i < n; i++) buffer[i] = reversed[n - 1 - i];
            field(&s, buffer, n, width, left, pad, value < 0);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t value = is_long ? static_cast<uint32_t>(va_arg(args, unsigned long)) : va_arg(args, unsigned);
            int n = digits(value, *p == 'u' ? 10 : 16, *p == 'X', reversed);
            for (int i = 0; i < n; i++) buffer[i] = reversed[n - 1 - i];
            field(&s, buffer, n, width, left, pad, 0);
            break;
        }
        default:
            put(&s, '%');
            put(&s, *p);
            break;
        }
    }
    if (size > 0) out[s.length < size ? s.length : size - 1] = '\0';
    return static_cast<int>(s.length);
}

}  // namespace dos
