/*
 * Turns a text list of recipes into asset files. ParseRecipes splits each line into a file name, a
 * kind and key=value settings, and refuses bad names, unknown kinds and duplicates before anything
 * is made. MakeAsset then looks the kind up in the Makers table and runs its maker, which reads
 * settings through CParams, calls a renderer and writes the result. Setting names and values are
 * judged only at that stage, with CheckAllUsed coming last. Failures are thrown as runtime errors
 * that carry the recipe's line number where one is known.
 */
#include "AssetMaker/Recipes.h"
#include "AssetMaker/DepthPictures.h"
#include "AssetMaker/Fonts.h"
#include "AssetMaker/Models.h"
#include "AssetMaker/Music.h"
#include "AssetMaker/Pictures.h"
#include "AssetMaker/Skin.h"
#include "AssetMaker/TypeFace.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

// MakeAsset recognises errors that already carry a line by the opening words "recipe line", so the
// wording here and the test there must change together.
std::runtime_error LineError(u32 line, const std::string& text)
{
    return std::runtime_error("recipe line " + std::to_string(line) + ": " + text);
}

// Every key a recipe gives must be read by its maker: a misspelt key fails.
class CParams {
public:
    // Keeps a reference, so the recipe must outlive this object.
    explicit CParams(const Recipe& recipe) : recipe(recipe) {}

    // Marks the key as used even when the recipe lacks it, since asking is what makes a key known.
    // The fallback serves only for a missing key: "key=" with nothing after it returns an empty
    // text.
    std::string Text(const std::string& key, const std::string& fallback = {})
    {
        used.insert(key);
        const auto found = recipe.params.find(key);
        return found == recipe.params.end() ? fallback : found->second;
    }

    // Checks only that the key is there; an empty value passes and is left to the caller.
    std::string Required(const std::string& key)
    {
        used.insert(key);
        const auto found = recipe.params.find(key);
        if (found == recipe.params.end())
            throw LineError(recipe.line, "[" + recipe.kind + "] needs " + key + "=");
        return found->second;
    }

    // A missing key and an empty value both give the fallback. The whole text must be consumed, so
    // "12px" fails, but strtod also takes "1e3", "inf" and "nan", and callers that need a range
    // must test for it.
    f64 Number(const std::string& key, f64 fallback)
    {
        const std::string text = Text(key);
        if (text.empty())
            return fallback;
        char* end = nullptr;
        const f64 value = std::strtod(text.c_str(), &end);
        if (*end != '\0')
            throw LineError(recipe.line, key + "=" + text + " is not a number");
        return value;
    }

    u32 Count(const std::string& key, u32 fallback, u32 limit)
    {
        const f64 value = Number(key, fallback);
        // The range test is written as a negation so that NaN fails it too, and it comes first
        // because converting an out-of-range double to u32 is undefined. With the range settled,
        // 2.5 turns into 2, differs from the original and is refused, while "1e3" passes as 1000.
        if (!(value >= 0 && value <= limit) || value != f64(u32(value)))
            throw LineError(recipe.line, key + " must be a whole number up to " + std::to_string(limit));
        return u32(value);
    }

    // Absent means no. Anything else but the exact words fails, including an empty value.
    bool Flag(const std::string& key)
    {
        const std::string text = Text(key, "no");
        if (text != "yes" && text != "no")
            throw LineError(recipe.line, key + " must be yes or no");
        return text == "yes";
    }

    // "N" for a square or "WxH".
    void Size(u32& width, u32& height, u32 fallback)
    {
        const std::string text = Text("size");
        width = height = fallback;
        if (!text.empty()) {
            unsigned w = 0, h = 0;
            char x = 0, extra = 0;
            // The count of fields read tells the forms apart: "256" gives 1 and "256x128" gives 3.
            // "256x" stops at 2, and "256x128z" fills `extra` and gives 4, so both are refused.
            const int read = std::sscanf(text.c_str(), "%u%c%u%c", &w, &x, &h, &extra);
            if (read == 1)
                h = w;
            else if (read != 3 || x != 'x')
                throw LineError(recipe.line, "size=" + text + " is neither N nor WxH");
            width = w, height = h;
        }
        // Runs on the fallback as well as on given sizes.
        if (width == 0 || height == 0 || width > 4096 || height > 4096)
            throw LineError(recipe.line, "size must be 1..4096 on each side");
    }

    // Call this only after the maker has finished, because `used` fills up as the maker asks for
    // keys. Number, Count, Flag and Size all go through Text, so they register their keys too.
    void CheckAllUsed() const
    {
        for (const auto& [key, value] : recipe.params)
            if (!used.count(key))
                throw LineError(recipe.line, "[" + recipe.kind + "] takes no " + key + "=");
    }

private:
    const Recipe& recipe;
    std::set<std::string> used;
};

// Holds only references to what MakeAsset owns or was given, so it is valid just for the duration
// of one maker call and must not be stored.
struct Context {
    CParams&           params;
    const std::string& out;        // full path of the file to write
    const std::string& fonts;
};

// One recipe writes one file, so a picture with transparency takes two lines: the same settings
// twice, the second with alpha=yes. If any other setting differs, the mask may no longer fit the
// colours.
void WriteShaped(Context& c, const Shaped& shaped)
{
    if (c.params.Flag("alpha"))
        WritePicture(c.out, CImage::FromMask(shaped.alpha));
    else
        WritePicture(c.out, shaped.color);
}

std::string Font(Context& c, const char* fallback)
{
    return FontPath(c.fonts, c.params.Text("font", fallback));
}

using Maker = std::function<void(Context&)>;

// A mono WAV at SAMPLE_RATE from one of the sample renderers.
Maker WavMaker(const char* kind, std::vector<i16> (*render)(u32 seed, f32 seconds), f64 defaultSeconds)
{
    // Captured by value because the returned maker lives on in the table long after WavMaker has
    // returned.
    return [kind, render, defaultSeconds](Context& c) {
        const f32 seconds = f32(c.params.Number("seconds", defaultSeconds));
        // Both limits are exclusive, and the negated form also turns away NaN, which Number lets
        // through.
        if (!(seconds > 0.1f && seconds < 30.0f))
            throw std::runtime_error(std::string(kind) + " seconds must be 0.1..30");
        WriteFile(c.out, MakeWav(render(c.params.Count("seed", 1, 1u << 30), seconds), SAMPLE_RATE));
    };
}

// The one list of recipe kinds: ParseRecipes checks names against it and MakeAsset runs its
// entries, so a new kind needs only an entry here. Makers can throw without a line number, as
// MakeAsset adds it. A key that a maker asks for only under some condition would be reported as
// unknown whenever that condition is false.
const std::map<std::string, Maker>& Makers()
{
    static const std::map<std::string, Maker> makers = {
        {"solid", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 32);
            WritePicture(c.out, MakeSolid(w, h, HexColor(c.params.Required("color"))));
        }},
        {"gradient", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            const std::string style = c.params.Text("style", "linear");
            // The style is checked here because MakeGradient takes only a bool, and a misspelt
            // style would quietly come out linear.
            if (style != "linear" && style != "radial")
                throw std::runtime_error("gradient style is linear or radial");
            WritePicture(c.out, MakeGradient(w, h, c.params.Required("palette"), style == "radial"));
        }},
        {"plasma", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WritePicture(c.out, MakePlasma(w, h, c.params.Required("palette"), c.params.Count("seed", 1, 1u << 30),
                                           c.params.Count("waves", 5, 32)));
        }},
        {"pattern", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WritePicture(c.out, MakePattern(w, h, c.params.Required("style"), c.params.Required("palette"),
                                            c.params.Count("cells", 8, 256)));
        }},
        {"flower", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WriteShaped(c, MakeFlower(w, c.params.Count("petals", 14, 64), c.params.Required("palette")));
        }},
        {"glow", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WriteShaped(c, MakeGlow(w, HexColor(c.params.Required("color"))));
        }},
        {"flare", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 128);
            WriteShaped(c, MakeFlare(w, c.params.Count("rays", 6, 64), HexColor(c.params.Required("color"))));
        }},
        {"ring", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            // One recipe gives one frame, so an animation needs a line for each phase.
            WriteShaped(c, MakeRing(w, f32(c.params.Number("phase", 0)), c.params.Required("palette")));
        }},
        {"streak", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WriteShaped(c, MakeStreak(w, h, HexColor(c.params.Required("color"))));
        }},
        {"noise", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WritePicture(c.out, MakeNoise(w, h, c.params.Count("seed", 1, 1u << 30)));
        }},
        {"title", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WriteShaped(c, MakeTitle(w, h, c.params.Required("text"), Font(c, "DejaVuSans-Bold.ttf"),
                                     c.params.Count("pixels", 64, 1024), c.params.Required("palette"),
                                     c.params.Count("glow", 6, 64)));
        }},
        {"loading", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 512);
            WritePicture(c.out, MakeLoading(w, c.params.Required("text"), Font(c, "DejaVuSans-Bold.ttf"),
                                            c.params.Required("palette"), c.params.Count("seed", 1, 1u << 30)));
        }},
        {"zoom", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 512);
            // MakeZoomLevel takes a single side length, so an uneven size is refused instead of
            // dropping the height.
            if (w != h)
                throw std::runtime_error("zoom pictures are square");
            WritePicture(c.out, MakeZoomLevel(w, c.params.Count("level", 0, 30), c.params.Required("palette"),
                                              c.params.Required("depth")));
        }},
        {"waterbed", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WritePicture(c.out, MakeWaterBed(w, c.params.Required("palette"), c.params.Count("seed", 1, 1u << 30),
                                             f32(c.params.Number("level", 0.5))));
        }},
        {"envmap", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WritePicture(c.out, MakeEnvironmentMap(w, c.params.Required("palette"),
                                                   c.params.Count("seed", 1, 1u << 30), c.params.Count("lights", 6, 64)));
        }},
        {"stripfont", [](Context& c) {
            // Size is never asked for here, so a size= on this kind ends in the error from
            // CheckAllUsed.
            WritePicture(c.out, MakeStripFont(Font(c, "DejaVuSans.ttf"), c.params.Count("pixels", 13, 128)));
        }},
        {"glyphgrid", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 512);
            WriteShaped(c, MakeGlyphGrid(Font(c, "DejaVuSansMono-Bold.ttf"), w, c.params.Count("blur", 0, 64)));
        }},
        {"skin-main", [](Context& c) { WritePicture(c.out, MakeSkinMain(c.fonts)); }},
        {"skin-mapping", [](Context& c) { WritePicture(c.out, MakeSkinMapping()); }},
        {"skin-button", [](Context& c) {
            WritePicture(c.out, MakeSkinButton(c.fonts, c.params.Required("button"), c.params.Required("state")));
        }},
        {"splash", [](Context& c) {
            u32 w, h;
            c.params.Size(w, h, 256);
            WritePicture(c.out, MakeSplash(c.fonts, w));
        }},
        {"song", [](Context& c) {
            SongRecipe song;
            // The defaults come from SongRecipe itself, so changing them there changes what a bare
            // song recipe makes.
            song.seconds = f32(c.params.Number("seconds", song.seconds));
            song.tempo = f32(c.params.Number("tempo", song.tempo));
            song.seed = c.params.Count("seed", song.seed, 1u << 30);
            // Count works in unsigned numbers, hence the casts; the default root must stay within
            // 0..100, as the limit applies to fallbacks too.
            song.root = i32(c.params.Count("root", u32(song.root), 100));
            song.drums = c.params.Text("drums", song.drums);
            if (song.drums != "calm" && song.drums != "steady" && song.drums != "drive")
                throw std::runtime_error("drums are calm, steady or drive");
            WriteFile(c.out, EncodeMp3(RenderSong(song), SONG_RATE, c.params.Count("kbps", 96, 320)));
        }},
        {"jingle", WavMaker("jingle", RenderJingle, 2)},
        {"typing", WavMaker("typing", RenderTyping, 1)},
        {"rumble", WavMaker("rumble", RenderRumble, 2)},
        {"model", [](Context& c) {
            // The length is tested first because size() - 10 would wrap on a shorter path, and
            // compare would then throw out_of_range, which is no runtime_error and would slip past
            // the handler in MakeAsset.
            if (c.out.size() < 10 || c.out.compare(c.out.size() - 10, 10, ".keldamdl4") != 0)
                throw std::runtime_error("a model file ends in .keldamdl4");
            WriteFile(c.out, WriteModel(MakeModel(c.params.Required("scene"))));
        }},
        {"module", [](Context& c) {
            WriteFile(c.out, MakeModule(c.params.Text("title", "zinnia"), c.params.Count("seed", 1, 1u << 30),
                                        c.params.Count("patterns", 4, 64)));
        }},
    };
    return makers;
}

// Splits one line into words; a quoted part may hold spaces (quotes removed).
std::vector<std::string> Words(const std::string& line, u32 number)
{
    std::vector<std::string> words;
    std::string word;
    // `any` records that a word has begun, even an empty one, so a pair of quotes with nothing
    // between them still counts as a word.
    bool quoted = false, any = false;
    for (char c : line) {
        // Quotes may open in the middle of a word: text="Hello World" becomes the single word
        // text=Hello World. There is no escape, so a value can't contain a quote character.
        if (c == '"') {
            quoted = !quoted;
            // The carriage return counts as a space, so files with Windows line ends read the
            // same.
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // A quote can't run on to the next line, since each line is split by itself.
    if (quoted)
        throw LineError(number, "unclosed quote");
    // The last word has no space after it to finish it off.
    if (any)
        words.push_back(word);
    return words;
}

}   // namespace

std::vector<Recipe> ParseRecipes(const std::string& text)
{
    std::vector<Recipe> recipes;
    std::set<std::string> files;
    std::istringstream in(text);
    std::string line;
    u32 number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        // A # starts a comment only as the first visible character; further along it is part of a
        // word, as in color=#...
        if (first == std::string::npos || line[first] == '#')
            continue;
        const std::vector<std::string> words = Words(line, number);
        if (words.size() < 2)
            throw LineError(number, "needs a file name and a recipe");
        Recipe recipe{words[0], words[1], {}, number};
        // Only plain names: a recipe writes into its output folder and nowhere else.
        if (recipe.file.find_first_of("/\\") != std::string::npos || recipe.file == "." || recipe.file == "..")
            throw LineError(number, "[" + recipe.file + "] is not a plain file name");
        // Checked while parsing, so a misspelt kind on the last line stops the run before the
        // first file is made.
        if (!Makers().count(recipe.kind))
            throw LineError(number, "unknown recipe [" + recipe.kind + "]");
        // insert reports false when the name is already there; without this a later recipe would
        // overwrite an earlier one's file.
        if (!files.insert(recipe.file).second)
            throw LineError(number, "[" + recipe.file + "] is made twice");
        for (size_t i = 2; i < words.size(); ++i) {
            // Splits at the first equals sign, so text=a=b gives the key "text" and the value
            // "a=b". A word that starts with the sign has no key and is refused.
            const size_t eq = words[i].find('=');
            if (eq == std::string::npos || eq == 0)
                throw LineError(number, "[" + words[i] + "] is not key=value");
            // When a key is repeated on a line, the last value wins.
            recipe.params[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
        recipes.push_back(std::move(recipe));
    }
    return recipes;
}

std::vector<Recipe> ReadRecipes(const std::string& path)
{
    // Opened as binary, so carriage returns reach the parser, which treats them as spaces. An
    // empty file gives an empty list.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read recipes [" + path + "]");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseRecipes(text.str());
}

void MakeAsset(const Recipe& recipe, const std::string& outFolder, const std::string& fontFolder)
{
    const auto maker = Makers().find(recipe.kind);
    // Recipes can also be built without ParseRecipes, so the kind is checked again before the
    // iterator is used.
    if (maker == Makers().end())
        throw LineError(recipe.line, "unknown recipe [" + recipe.kind + "]");
    CParams params(recipe);
    const std::string out = outFolder + "/" + recipe.file;
    Context context{params, out, fontFolder};
    try {
        maker->second(context);
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        if (text.rfind("recipe line", 0) == 0)
            throw;
        throw LineError(recipe.line, "[" + recipe.file + "] " + text);
    }
    // Stands outside the try block because its error already carries the line. By now the file has
    // been written, so an unknown key fails the run but leaves the output in place.
    params.CheckAllUsed();
}

// Works in list order and stops at the first failure; files made before it stay on disk.
void MakeAssets(const std::vector<Recipe>& recipes, const std::string& outFolder, const std::string& fontFolder)
{
    for (const Recipe& recipe : recipes)
        MakeAsset(recipe, outFolder, fontFolder);
}
