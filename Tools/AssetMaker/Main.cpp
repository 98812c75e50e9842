// asset_maker RECIPES OUT_FOLDER FONT_FOLDER: makes every file the recipes name.
#include "AssetMaker/Recipes.h"

#include <cstdio>
#include <exception>
#include <filesystem>

// Exits with 0 on success, 1 when an exception was reported and 2 for a wrong argument count. The
// output folder is created before the recipes are read.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RECIPES OUT_FOLDER FONT_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[2]);
        MakeAssets(ReadRecipes(argv[1]), argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asset_maker: %s\n", e.what());
        return 1;
    }
    return 0;
}
