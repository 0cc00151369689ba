/*
 * Writes and reads the backup files that FileBackupStore keeps. FormatBackup renders a Backup as a
 * fixed-layout JSON document and hashes the exact payload text it inserts. ParseBackup runs a
 * strict reader over the text that records each value's byte span, so the checksum is taken over
 * the payload's bytes as they stand in the file; only after that are the payload's fields checked
 * by name, type, size and range. ReadBackupFile bounds the file size before it reads.
 * FileBackupStore::Store tries sequence-numbered names until one is new, and ListBackups parses
 * every backup-*.json file and sorts them with BackupOrder.
 */
#include "BackupFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "DurableFile.h"
#include "Sha256.h"
#include "StateFolder.h"

namespace qs {

namespace {

// ---- a strict reader for the little JSON a backup file holds ----
//
// Objects, strings without escapes and unsigned integers only; nothing nests deeper
// than the payload. Whatever else a file holds, it is not one of ours.

struct Value {
    // Only the members matching `kind` are filled: `text` for a string, `number` for a number,
    // `members` for an object.
    enum class Kind { String, Number, Object } kind = Kind::String;
    std::string text;
    uint64_t number = 0;
    std::string key;             // as a member of an object
    std::vector<Value> members;  // an object's, in order
    // Byte offsets [begin, end) of the value in the document; for an object they run from its '{'
    // through its '}', which is the span ParseBackup hashes.
    size_t begin = 0;  // the value's text in the document
    size_t end = 0;
};

// The root object is read at depth 1 and its members at depth 2, where Member refuses '{'; the
// payload can therefore hold no objects of its own.
constexpr int MaxDepth = 2;      // the document, and the payload inside it
// Ten digits never overflow the uint64_t accumulator (at most 9999999999), so Number can check the
// 32-bit range only after converting.
constexpr size_t MaxDigits = 10;  // 4294967295

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Accepts exactly one object, with optional whitespace before and after it; anything else left
    // over is an error.
    bool Document(Value& root) {
        Space();
        if (!Object(root, 1)) return false;
        Space();
        if (i_ != s_.size()) return Fail("text after the end of the document");
        return true;
    }
    const std::string& Error() const { return error_; }

private:
    // Keeps only the first error together with the offset where reading stopped, and always
    // returns false so that callers can write `return Fail(...)`.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at byte " + std::to_string(i_);
        return false;
    }
    void Space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // With escapes refused, the raw bytes between the quotes are the value. Bytes of 0x80 and
    // above pass through unchanged.
    bool String(std::string& out) {
        if (!Take('"')) return Fail("a string was expected");
        const size_t start = i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '\\') return Fail("an escape in a string");
            if (c < 0x20) return Fail("a control character in a string");
            ++i_;
        }
        if (i_ == s_.size()) return Fail("a string without its end");
        out.assign(s_.substr(start, i_ - start));
        ++i_;
        return true;
    }

    // No sign or fraction is allowed. For example, "-1" reads no digits and fails as "a value was
    // expected", "007" fails for its leading zero, and "4294967296" passes the digit count but
    // fails the range check.
    bool Number(uint64_t& out) {
        const size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        const size_t digits = i_ - start;
        if (digits == 0) return Fail("a value was expected");
        if (digits > 1 && s_[start] == '0') return Fail("a number with a leading zero");
        if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
            return Fail("a number that is not a whole number");
        if (digits > MaxDigits) return Fail("a number too large");
        out = 0;
        for (size_t k = start; k < i_; ++k) out = out * 10 + uint64_t(s_[k] - '0');
        if (out > 0xFFFFFFFFu) return Fail("a number too large");
        return true;
    }

    // Chooses the kind from the first character; anything that is neither a quote nor '{' is read
    // as a number, so true, false and null fail there.
    bool Member(Value& v, int depth) {
        v.begin = i_;
        if (i_ < s_.size() && s_[i_] == '"') {
            v.kind = Value::Kind::String;
            if (!String(v.text)) return false;
        } else if (i_ < s_.size() && s_[i_] == '{') {
            // `depth` is the depth of the enclosing object, so the nested object would sit at
            // depth + 1.
            if (depth >= MaxDepth) return Fail("objects nested too deep");
            if (!Object(v, depth + 1)) return false;
        } else {
            v.kind = Value::Kind::Number;
            if (!Number(v.number)) return false;
        }
        v.end = i_;
        return true;
    }

    // An empty object "{}" is accepted. After a ',' the loop demands another key, so a trailing
    // comma fails. Keys are compared against those already read, which makes any duplicate an
    // error.
    bool Object(Value& v, int depth) {
        v.kind = Value::Kind::Object;
        v.begin = i_;
        if (!Take('{')) return Fail("an object was expected");
        Space();
        if (!Take('}')) {
            for (;;) {
                Space();
                std::string key;
                if (!String(key)) return false;
                for (const auto& m : v.members)
                    if (m.key == key) return Fail("\"" + key + "\" given twice");
                Space();
                if (!Take(':')) return Fail("':' was expected");
                Space();
                Value member;
                if (!Member(member, depth)) return false;
                member.key = std::move(key);
                v.members.push_back(std::move(member));
                Space();
                if (Take('}')) break;
                if (!Take(',')) return Fail("',' or '}' was expected");
            }
        }
        v.end = i_;
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string error_;
};

// ---- the fields ----

class Fields {
public:
    // Holds a reference to `object`, so the Value must outlive the Fields. `where_` is appended to
    // each field name in error messages, for example " of the payload".
    Fields(const Value& object, std::string where) : object_(object), where_(std::move(where)) {}

    // Every member must be one of `known`.
    bool OnlyKnown(std::initializer_list<const char*> known, std::string& error) const {
        for (const auto& m : object_.members) {
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return m.key == k; })) {
                error = "unknown field \"" + m.key + "\"" + where_;
                return false;
            }
        }
        return true;
    }
    // Duplicates were already refused by the reader, so the first match is the only one. A missing
    // field or a field of the wrong kind sets `error` and returns null.
    const Value* Find(const char* key, Value::Kind kind, std::string& error) const {
        for (const auto& m : object_.members) {
            if (m.key != key) continue;
            if (m.kind != kind) {
                error = "field \"" + std::string(key) + "\"" + where_ + " has the wrong type";
                return nullptr;
            }
            return &m;
        }
        error = "field \"" + std::string(key) + "\"" + where_ + " is missing";
        return nullptr;
    }

private:
    const Value& object_;
    std::string where_;
};

// Accepts both cases when reading, although Hex always writes lowercase.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Requires exactly 2·N digits, high nibble first. For example, with N = 2, "0aFf" gives {0x0a,
// 0xff}. A bad digit stops the loop partway, but callers discard `out` on failure.
template <size_t N>
bool Unhex(const Fields& fields, const char* key, std::array<uint8_t, N>& out, std::string& error) {
    const Value* v = fields.Find(key, Value::Kind::String, error);
    if (v == nullptr) return false;
    if (v->text.size() != 2 * N) {
        error = "\"" + std::string(key) + "\" holds " + std::to_string(v->text.size()) + " hex digits, not " +
                std::to_string(2 * N) + " (" + std::to_string(N) + " bytes)";
        return false;
    }
    for (size_t k = 0; k < N; ++k) {
        const int high = HexDigit(v->text[2 * k]);
        const int low = HexDigit(v->text[2 * k + 1]);
        if (high < 0 || low < 0) {
            error = "\"" + std::string(key) + "\" holds a character that is not a hex digit";
            return false;
        }
        out[k] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// The range is inclusive at both ends. The error message shows the value and the limits in hex.
bool Address(const Fields& fields, const char* key, uint32_t low, uint32_t high, uint32_t& out,
             std::string& error) {
    const Value* v = fields.Find(key, Value::Kind::Number, error);
    if (v == nullptr) return false;
    if (v->number < low || v->number > high) {
        char text[160];
        std::snprintf(text, sizeof text, "\"%s\" 0x%llX lies outside 0x%04X-0x%04X", key,
                      static_cast<unsigned long long>(v->number), low, high);
        error = text;
        return false;
    }
    out = static_cast<uint32_t>(v->number);
    return true;
}

// Accepts 1 to 64 bytes, the same limit that Printable truncates to when writing.
bool Text(const Fields& fields, const char* key, std::string& out, std::string& error) {
    const Value* v = fields.Find(key, Value::Kind::String, error);
    if (v == nullptr) return false;
    if (v->text.empty() || v->text.size() > 64) {
        error = "\"" + std::string(key) + "\" is empty or too long";
        return false;
    }
    out = v->text;
    return true;
}

// Writes two lowercase digits per byte, high nibble first; for example, 0xA5 becomes "a5".
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * N);
    for (uint8_t b : bytes) {
        hex += Digits[b >> 4];
        hex += Digits[b & 0x0F];
    }
    return hex;
}

// The payload ends at its closing '}' with no trailing newline. FormatBackup hashes this exact
// string, and on reading the hash covers the same '{'…'}' span, so any change to spacing or key
// order in a file counts as damage.
std::string PayloadText(const Backup& b) {
    std::ostringstream s;
    s << "{\n"
      << "    \"taken\": \"" << b.takenAt << "\",\n"
      << "    \"program\": \"" << b.program << "\",\n"
      << "    \"deviceInfo\": \"" << Hex(b.deviceInfo) << "\",\n"
      << "    \"thirdRecordAddress\": " << b.thirdRecordAddress << ",\n"
      << "    \"thirdRecord\": \"" << Hex(b.thirdRecord) << "\",\n"
      << "    \"flagTable\": \"" << Hex(b.flagTable) << "\",\n"
      << "    \"configBase\": " << b.configBase << ",\n"
      << "    \"page\": \"" << Hex(b.page) << "\"\n"
      << "  }";
    return s.str();
}

// A time or version with a quote or a control character would break the document;
// neither ever holds one, but the file must stay readable whatever they hold.
std::string Printable(const std::string& text) {
    std::string out;
    // Replaces quotes, backslashes and control characters with '?', then cuts the result to 64
    // bytes to match the Text limit used on reading.
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') ? '?' : c;
    return out.substr(0, 64);
}

}  // namespace

// Sanitizes the two free-text fields on a copy, so the caller's Backup is left unchanged. The
// checksum is computed from `payload` itself, the same bytes that are placed into the document.
std::string FormatBackup(const Backup& backup) {
    Backup clean = backup;
    clean.takenAt = Printable(backup.takenAt);
    clean.program = Printable(backup.program);
    const std::string payload = PayloadText(clean);
    return std::string("{\n") + "  \"format\": \"" + BackupFormatName + "\",\n" +
           "  \"version\": " + std::to_string(BackupFormatVersion) + ",\n" + "  \"payload\": " + payload + ",\n" +
           "  \"sha256\": \"" + Sha256::HexOf(payload) + "\"\n" + "}\n";
}

// Checks run in this order: syntax, the top-level names, format, version, checksum, then the
// payload fields. The first failure leaves its message in `error` and leaves `backup` empty.
ParsedBackup ParseBackup(std::string_view text) {
    ParsedBackup result;
    std::string& error = result.error;
    Value root;
    Reader reader(text);
    if (!reader.Document(root)) {
        error = "not a backup file: " + reader.Error();
        return result;
    }
    const Fields top(root, "");
    if (!top.OnlyKnown({"format", "version", "payload", "sha256"}, error)) return result;
    const Value* format = top.Find("format", Value::Kind::String, error);
    if (format == nullptr) return result;
    if (format->text != BackupFormatName) {
        error = "not a backup file: the format is \"" + Printable(format->text) + "\"";
        return result;
    }
    const Value* version = top.Find("version", Value::Kind::Number, error);
    if (version == nullptr) return result;
    if (version->number != BackupFormatVersion) {
        error = "backup format version " + std::to_string(version->number) + " is not known (this program reads version " +
                std::to_string(BackupFormatVersion) + ")";
        return result;
    }
    const Value* payload = top.Find("payload", Value::Kind::Object, error);
    // `sha256` is looked up only if the payload was found; otherwise the payload's own error stays
    // in `error`.
    const Value* sha = payload ? top.Find("sha256", Value::Kind::String, error) : nullptr;
    if (sha == nullptr) return result;
    // Hashes the payload's original bytes through the offsets the reader recorded, not a
    // re-rendering of the parsed values.
    if (Sha256::HexOf(text.substr(payload->begin, payload->end - payload->begin)) != sha->text) {
        error = "the checksum does not match: the file is damaged or was edited";
        return result;
    }

    const Fields fields(*payload, " of the payload");
    Backup b;
    // The || chain stops at the first failing field, whose helper has already set `error`. `b`
    // becomes the result only if every field passes.
    if (!fields.OnlyKnown({"taken", "program", "deviceInfo", "thirdRecordAddress", "thirdRecord", "flagTable",
                           "configBase", "page"},
                          error) ||
        !Text(fields, "taken", b.takenAt, error) || !Text(fields, "program", b.program, error) ||
        !Unhex(fields, "deviceInfo", b.deviceInfo, error) ||
        !Address(fields, "thirdRecordAddress", Motodevice::RecordAreaLow, Motodevice::LastRecordStart,
                 b.thirdRecordAddress, error) ||
        !Unhex(fields, "thirdRecord", b.thirdRecord, error) || !Unhex(fields, "flagTable", b.flagTable, error) ||
        !Address(fields, "configBase", Motodevice::ConfigMemoryLow, Motodevice::LastPageBase, b.configBase,
                 error) ||
        !Unhex(fields, "page", b.page, error)) {
        return result;
    }
    result.backup = std::move(b);
    return result;
}

// Checks the status and size before opening, so that a missing path, a directory or an oversized
// file gets a precise message and no large buffer is allocated.
ParsedBackup ReadBackupFile(const std::filesystem::path& path) {
    ParsedBackup result;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) {
        result.error = "cannot read " + Utf8Of(path) + ": " + ec.message();
        return result;
    }
    if (!std::filesystem::is_regular_file(status)) {
        result.error = Utf8Of(path) + " is not a file";
        return result;
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > BackupFileLimit) {
        result.error = Utf8Of(path) + ": not a backup file (" +
                       (ec ? ec.message() : "larger than " + std::to_string(BackupFileLimit / 1024) + " KiB") + ")";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        text.resize(static_cast<size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(size));
        // Shrinks the text to what was actually read, in case the file became shorter after
        // file_size.
        text.resize(static_cast<size_t>(in.gcount()));
    }
    // An early end of file sets both failbit and eofbit, and such short text still goes to the
    // parser. Only a failed open or a read error without EOF is reported here, using errno.
    if (!in && !in.eof()) {
        result.error = "cannot read " + Utf8Of(path) + ": " + std::strerror(errno);
        return result;
    }
    result = ParseBackup(text);
    // The path is prefixed only to failure messages; a parsed backup keeps an empty error.
    if (!result.backup) result.error = Utf8Of(path) + ": " + result.error;
    return result;
}

// Uses floor rather than truncation, so a time before the epoch still falls on its correct day and
// second. The hh_mm_ss part is the offset within that day.
std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    return text;
}

// Keeps only letters and digits, so the separators in the time are dropped and the resulting stamp
// contains no '-'. Sequence 0 adds no suffix and sequence 1 adds "-2", so the second file of a
// second is numbered 2, matching BackupOrder.
std::string BackupFileName(const std::string& takenAt, int sequence) {
    std::string stamp;
    for (char c : takenAt)
        if (std::isalnum(static_cast<unsigned char>(c))) stamp += c;
    std::string name = "backup-" + stamp;
    if (sequence > 0) name += "-" + std::to_string(sequence + 1);
    return name + ".json";
}

// A missing folder is reported before anything is created. The text is formatted once; each
// candidate name is then tried, where Exists means the name is taken and the next sequence is
// tried, while any other failure ends the attempt with that error.
StoreResult FileBackupStore::Store(const Backup& backup) {
    StoreResult result;
    if (folder_.empty()) {
        result.error = "no folder for backups is known (neither XDG_STATE_HOME nor HOME is set)";
        return result;
    }
    if (!CreateFoldersDurably(folder_, result.error)) return result;
    const std::string text = FormatBackup(backup);
    for (int sequence = 0; sequence < 1000; ++sequence) {
        const std::filesystem::path target = folder_ / BackupFileName(backup.takenAt, sequence);
        const NewFileResult written = WriteNewFileDurably(target, text);
        if (written.kind == NewFileResult::Kind::Exists) continue;
        if (!written.ok()) {
            result.error = written.error;
            return result;
        }
        result.ok = true;
        result.where = Utf8Of(target);
        return result;
    }
    result.error = "cannot create a backup file in " + Utf8Of(folder_) + ": too many backups taken this second";
    return result;
}

// "backup-" ends at index 6, so a dash after index 7 lies past the time stamp. A suffix counts
// only if it is 1 to 9 digits, which keeps stoul within 32 bits. For example, "backup-X-3.json"
// gives ("backup-X", 3), and "backup-X.json" gives ("backup-X", 1).
std::pair<std::string, unsigned long> BackupOrder(const std::string& fileName) {
    std::string stem = fileName;
    if (stem.size() >= 5 && stem.compare(stem.size() - 5, 5, ".json") == 0) stem.resize(stem.size() - 5);
    // "backup-<time>" is the first of its second, "backup-<time>-N" the Nth.
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos && dash > 7 && dash + 1 < stem.size() && dash + 1 + 9 >= stem.size() &&
        std::all_of(stem.begin() + long(dash) + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {stem.substr(0, dash), std::stoul(stem.substr(dash + 1))};
    }
    return {stem, 1};
}

// A missing folder yields an empty list with no error; any other failure to open it sets `error`.
// Each matching file is read, and files that fail to parse still appear, carrying their parse
// error. The sort compares pairs: the stamp as a string first, then the number.
std::vector<BackupListing> ListBackups(const std::filesystem::path& folder, std::string& error) {
    std::vector<BackupListing> listing;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory)
            error = "cannot read the folder " + Utf8Of(folder) + ": " + ec.message();
        return listing;
    }
    for (const auto& entry : it) {
        const std::string name = Utf8Of(entry.path().filename());
        if (name.rfind("backup-", 0) != 0 || entry.path().extension() != ".json") continue;
        listing.push_back({entry.path(), ReadBackupFile(entry.path())});
    }
    std::sort(listing.begin(), listing.end(), [](const BackupListing& a, const BackupListing& b) {
        return BackupOrder(Utf8Of(a.path.filename())) < BackupOrder(Utf8Of(b.path.filename()));
    });
    return listing;
}

}  // namespace qs
