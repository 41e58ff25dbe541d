// The docstring texts of the kinds of field (kinds.hpp), and of one value of a field,
// which define.cpp's record_doc lists under the class's fields.
#include "kinds.hpp"

#include <cstdlib>
#include <string>

namespace zarn {

// With no size_param the fixed size is written with singular or plural: size 1 gives "1 byte",
// size 4 "4 bytes".
std::string doc_bytes(const Field& f) {
    if (!f.size_param) return std::to_string(f.size) + (f.size == 1 ? " byte" : " bytes");
    std::string d = f.size_param;
    // The sign picks the operator and labs the magnitude, so param "n" with size_adjust -2 reads
    // "n - 2 bytes".
    if (f.size_adjust) d += (f.size_adjust < 0 ? " - " : " + ") + std::to_string(std::labs(f.size_adjust));
    return d + " bytes";
}

std::string doc_ascii(const Field& f) { return "str, " + std::to_string(f.size) + " bytes of ASCII"; }

std::string doc_bits(const Field& f) {
    // Nothing goes before the width when the field has an enumeration, since value_doc appends
    // that.
    return std::string(f.as_bool ? "bool, " : f.enum_name ? "" : "int, ") + std::to_string(f.size) +
           (f.size == 1 ? " bit" : " bits");
}

std::string doc_custom(const Field& f) {
    return f.custom && f.custom->doc ? f.custom->doc : "read by the record's own code";
}

std::string doc_child(const Field& f) { return std::string("a ") + f.child_class + " record"; }

std::string doc_child_list(const Field& f) {
    const std::string count = f.count_param ? f.count_param : std::to_string(f.count);
    // A list of values describes its item through value_doc; a list of records names the child
    // class.
    return "list of " + count + (f.item ? " values, each " + value_doc(*f.item)
                                        : std::string(" ") + f.child_class + " records");
}

std::string value_doc(const Field& f) {
    const char* doc = column<&Kind::doc>(f);
    // row_whole gives every row exactly one of doc and doc_of, so a null doc means doc_of is set.
    std::string d = doc ? doc : column<&Kind::doc_of>(f)(f);
    if (f.enum_name) d += std::string(", as ") + f.enum_name + " (an int if unknown)";
    if (!f.contents.empty()) {
        // Contents go as lowercase hex, high nibble first: bytes 0x1f 0xa0 give "1fa0".
        static constexpr char kHex[] = "0123456789abcdef";
        d += ", always ";
        for (unsigned char ch : f.contents) {
            d += kHex[ch >> 4];
            d += kHex[ch & 15];
        }
    }
    return d;
}

}  // namespace zarn
