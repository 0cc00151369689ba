/*
 * Converts TColor to and from text. ColorName gives the table's name, taking the first entry with
 * a matching value, or else "$" and eight hexadecimal digits. ParseColor trims its input, tries
 * the names ignoring case, then "$" hexadecimal, "0x" hexadecimal and finally decimal. For every
 * 32-bit value, ParseColor(ColorName(c)) yields c again.
 */
#include "XiColor.h"

#include <array>
#include <cctype>
#include <charconv>
#include <climits>

namespace Xi {

namespace {

struct NamedColor {
    TColor value;
    const char* name;
};

// The class library's table of named colours, in its order.
constexpr std::array<NamedColor, 52> kNamedColors{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

// Compares byte by byte with ASCII case folding. The unsigned char cast keeps bytes above 0x7F
// valid arguments for tolower.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Strips leading and trailing whitespace; all-blank input becomes empty and then fails every parse
// below.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// The whole of `digits` as a number in `base`; a sign only in decimal.
template <typename T>
std::optional<T> WholeNumber(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    // One leading '+' is dropped because from_chars rejects it. A '-' is left for from_chars,
    // which accepts it only for a signed T, so hexadecimal rejects it.
    if (digits.front() == '+') digits.remove_prefix(1);
    T v{};
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // Fails on overflow and on trailing characters: "12z" and "" are both rejected.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string ColorName(TColor c) {
    for (const auto& nc : kNamedColors)
        if (nc.value == c) return nc.name;
    // The eight digits run from the top nibble down (shift 28 to 0). So 0x00F3F3F3 gives
    // "$00F3F3F3", and SystemColor(25), which has no name, gives "$80000019".
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "$";
    const auto v = static_cast<std::uint32_t>(c);
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xFu];
    return out;
}

std::optional<TColor> ParseColor(std::string_view text) {
    const std::string_view t = Trim(text);
    for (const auto& nc : kNamedColors)
        if (EqualNoCase(t, nc.name)) return nc.value;
    std::optional<unsigned long long> v;
    if (!t.empty() && t.front() == '$') {
        v = WholeNumber<unsigned long long>(t.substr(1), 16);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        v = WholeNumber<unsigned long long>(t.substr(2), 16);
    } else {
        const auto s = WholeNumber<long long>(t, 10);
        // Decimal may be signed or unsigned 32-bit. Masking to 32 bits makes "-1" and "4294967295"
        // both 0xFFFFFFFF.
        if (!s || *s < INT32_MIN || *s > static_cast<long long>(UINT32_MAX)) return std::nullopt;
        v = static_cast<unsigned long long>(*s) & 0xFFFFFFFFull;
    }
    // Hexadecimal wider than 32 bits is rejected; the decimal path has already range-checked.
    if (!v || *v > UINT32_MAX) return std::nullopt;
    // The value goes through uint32 to the signed TColor, so values with the top bit set come out
    // negative, which marks them as window-system colours.
    return static_cast<TColor>(static_cast<std::uint32_t>(*v));
}

}  // namespace Xi
