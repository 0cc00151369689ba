// A small JSON value for the --json output: keys keep their insertion order so the
// output reads in the same order as the text form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qs::cli {

class Json {
public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;

    Json() : value_(nullptr) {}
    Json(std::nullptr_t) : value_(nullptr) {}
    Json(bool b) : value_(b) {}
    Json(int i) : value_(int64_t{i}) {}
    Json(int64_t i) : value_(i) {}
    Json(uint32_t i) : value_(int64_t{i}) {}
    Json(const char* s) : value_(std::string(s)) {}
    Json(std::string s) : value_(std::move(s)) {}
    Json(Array a) : value_(std::move(a)) {}
    Json(Object o) : value_(std::move(o)) {}

    static Json MakeObject() { return Json(Object{}); }
    static Json MakeArray() { return Json(Array{}); }

    // Object: appends (or replaces) a member. Array: appends an element.
    Json& Set(const std::string& key, Json value);
    Json& Push(Json value);

    // Compact, one line, no trailing newline.
    std::string Dump() const;

private:
    void DumpTo(std::string& out) const;
    std::variant<std::nullptr_t, bool, int64_t, std::string, Array, Object> value_;
};

std::string JsonEscape(const std::string& text);

}  // namespace qs::cli
