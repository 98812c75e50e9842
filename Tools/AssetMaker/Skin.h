#pragma once
// The set-up screen's skin: "Main.png" (magenta outside the window's shape),
// "ButtonMapping.png" (one key-colour box per button), each button's three
// state pictures, and the splash "startup_fade.png" on a magenta key.
#include "AssetMaker/Image.h"

#include <string>
#include <vector>

struct SkinButton {
    const char* name;
    u32         keyColor;      // 0x00RRGGBB in the mapping
    u32         left, top, width, height;
    const char* label;
};

const std::vector<SkinButton>& SkinButtons();
const SkinButton& FindSkinButton(const std::string& name);

constexpr u32 SKIN_WIDTH = 512;
constexpr u32 SKIN_HEIGHT = 256;
constexpr u32 KEY_MAGENTA = 0xFF00FF;

CImage MakeSkinMain(const std::string& fontFolder);
CImage MakeSkinMapping();
// state: "Enabled", "Disabled" or "Hover".
CImage MakeSkinButton(const std::string& fontFolder, const std::string& name, const std::string& state);
CImage MakeSplash(const std::string& fontFolder, u32 size);
