/*
 * Offers registry calls over one text file per root in the user's configuration directory. Open,
 * create, query and set each take the global lock and load the whole file; a change is made in
 * memory and the file is written anew. Key handles carry a root, a path and access rights, but no
 * settings, so a handle sees changes made through others. Nothing is cached between calls, apart
 * from the list of damaged lines already reported.
 */
#include "Platform/Registry/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Allocated by the open and create calls, freed by RegCloseKey. It keeps a path and not a section
// pointer, because sections exist just for the length of one call.
struct RegistryKey {
    HKEY        root;      // HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE
    std::string path;      // below the root, components joined by '\'
    REGSAM      access;
};

namespace {

namespace fs = std::filesystem;

// data holds what a query returns: 4 bytes in host order for REG_DWORD, the text with its final
// zero for REG_SZ.
struct SettingsValue {
    std::string       name;
    DWORD             type = REG_BINARY;
    std::vector<BYTE> data;
};

// Values set directly on a root go to the section with the empty path, written as "[]".
struct SettingsSection {
    std::string                path;
    std::vector<SettingsValue> values;
};

using Settings = std::vector<SettingsSection>;

// One file per root is read and rewritten whole by every call; calls of
// several threads take turns.
std::mutex g_lock;
// The file is parsed anew by each call, so without this set the same line would be reported again
// and again.
std::set<std::string> g_reported;      // damaged lines already told of, "file:line"

// The roots are fixed handle values and not RegistryKey objects: test with this before reading
// through a key or deleting it.
bool IsRoot(HKEY key)
{
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Empty components (doubled or outer backslashes) are dropped.
std::string JoinPath(const std::string& base, const char* subKey)
{
    // Base "Software" with subKey "\A\\B\" gives "Software\A\B". A null or empty subKey gives the
    // base itself.
    std::string path = base;
    std::string_view rest = subKey ? subKey : "";
    while (!rest.empty()) {
        const size_t end = rest.find('\\');
        const std::string_view part = rest.substr(0, end);
        if (!part.empty()) {
            if (!path.empty())
                path += '\\';
            path += part;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return path;
}

// Relative values of the variables are passed over, so the place does not depend on the working
// directory. The result is empty when none of the three sources gives an absolute path.
fs::path ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".config";
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        return fs::path(user->pw_dir) / ".config";
    return {};
}

fs::path SettingsFile(HKEY root)
{
    const fs::path home = ConfigHome();
    // An empty path tells LoadSettings to act as an empty registry and SaveSettings to fail.
    if (home.empty())
        return {};
    return home / "zinnia" / (root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE.ini" : "HKEY_CURRENT_USER.ini");
}

// ---- text form of the file ----

bool NeedsEscape(unsigned char c)
{
    // These bytes carry meaning in the file: control bytes include line ends, '=' ends a name, '['
    // opens a header, ';' and '#' open comments. '%' is included so that unescaping is exact. The
    // name "a=b" becomes "a%3Db".
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' || c == '#';
}

std::string Escape(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Unsigned first: a negative char shifted right would index outside digits.
        const unsigned char u = static_cast<unsigned char>(c);
        if (NeedsEscape(u)) {
            text += '%';
            text += digits[u >> 4];
            text += digits[u & 15];
        } else {
            text += c;
        }
    }
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::string* bytes)
{
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *bytes += text[i];
            continue;
        }
        // Two digits must follow. "%41" passes with 2 >= 3 false and gives 'A'; "%4" fails with 2
        // >= 2.
        if (i + 2 >= text.size())
            return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        *bytes += char(high * 16 + low);
        // Together with the loop's own step this passes the three characters of the escape.
        i += 2;
    }
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>* data)
{
    // Bytes are pairs of digits. Empty text is valid and gives an empty value.
    if (text.size() % 2 != 0)
        return false;
    data->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        data->push_back(BYTE(high * 16 + low));
    }
    return true;
}

bool ParseDword(std::string_view text, std::vector<BYTE>* data)
{
    // More than 8 digits would overflow 32 bits. Fewer are accepted as if padded with zeros: "1f"
    // is 31.
    if (text.empty() || text.size() > 8)
        return false;
    DWORD value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return false;
        value = value * 16 + DWORD(digit);
    }
    data->resize(4);
    // Host byte order, as callers of RegQueryValueExA copy the bytes into a DWORD.
    std::memcpy(data->data(), &value, 4);
    return true;
}

// Reads name=type:data, splitting at the first '=' and then at the first ':' after it. A colon in
// the name or in the text is therefore harmless. On failure value may be half filled and has to be
// dropped.
bool ParseValue(std::string_view line, SettingsValue* value)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !Unescape(line.substr(0, equals), &value->name))
        return false;
    const std::string_view typed = line.substr(equals + 1);
    const size_t colon = typed.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view type = typed.substr(0, colon);
    const std::string_view data = typed.substr(colon + 1);
    if (type == "dword") {
        value->type = REG_DWORD;
        return ParseDword(data, &value->data);
    }
    if (type == "binary") {
        value->type = REG_BINARY;
        return ParseHexBytes(data, &value->data);
    }
    if (type == "sz") {
        value->type = REG_SZ;
        std::string text;
        if (!Unescape(data, &text))
            return false;
        value->data.assign(text.begin(), text.end());
        // FormatValue leaves the final zero out of the file, so it is added back here.
        value->data.push_back(0);
        return true;
    }
    return false;
}

// The pointer goes into the vector and is invalid once another section is added.
SettingsSection* FindSection(Settings& settings, std::string_view path)
{
    for (SettingsSection& section : settings)
        if (SameName(section.path, path))
            return &section;
    return nullptr;
}

SettingsValue* FindValue(SettingsSection& section, std::string_view name)
{
    for (SettingsValue& value : section.values)
        if (SameName(value.name, name))
            return &value;
    return nullptr;
}

void PutValue(SettingsSection& section, SettingsValue value)
{
    // A value of the same name is replaced in place, taking the new spelling of the name. For a
    // name given twice in a file, the later line wins.
    if (SettingsValue* old = FindValue(section, value.name))
        *old = std::move(value);
    else
        section.values.push_back(std::move(value));
}

// A line that does not parse is reported and left out; the rest still counts.
void ParseSettings(const std::string& text, const fs::path& file, Settings* settings)
{
    SettingsSection* section = nullptr;
    size_t start = 0;
    // Blank and comment lines are counted too, so the number reported matches the one a text
    // editor shows.
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // These lines are not stored, so the next save writes the file without them.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;

        bool good = false;
        if (line.front() == '[') {
            // The values under a damaged header belong to no key we could name.
            section = nullptr;
            std::string path;
            if (line.size() >= 2 && line.back() == ']' && Unescape(line.substr(1, line.size() - 2), &path)) {
                // A header that occurs twice continues the first section instead of opening a
                // second one, which FindSection would not reach.
                section = FindSection(*settings, path);
                if (!section) {
                    settings->push_back({path, {}});
                    // Sections are added just here, and section is set again right after, so the
                    // pointer stays valid through the value lines that follow.
                    section = &settings->back();
                }
                good = true;
            }
        } else if (section) {
            // A value line before the first header has no section and counts as damaged.
            SettingsValue value;
            if (ParseValue(line, &value)) {
                PutValue(*section, std::move(value));
                good = true;
            }
        }
        // insert reports true just for a new entry, so a line is told of once per run of the
        // program.
        if (!good && g_reported.insert(file.string() + ":" + std::to_string(number)).second)
            std::fprintf(stderr, "Settings file [%s]: damaged line %d ignored\n", file.c_str(), number);
    }
}

std::string HexBytes(const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : data) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string FormatValue(const SettingsValue& value)
{
    std::string line = Escape(value.name) + "=";
    if (value.type == REG_DWORD) {
        DWORD number = 0;
        // Relies on 4 bytes being there, which ParseDword and the size check in RegSetValueExA
        // ensure.
        std::memcpy(&number, value.data.data(), 4);
        char text[16];
        std::snprintf(text, sizeof(text), "%08x", unsigned(number));
        line += "dword:";
        line += text;
    } else if (value.type == REG_BINARY) {
        line += "binary:" + HexBytes(value.data);
    } else {
        std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
        // One final zero is dropped: "ab" with its zero is written as sz:ab. Text set without a
        // zero therefore comes back one byte longer. Inner zeros are kept as %00.
        if (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);      // given back on reading
        line += "sz:" + Escape(text);
    }
    return line;
}

std::string FormatSettings(const Settings& settings)
{
    std::string text = "; Settings of zinnia: one section per registry key.\n";
    for (const SettingsSection& section : settings) {
        text += "\n[" + Escape(section.path) + "]\n";
        for (const SettingsValue& value : section.values)
            text += FormatValue(value) + "\n";
    }
    return text;
}

// Used for reading as well as writing. Errors other than missing permission, such as a full disk,
// become ERROR_CANTWRITE.
LONG ErrorFromErrno(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return ERROR_ACCESS_DENIED;
    return ERROR_CANTWRITE;
}

// A missing file is an empty registry; one that exists but cannot be read is
// an error, so that no write replaces what could not be seen.
LONG LoadSettings(HKEY root, Settings* settings)
{
    settings->clear();
    const fs::path file = SettingsFile(root);
    if (file.empty())
        return ERROR_SUCCESS;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOTDIR means part of the path is no directory, so no settings file can exist there either.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ErrorFromErrno(errno);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            close(fd);
            return ErrorFromErrno(error);
        }
        if (got == 0)
            break;
        text.append(buffer, size_t(got));
    }
    close(fd);
    ParseSettings(text, file, settings);
    return ERROR_SUCCESS;
}

// write may take less than it was given, so the rest is offered again from done onwards.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure; going on could loop without end.
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

// Written beside the old file, flushed to disk, then renamed over it.
LONG SaveSettings(HKEY root, const Settings& settings)
{
    const fs::path file = SettingsFile(root);
    if (file.empty())
        return ERROR_CANTWRITE;
    std::error_code made;
    // Directories that exist already are no error.
    fs::create_directories(file.parent_path(), made);
    if (made)
        return ErrorFromErrno(made.value());

    // In the same directory because rename replaces a file in one step within one file system
    // only. mkostemp fills in the X characters and creates a file of its own for this save.
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrorFromErrno(errno);
    // fsync comes before the rename: otherwise a crash could leave the final name on a file whose
    // contents never reached the disk.
    const bool written = WriteAll(fd, FormatSettings(settings)) && fsync(fd) == 0;
    // Kept before close can overwrite it; it matters just when written is false.
    const int writeError = errno;
    // The order of the tests matters. close comes first and so runs in either case, and rename is
    // reached only after a complete write and a good close.
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = written ? errno : writeError;
        // The old settings file is untouched at this point; just the temporary one is removed.
        unlink(temporary.c_str());
        return ErrorFromErrno(error);
    }
    // Flushing the directory makes the rename itself last through a crash. A failure here is
    // ignored, as the new file is already in place.
    if (const int dir = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ERROR_SUCCESS;
}

// A key exists if it has a section or lies above one. The section "A\B\C" makes "A" and "A\B"
// exist, while "A\Bx" does not make "A\B" exist, since a backslash must follow the prefix. Roots
// exist without a file.
bool KeyExists(const Settings& settings, const std::string& path)
{
    if (path.empty())
        return true;
    for (const SettingsSection& section : settings) {
        if (SameName(section.path, path))
            return true;
        if (section.path.size() > path.size() && section.path[path.size()] == '\\' &&
            SameName(std::string_view(section.path).substr(0, path.size()), path))
            return true;
    }
    return false;
}

// A copy of what a handle stands for, so the calls below treat roots and opened keys alike.
struct KeyPlace {
    HKEY        root;
    std::string path;
    REGSAM      access;
};

KeyPlace PlaceOf(HKEY key)
{
    // Roots have no object to read from; they get both read and write access.
    if (IsRoot(key))
        return {key, {}, KEY_READ | KEY_WRITE};
    return {key->root, key->path, key->access};
}

} // namespace

// On success the caller owns the handle and gives it back through RegCloseKey; on failure result
// is not written. The access asked for is just recorded here; the query and set calls test it.
// options has no effect.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const KeyPlace place = PlaceOf(key);
    const std::string path = JoinPath(place.path, subKey);

    std::lock_guard lock(g_lock);
    Settings settings;
    if (const LONG status = LoadSettings(place.root, &settings); status != ERROR_SUCCESS)
        return status;
    if (!KeyExists(settings, path))
        return ERROR_FILE_NOT_FOUND;
    *result = new RegistryKey{place.root, path, access};
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                     DWORD* disposition)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const KeyPlace place = PlaceOf(key);
    const std::string path = JoinPath(place.path, subKey);

    std::lock_guard lock(g_lock);
    Settings settings;
    if (const LONG status = LoadSettings(place.root, &settings); status != ERROR_SUCCESS)
        return status;
    // A key found here, even one that exists just as the parent of another, is opened without
    // writing the file.
    const bool existed = KeyExists(settings, path);
    if (!existed) {
        // An empty section is what makes a key without values exist in the file.
        settings.push_back({path, {}});
        // Saved before the handle is made, so a failed write hands out no key.
        if (const LONG status = SaveSettings(place.root, settings); status != ERROR_SUCCESS)
            return status;
    }
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = new RegistryKey{place.root, path, access};
    return ERROR_SUCCESS;
}

// With data null, the call gives type and size alone, so a caller can ask for the size, allocate
// and ask again. With a buffer too small it sets the size needed and leaves data alone. A null
// valueName means the value with the empty name.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    const KeyPlace place = PlaceOf(key);
    if (!(place.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;

    std::lock_guard lock(g_lock);
    Settings settings;
    if (const LONG status = LoadSettings(place.root, &settings); status != ERROR_SUCCESS)
        return status;
    SettingsSection* section = FindSection(settings, place.path);
    // A key that exists just as a parent has no section, so its values are reported as not found.
    const SettingsValue* value = section ? FindValue(*section, valueName ? valueName : "") : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;

    if (type)
        *type = value->type;
    const DWORD size = DWORD(value->data.size());
    // For a 10-byte value and *dataSize 4, the caller gets 10 back together with ERROR_MORE_DATA.
    // type has been set by then.
    if (data && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data && size)
        std::memcpy(data, value->data.data(), size);
    if (dataSize)
        *dataSize = size;
    return ERROR_SUCCESS;
}

// A change is on disk when this returns success. If saving fails, the change is gone with the
// local settings.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    const KeyPlace place = PlaceOf(key);
    if (!(place.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // Keeps out what FormatValue could not write: other types, and a REG_DWORD that is not 4 bytes
    // long. Null data is fine with size 0 and stores an empty value.
    if ((type != REG_DWORD && type != REG_SZ && type != REG_BINARY) ||
        (type == REG_DWORD && dataSize != 4) || (!data && dataSize))
        return ERROR_INVALID_PARAMETER;

    // Held from loading to saving; otherwise two threads could load the same state and the later
    // save would undo the earlier one.
    std::lock_guard lock(g_lock);
    Settings settings;
    if (const LONG status = LoadSettings(place.root, &settings); status != ERROR_SUCCESS)
        return status;
    SettingsSection* section = FindSection(settings, place.path);
    // Happens for a root or a parent key that had no values of its own so far.
    if (!section) {
        settings.push_back({place.path, {}});
        section = &settings.back();
    }
    SettingsValue value;
    value.name = valueName ? valueName : "";
    value.type = type;
    if (dataSize)
        value.data.assign(data, data + dataSize);
    PutValue(*section, std::move(value));
    return SaveSettings(place.root, settings);
}

// Closing a root succeeds and does nothing. Other handles are freed and must not be used again;
// the settings need no flush, as each change was saved at once.
LONG RegCloseKey(HKEY key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!IsRoot(key))
        delete key;
    return ERROR_SUCCESS;
}
