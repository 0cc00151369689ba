/*
 * Builds and prints the JSON values behind the --json output. Set and Push grow an object or array
 * in place. DumpTo walks the variant recursively into one string with no whitespace, and
 * JsonEscape quotes both string values and member keys.
 */
#include "Json.h"

#include <cstdio>

namespace qs::cli {

// Looks for the key first, so setting an existing key replaces its value where it stands and keeps
// member order. Calling this on a value that is not an object makes std::get throw
// std::bad_variant_access.
Json& Json::Set(const std::string& key, Json value) {
    auto& object = std::get<Object>(value_);
    for (auto& member : object) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    object.emplace_back(key, std::move(value));
    return *this;
}

// As with Set, a value that does not hold an array makes std::get throw.
Json& Json::Push(Json value) {
    std::get<Array>(value_).push_back(std::move(value));
    return *this;
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(out);
    return out;
}

void Json::DumpTo(std::string& out) const {
    if (std::holds_alternative<std::nullptr_t>(value_)) {
        out += "null";
    } else if (auto b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (auto i = std::get_if<int64_t>(&value_)) {
        out += std::to_string(*i);
    } else if (auto s = std::get_if<std::string>(&value_)) {
        out += '"' + JsonEscape(*s) + '"';
    } else if (auto a = std::get_if<Array>(&value_)) {
        out += '[';
        for (size_t k = 0; k < a->size(); ++k) {
            if (k) out += ',';
            (*a)[k].DumpTo(out);
        }
        out += ']';
    } else if (auto o = std::get_if<Object>(&value_)) {
        out += '{';
        for (size_t k = 0; k < o->size(); ++k) {
            if (k) out += ',';
            out += '"' + JsonEscape((*o)[k].first) + "\":";
            (*o)[k].second.DumpTo(out);
        }
        out += '}';
    }
}

std::string JsonEscape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);  // UTF-8 passes through unchanged
                }
        }
    }
    return out;
}

}  // namespace qs::cli
